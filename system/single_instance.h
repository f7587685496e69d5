#pragma once
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class ProfileLock;
class QLocalServer;

// What the desktop's launcher handed a start so that the window it shows may
// take the focus: a Wayland activation token, an X11 startup id. A later start
// hands its own on to the running client, which shows its window with them.
struct LaunchTokens {
    QByteArray activationToken;  // XDG_ACTIVATION_TOKEN
    QByteArray startupId;        // DESKTOP_STARTUP_ID
    bool operator==(const LaunchTokens&) const = default;
};

// A later start's request, as read by the running client: complete once its
// lines are all there; what is not a token the desktop could have made is
// dropped (the request still shows the window).
struct ShowRequest {
    enum class State { Incomplete, Invalid, Complete } state = State::Incomplete;
    LaunchTokens tokens;
};

// One running client per profile: the client holding the profile's lock
// answers later starts on a local socket, and a later start asks it to show
// its window rather than run a second engine on the same folder.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);

    // Where the holder of a profile's lock listens: in the user's private
    // runtime folder, else in the (private) profile folder itself; empty when
    // neither gives a path short enough for a socket.
    static QString SocketPathFor(const QString& runtimeFolder, const QString& profileFolder);

    enum class Start {
        Run,       // this start holds the profile now: it runs
        Shown,     // the running client showed its window: this start ends
        NoAnswer,  // a client holds the profile but neither answers nor ends
    };
    // A start that found the profile held by another client: asks it to show
    // itself for up to `answerMs`; one that does not answer may be ending, and
    // is waited for `endingMs` more. Never a second engine beside one that lives.
    static Start HandOver(ProfileLock& lock, int answerMs, int endingMs, const LaunchTokens& tokens = {});

    // Asks the client listening at `path` to show itself: true when it said it
    // did within `timeoutMs`.
    static bool AskRunningToShow(const QString& path, int timeoutMs, const LaunchTokens& tokens = {});

    // The bytes of a request to show, and the reading of what a caller sent.
    // The first line is what every earlier client answers to.
    static QByteArray ShowRequestBytes(const LaunchTokens& tokens);
    static ShowRequest ReadShowRequest(const QByteArray& received);

    // The holder listens at `path` from now on (whatever is left there is a
    // dead holder's: the lock says so) and tells later starts where.
    bool Listen(const QString& path, ProfileLock& lock);

signals:
    void showRequested(const LaunchTokens& tokens);

private:
    QLocalServer* m_server = nullptr;
    // What each caller has sent so far (a request may come in pieces).
    QHash<QObject*, QByteArray> m_received;
};
