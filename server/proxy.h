#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// Which proxy the client's requests go through: one decision, taken from one
// source, for the health request and the engine's pages alike, so that the
// search never finds "no server" where the pages would get through, or the
// other way round. The source, as the desktop's browser has it:
// - the proxy variables, when any is set (http_proxy, https_proxy,
//   all_proxy, in either spelling; no_proxy or NO_PROXY: the hosts that go
//   direct, separated by commas or spaces; "*" for all; a name, ".name" or
//   "*.name" covers the name and its subdomains, an IPv4 address or network
//   in CIDR form its addresses);
// - else an automatic configuration (PAC) script's address in auto_proxy;
// - else the desktop's own settings (GNOME's, which its relatives share, or
//   KDE's): a manual proxy with its ignored hosts, or a script's address;
// - else none.
struct ProxyEnvironment {
    QString httpProxy;
    QString allProxy;
    QString noProxy;
    QString httpsProxy;
    // The desktop's automatic configuration: the engine reads the script
    // itself; a request asks `pacLookup` (GLib's script helper) per host.
    QString pacUrl;
    std::function<QString(const QString& host)> pacLookup;
    QString source;  // "environment", "GNOME settings", "KDE settings" or empty
};
ProxyEnvironment CurrentProxyEnvironment();

// The proxy for a plain http request to `host`, as written in its source;
// empty for none.
QString ProxyFor(const ProxyEnvironment& env, const QString& host);

// GNOME's proxy settings (org.gnome.system.proxy), as read.
struct DesktopProxySettings {
    QString mode;  // "none", "manual", "auto"
    QString httpHost;
    int httpPort = 0;
    QString httpUser;      // when the desktop keeps a login for it
    QString httpPassword;
    QString httpsHost;
    int httpsPort = 0;
    QString socksHost;
    int socksPort = 0;
    QStringList ignoreHosts;
    QString autoconfigUrl;
};
// The same decision as from variables; none for a mode that sets no proxy
// or a proxy that is no host and port.
ProxyEnvironment ProxyEnvironmentFrom(const DesktopProxySettings& desktop);
// Whether a desktop (XDG_CURRENT_DESKTOP) keeps its proxy in GNOME's settings.
bool UsesGnomeProxySettings(const QString& currentDesktop);

// KDE's proxy settings (kioslaverc, group "Proxy Settings"), as read.
struct KdeProxySettings {
    int proxyType = 0;  // 0 none, 1 manual, 2 a script's address, 3 found on the network, 4 variables
    QString httpProxy;  // "host:port", "http://host:port" or "http://host port"
    QString httpsProxy;
    QString socksProxy;
    QString noProxyFor;  // comma-separated
    QString script;      // "Proxy Config Script"
};
// The same settings as GNOME's would say them. Only a manual proxy and a
// script's address are taken (the variables are read before any desktop's
// settings; detection on the network is the browser's own).
DesktopProxySettings DesktopProxySettingsFrom(const KdeProxySettings& kde);
// Whether a desktop (XDG_CURRENT_DESKTOP) keeps its proxy in KDE's settings.
bool UsesKdeProxySettings(const QString& currentDesktop);

// The engine's switches for the same decision (--proxy-server with its
// --proxy-bypass-list, or --proxy-pac-url), so that it does not take a
// decision of its own from the variables; empty when there is no proxy.
// Nothing that could end a switch (a space, a quote) ever gets into one.
QByteArray EngineProxySwitches(const ProxyEnvironment& env);

// Every proxy address of the decision, with the login each carries: what the
// engine's questions for a login are answered from.
QStringList ProxiesOf(const ProxyEnvironment& env);

// A proxy's host and port as the request library reads them (http and port
// 1080 when the variable names none).
struct ProxyAddress {
    QString host;
    int port = 0;
};
ProxyAddress ProxyAddressOf(const QString& proxy);
// The proxy's address without its user name and password: what the request
// library is given (with the login in options of their own, so that no
// character of a password can break the address) and what may be shown.
QString ProxyWithoutLogin(const QString& proxy);

// The user name and password a proxy's address carries, percent-decoded
// ("%40" is '@'); both empty when it carries none.
struct ProxyLogin {
    QString user;
    QString password;
};
ProxyLogin ProxyLoginOf(const QString& proxy);
