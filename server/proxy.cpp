#include "server/proxy.h"

#include "server/host_name.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace {

constexpr int kDefaultProxyPort = 1080;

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
        // "*.name" and ".name" both mean the name and what is under it, as
        // the desktop's browser reads them.
        while (entry.startsWith(QLatin1Char('.')) || entry.startsWith(QLatin1String("*.")))
            entry.remove(0, entry.startsWith(QLatin1Char('*')) ? 2 : 1);
        entry = WithoutTrailingDot(entry);
        if (!entry.isEmpty() && (name == entry || name.endsWith(QLatin1Char('.') + entry)))
            return true;
    }
    return false;
}

}  // namespace

QString ProxyFor(const ProxyEnvironment& env, const QString& host)
{
    if (!env.pacUrl.isEmpty())
        return env.pacLookup ? env.pacLookup(host) : QString();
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

namespace {

// A host and port as a switch may hold them: a host name or address, a port
// in range. Anything else (a space, a quote, a switch of its own) is no proxy.
QString HostPort(const QString& host, int port)
{
    if (!IsAcceptableHost(host) || port <= 0 || port > 65535)
        return {};
    return HostForUrl(host) + QLatin1Char(':') + QString::number(port);
}

QString WithLogin(const QString& scheme, const QString& hostPort, const QString& user, const QString& password)
{
    if (hostPort.isEmpty())
        return {};
    if (user.isEmpty())
        return scheme + QStringLiteral("://") + hostPort;
    const auto encoded = [](const QString& part) { return QString::fromLatin1(QUrl::toPercentEncoding(part)); };
    return scheme + QStringLiteral("://") + encoded(user) + QLatin1Char(':') + encoded(password) + QLatin1Char('@') +
           hostPort;
}

// A proxy address as a switch holds it: scheme, host and port, no login.
QString SwitchProxy(const QString& proxy)
{
    if (proxy.isEmpty())
        return {};
    const QString scheme = ProxyWithoutLogin(proxy).section(QStringLiteral("://"), 0, 0).toLower();
    const ProxyAddress address = ProxyAddressOf(proxy);
    const QString hostPort = HostPort(address.host, address.port);
    const bool known = scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                       scheme.startsWith(QLatin1String("socks"));
    return hostPort.isEmpty() || !known ? QString() : scheme + QStringLiteral("://") + hostPort;
}

bool Plain(const QString& text)
{
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char(';') || c.unicode() < 0x20)
            return false;
    }
    return !text.isEmpty();
}

}  // namespace

bool UsesGnomeProxySettings(const QString& currentDesktop)
{
    static const QStringList kDesktops{QStringLiteral("GNOME"), QStringLiteral("Unity"), QStringLiteral("X-Cinnamon"),
                                       QStringLiteral("Cinnamon"), QStringLiteral("MATE"), QStringLiteral("Budgie"),
                                       QStringLiteral("Pantheon")};
    const QStringList names = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return std::any_of(names.begin(), names.end(), [](const QString& n) { return kDesktops.contains(n); });
}

namespace {

// A proxy as KDE writes it: with or without its scheme, the port after a
// colon or (as its settings dialog writes it) a space; none without a port
// is the browser's default for http, 80.
void KdeHostPort(const QString& written, QString& host, int& port)
{
    QString text = written.trimmed();
    if (text.isEmpty())
        return;
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("http://"));
    text.replace(QLatin1Char(' '), QLatin1Char(':'));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.userInfo().isEmpty() || !IsAcceptableHost(url.host()))
        return;
    host = url.host();
    port = url.port(80);
}

}  // namespace

DesktopProxySettings DesktopProxySettingsFrom(const KdeProxySettings& kde)
{
    DesktopProxySettings d;
    d.mode = QStringLiteral("none");
    if (kde.proxyType == 1) {
        d.mode = QStringLiteral("manual");
        KdeHostPort(kde.httpProxy, d.httpHost, d.httpPort);
        KdeHostPort(kde.httpsProxy, d.httpsHost, d.httpsPort);
        KdeHostPort(kde.socksProxy, d.socksHost, d.socksPort);
        for (const QString& host : kde.noProxyFor.split(QLatin1Char(','), Qt::SkipEmptyParts))
            d.ignoreHosts << host.trimmed();
    } else if (kde.proxyType == 2) {
        d.mode = QStringLiteral("auto");
        d.autoconfigUrl = kde.script.trimmed();
    }
    return d;
}

