/*
 * Decides how to answer a proxy's login question by what has been tried for that host so far.
 * Challenge goes through cancelled, typed, known and box in that order, and Typed feeds the box's
 * result into the next call. Hosts are lowercased on entry, so the tables share one key.
 */
#include "client/proxy_logins.h"

ProxyLogin ProxyLogins::Known(const QString& host) const
{
    // What the user typed replaces what the configuration wrote: the proxy
    // took it, and had refused the other.
    if (m_accepted.contains(host))
        return m_accepted.value(host);
    for (const QString& proxy : m_proxies) {
        if (ProxyAddressOf(proxy).host.toLower() == host && !ProxyLoginOf(proxy).user.isEmpty())
            return ProxyLoginOf(proxy);
    }
    return {};
}

ProxyLogins::Answer ProxyLogins::Challenge(const QString& proxyHost)
{
    const QString host = proxyHost.toLower();
    if (m_cancelled.contains(host))
        return {Do::Cancel, {}, {}, false, QStringLiteral("no user name and password was given for the proxy %1").arg(proxyHost)};
    if (m_typed.contains(host)) {
        const ProxyLogin typed = m_typed.take(host);
        return {Do::Give, typed.user, typed.password, false, {}};
    }
    const ProxyLogin known = Known(host);
    // With a known login refused throughout and each box answered, three calls give it, then box
    // and typed login alternate three times, and the tenth call cancels.
    if (!known.user.isEmpty() && m_given[host] < kTries) {
        ++m_given[host];
        return {Do::Give, known.user, known.password, false, {}};
    }
    if (m_boxes[host] < kTries) {
        const bool again = m_boxes[host] > 0 || !known.user.isEmpty();
        ++m_boxes[host];
        return {Do::AskUser, {}, {}, again, {}};
    }
    return {Do::Cancel, {}, {}, false, QStringLiteral("the proxy %1 refused the user name and password").arg(proxyHost)};
}

void ProxyLogins::Typed(const QString& proxyHost, const std::optional<ProxyLogin>& login)
{
    const QString host = proxyHost.toLower();
    // An empty user name counts as cancelling, and the host then stays cancelled for this object's
    // lifetime.
    if (login && !login->user.isEmpty())
        m_typed.insert(host, *login);
    else
        m_cancelled.insert(host);
}

void ProxyLogins::Accepted(const QString& proxyHost, const ProxyLogin& login)
{
    m_accepted.insert(proxyHost.toLower(), login);
}
