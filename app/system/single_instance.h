#pragma once
#include <QObject>
#include <QString>

class ProfileLock;
class QLocalServer;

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
    static Start HandOver(ProfileLock& lock, int answerMs, int endingMs);

    // Asks the client listening at `path` to show itself: true when it said it
    // did within `timeoutMs`.
    static bool AskRunningToShow(const QString& path, int timeoutMs);

    // The holder listens at `path` from now on (whatever is left there is a
    // dead holder's: the lock says so) and tells later starts where.
    bool Listen(const QString& path, ProfileLock& lock);

signals:
    void showRequested();

private:
    QLocalServer* m_server = nullptr;
};
