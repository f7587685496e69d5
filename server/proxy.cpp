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

ProxyAddress ProxyAddressOf(const QString& proxy)
{
    const QUrl url(proxy.contains(QLatin1String("://")) ? proxy : QStringLiteral("http://") + proxy);
    return {url.host(), url.port(kDefaultProxyPort)};
}

ProxyLogin ProxyLoginOf(const QString& proxy)
{
    const QUrl url(proxy.contains(QLatin1String("://")) ? proxy : QStringLiteral("http://") + proxy);
    return {url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded)};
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