bool UsesKdeProxySettings(const QString& currentDesktop)
{
    return currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts).contains(QStringLiteral("KDE"));
}

ProxyEnvironment ProxyEnvironmentFrom(const DesktopProxySettings& desktop)
{
    ProxyEnvironment env;
    if (desktop.mode == QLatin1String("auto")) {
        const QUrl pac(desktop.autoconfigUrl);
        if (pac.isValid() && (pac.scheme() == QLatin1String("http") || pac.scheme() == QLatin1String("https") ||
                              pac.scheme() == QLatin1String("file")))
            env.pacUrl = pac.toString(QUrl::FullyEncoded);
    } else if (desktop.mode == QLatin1String("manual")) {
        env.httpProxy = WithLogin(QStringLiteral("http"), HostPort(desktop.httpHost, desktop.httpPort), desktop.httpUser,
                                  desktop.httpPassword);
        env.httpsProxy = WithLogin(QStringLiteral("http"), HostPort(desktop.httpsHost, desktop.httpsPort), {}, {});
        env.allProxy = WithLogin(QStringLiteral("socks5"), HostPort(desktop.socksHost, desktop.socksPort), {}, {});
        env.noProxy = desktop.ignoreHosts.join(QLatin1Char(','));
    }
    if (!env.pacUrl.isEmpty() || !env.httpProxy.isEmpty() || !env.httpsProxy.isEmpty() || !env.allProxy.isEmpty())
        env.source = QStringLiteral("GNOME settings");
    return env;
}

QByteArray EngineProxySwitches(const ProxyEnvironment& env)
{
    if (!env.pacUrl.isEmpty())
        return Plain(env.pacUrl) ? "--proxy-pac-url=" + env.pacUrl.toUtf8() : QByteArray();
    // As the desktop's browser reads the variables: each scheme its own
    // proxy, all_proxy for a scheme without one.
    const QString http = SwitchProxy(env.httpProxy.isEmpty() ? env.allProxy : env.httpProxy);
    const QString https = SwitchProxy(env.httpsProxy.isEmpty() ? env.allProxy : env.httpsProxy);
    if (http.isEmpty() && https.isEmpty())
        return {};
    QStringList rules;
    if (!http.isEmpty())
        rules << QStringLiteral("http=") + http;
    if (!https.isEmpty())
        rules << QStringLiteral("https=") + https;
    QStringList bypass;
    for (QString entry : env.noProxy.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
        entry = entry.toLower();
        if (entry == QLatin1String("*"))
            return "--no-proxy-server";
        if (!Plain(entry))
            continue;
        if (entry.contains(QLatin1Char('/')) || !QHostAddress(entry).isNull() || entry.startsWith(QLatin1Char('['))) {
            bypass << entry;  // an address or a network, as it is
            continue;
        }
        while (entry.startsWith(QLatin1Char('.')) || entry.startsWith(QLatin1String("*.")))
            entry.remove(0, entry.startsWith(QLatin1Char('*')) ? 2 : 1);
        if (!entry.isEmpty())
            bypass << entry << QStringLiteral("*.") + entry;
    }
    QByteArray switches = "--proxy-server=" + rules.join(QLatin1Char(';')).toUtf8();
    if (!bypass.isEmpty())
        switches += " --proxy-bypass-list=" + bypass.join(QLatin1Char(';')).toUtf8();
    return switches;
}

QStringList ProxiesOf(const ProxyEnvironment& env)
{
    QStringList proxies;
    for (const QString& proxy : {env.httpProxy, env.httpsProxy, env.allProxy}) {
        if (!proxy.isEmpty())
            proxies << proxy;
    }
    return proxies;
}
