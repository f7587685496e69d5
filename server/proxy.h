#pragma once
#include <QString>
#include <QStringList>

// Which proxy a plain http request goes through, decided once here so that
// the request is sent the way it was decided (and its name looked up only
// when it goes direct). The variables are read as the request library reads
// them: http_proxy (never HTTP_PROXY, which a web server's CGI environment
// could set), else all_proxy or ALL_PROXY; no_proxy or NO_PROXY lists the
// hosts that go direct ("*" for all; a name covers its subdomains, an IPv4
// address or network in CIDR form covers its addresses).
struct ProxyEnvironment {
    QString httpProxy;
    QString allProxy;
    QString noProxy;
};
ProxyEnvironment CurrentProxyEnvironment();

// The proxy for `host`, as written in the variable; empty for none.
QString ProxyFor(const ProxyEnvironment& env, const QString& host);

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

// Every proxy address the environment gives the engine: the http, https and
// all variables, in either spelling.
QStringList EngineProxies();
