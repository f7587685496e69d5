#include "server/proxy.h"

#include "server/host_name.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <utility>

namespace {

constexpr int kDefaultProxyPort = 1080;

QString Variable(const char* lower, const char* upper = nullptr)
{
    QString value = qEnvironmentVariable(lower);
    if (value.isEmpty() && upper)
        value = qEnvironmentVariable(upper);
    return value.trimmed();
}

QString WithoutTrailingDot(const QString& name)
{
    return name.endsWith(QLatin1Char('.')) ? name.chopped(1) : name;
}

bool Excluded(const QString& noProxy, const QString& host)
{
    if (noProxy == QLatin1String("*"))
        return true;
    const QString name = WithoutTrailingDot(host.toLower());
    const QHostAddress address(name);
    for (QString entry : noProxy.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
        entry = entry.toLower();
        if (!address.isNull()) {
            // An address, or a network in CIDR form.
            if (entry.startsWith(QLatin1Char('[')) && entry.endsWith(QLatin1Char(']')))
                entry = entry.mid(1, entry.size() - 2);
            if (entry.contains(QLatin1Char('/'))) {
                const auto subnet = QHostAddress::parseSubnet(entry);
                if (!subnet.first.isNull() && address.isInSubnet(subnet))
                    return true;
            } else if (QHostAddress(entry) == address) {
                return true;
            }
            continue;
        }
        while (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        entry = WithoutTrailingDot(entry);
        if (!entry.isEmpty() && (name == entry || name.endsWith(QLatin1Char('.') + entry)))
            return true;
    }
    return false;
}

}  // namespace

ProxyEnvironment CurrentProxyEnvironment()
{
    return {Variable("http_proxy"), Variable("all_proxy", "ALL_PROXY"), Variable("no_proxy", "NO_PROXY")};
}

QString ProxyFor(const ProxyEnvironment& env, const QString& host)
{
    if (Excluded(env.noProxy, host))
        return QString();
    return env.httpProxy.isEmpty() ? env.allProxy : env.httpProxy;
}

namespace {

// A proxy's address in its parts. A password is often written as it is,
// '@', '#' and '/' included, which no address parser reads right (the
// password's tail became the host, its head the path): the user name and
// password are everything up to the last '@', since a host and port never
// hold one.
struct ProxyParts {
    QString scheme;
    QString login;  // as written, still percent-encoded
    QString rest;   // host, port and anything after them
};

ProxyParts SplitProxy(const QString& proxy)
{
    const qsizetype schemeEnd = proxy.indexOf(QLatin1String("://"));
    const QString scheme = schemeEnd >= 0 ? proxy.left(schemeEnd) : QStringLiteral("http");
    const QString body = schemeEnd >= 0 ? proxy.mid(schemeEnd + 3) : proxy;
    const qsizetype at = body.lastIndexOf(QLatin1Char('@'));
    return {scheme, at >= 0 ? body.left(at) : QString(), body.mid(at + 1)};
}

}  // namespace

ProxyAddress ProxyAddressOf(const QString& proxy)
{
    const ProxyParts parts = SplitProxy(proxy);
    const QUrl url(parts.scheme + QStringLiteral("://") + parts.rest);
    return {url.host(), url.port(kDefaultProxyPort)};
}

QString ProxyWithoutLogin(const QString& proxy)
{
    if (proxy.isEmpty())
        return proxy;
    const ProxyParts parts = SplitProxy(proxy);
    return parts.scheme + QStringLiteral("://") + parts.rest;
}

ProxyLogin ProxyLoginOf(const QString& proxy)
{
    const QString login = SplitProxy(proxy).login;
    const qsizetype colon = login.indexOf(QLatin1Char(':'));
    const auto decoded = [](const QString& part) { return QUrl::fromPercentEncoding(part.toUtf8()); };
    if (colon < 0)
        return {decoded(login), QString()};
    return {decoded(login.left(colon)), decoded(login.mid(colon + 1))};
}

QStringList EngineProxies()
{
    QStringList proxies;
    for (const auto& [lower, upper] : {std::pair{"http_proxy", "HTTP_PROXY"}, std::pair{"https_proxy", "HTTPS_PROXY"},
                                       std::pair{"all_proxy", "ALL_PROXY"}}) {
        for (const char* name : {lower, upper}) {
            const QString value = Variable(name);
            if (!value.isEmpty())
                proxies << value;
        }
    }
    return proxies;
}
