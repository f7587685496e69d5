#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

// The engine's questions for a proxy's user name and password. The answer is
// what the user's configuration wrote in that proxy's own address, and only
// to that proxy. A proxy that asks again has refused it: after a few tries
// (pages asking at the same moment each ask once) the question is cancelled,
// so the engine stops at once instead of retrying with an empty name until
// it gives up, and the page says why.
class ProxyLogins {
public:
    static constexpr int kTries = 3;

    explicit ProxyLogins(QStringList proxies) : m_proxies(std::move(proxies)) {}

    struct Answer {
        bool give = false;
        QString user;
        QString password;
        QString why;  // when not given: for the load-error page
    };
    // `proxyHost` is the host the engine names, without its port.
    Answer Challenge(const QString& proxyHost);

private:
    QStringList m_proxies;
    QHash<QString, int> m_asked;
};
