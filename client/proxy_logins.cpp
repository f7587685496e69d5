#include "client/proxy_logins.h"

#include "server/proxy.h"

ProxyLogins::Answer ProxyLogins::Challenge(const QString& proxyHost)
{
    const QString host = proxyHost.toLower();
    ProxyLogin login;
    for (const QString& proxy : m_proxies) {
        if (ProxyAddressOf(proxy).host.toLower() == host && !ProxyLoginOf(proxy).user.isEmpty()) {
            login = ProxyLoginOf(proxy);
            break;
        }
    }
    if (login.user.isEmpty())
        return {false, {}, {}, QStringLiteral("the proxy %1 needs a user name and password").arg(proxyHost)};
    if (++m_asked[host] > kTries)
        return {false, {}, {}, QStringLiteral("the proxy %1 refused the user name and password").arg(proxyHost)};
    return {true, login.user, login.password, {}};
}
