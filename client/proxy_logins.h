#pragma once
#include "server/proxy.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The engine's questions for a proxy's user name and password. The answer is
// the login the user's configuration wrote in that proxy's own address (or
// the one the user typed at the start, which the proxy accepted), and only to
// that proxy. A proxy that asks again has refused it: after a few tries
// (pages asking at the same moment each ask once) the user is asked in a box,
// a few times at most. A cancelled box, or the last refusal, cancels the
// question, so the engine stops at once instead of retrying with an empty
// name until it gives up, and the page says why.
class ProxyLogins {
public:
    static constexpr int kTries = 3;

    explicit ProxyLogins(QStringList proxies) : m_proxies(std::move(proxies)) {}

    enum class Do { Give, AskUser, Cancel };
    struct Answer {
        Do what = Do::Cancel;
        QString user;
        QString password;
        bool again = false;  // AskUser: a login was given before, and refused
        QString why;         // Cancel: for the load-error page
    };
    // `proxyHost` is the host the engine names, without its port.
    Answer Challenge(const QString& proxyHost);
    // What the user typed in the box a Challenge asked for; none when they
    // cancelled it. The next Challenge gives it, once.
    void Typed(const QString& proxyHost, const std::optional<ProxyLogin>& login);
    // A login the user typed before the pages began, which the proxy took.
    void Accepted(const QString& proxyHost, const ProxyLogin& login);

private:
    ProxyLogin Known(const QString& host) const;

    QStringList m_proxies;
    QHash<QString, ProxyLogin> m_accepted;
    QHash<QString, ProxyLogin> m_typed;  // typed, not given yet
    QHash<QString, int> m_given;         // the known login, given so often
    QHash<QString, int> m_boxes;         // boxes asked for
    QSet<QString> m_cancelled;
};
