#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <ctime>
#include <functional>

// What server selection needs from the outside world. The product fills these
// with the network, the clock and pauses; tests hand in fakes.
struct SelectionServices {
    std::function<QString(const QString& host, const QString& object, const QString& body,
                          const QString& token)>
        request;
    // Starts looking up what a request to the host will need, so that the
    // candidates' look-ups run while the remembered host is probed.
    std::function<void(const QString& host)> lookUpAhead;
    std::function<int()> networkAvailable;
    std::function<std::time_t()> now;
    std::function<void(unsigned seed)> seed;
    std::function<int()> random;
    std::function<void(int milliseconds)> sleep;
};

// `typed`: the proxy login the user typed, when they were asked for one.
struct TypedProxyLogin;
SelectionServices SystemSelectionServices(const TypedProxyLogin& typed);

// ProxyRefused: the proxy wants a user name and password it was not given
// (or refused the one it was): asking other hosts through it is no use.
enum class ProbeResult { Passed, Failed, NoNetwork, ProxyRefused };
enum class SelectionResult { Found, NoneAnswered, NoNetwork, ProxyRefused };
// What a selection found: the host that answered, or the last one tried.
struct ServerChoice {
    SelectionResult result = SelectionResult::NoneAnswered;
    QString host;
};

// The host remembered in a configuration file, unscrambled; empty when none.
QString RememberedHost(const QString& path);

// Every host a selection over these may ask (the remembered host, or the
// preset without one, and the candidates), each once and only those that may
// be requested at all: what is worth looking up before it asks.
QStringList HostsASelectionMayAsk(const QString& readPath, const QString& presetHost,
                                  const std::array<QString, 3>& candidates);

// Finds a live server: the host remembered in the configuration file first,
// then the candidates in random order, until one's health page answers. A
// newly found host is remembered for the next start. The file read and the
// file written differ when the program cannot write beside itself. Telling
// the user and ending the process are the caller's.
class ServerSelector {
public:
    // `presetHost` is the administrator's host for a user who has none
    // remembered yet: tried first, like a remembered host, and never written.
    ServerSelector(std::array<QString, 3> candidates, QString readPath, QString writePath,
                   SelectionServices services, QString presetHost = QString());

    // The result, with the host that answered (or the last one tried).
    ServerChoice Select();
    // One host's health check; the network is checked first.
    ProbeResult Probe(const QString& host);

private:
    std::array<QString, 3> m_candidates;
    QString m_readPath;
    QString m_writePath;
    SelectionServices m_services;
    QString m_presetHost;
};
