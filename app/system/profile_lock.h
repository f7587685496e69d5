#pragma once
#include <QByteArray>
#include <QString>

// One engine per profile folder: two engines on one folder lose each other's
// site data. Every client holds a lock on a file in its profile folder for
// its whole life, and the kernel drops it when the process ends, however it
// ends. Only the holder runs an engine on the folder and answers later
// starts; it leaves them a note of where (its socket's path) in the file.
class ProfileLock {
public:
    enum class State {
        Held,           // this process holds it
        HeldByAnother,  // another running client does
        Unavailable,    // no lock to be had: no folder, an odd file, a file system without locks
    };

    // Opens (making folder and file when missing) the lock file in
    // `profileFolder` and tries to take it, without waiting.
    explicit ProfileLock(const QString& profileFolder);
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    State Status() const { return m_state; }
    // Tries again to take a lock another client held (it may have ended).
    bool TryTake();
    // The holder's note for later starts: where it listens.
    bool WriteNote(const QString& socketPath);
    // That note as a later start reads it: empty unless it names a socket of
    // this user's.
    QString ReadNote() const;

private:
    int m_fd = -1;
    State m_state = State::Unavailable;
};

inline constexpr const char* kProfileLockFile = "vantor.lock";
// A socket's address holds at most this many bytes of path.
inline constexpr int kMaxSocketPathBytes = 107;
// The first line of a note, when it is an absolute path short enough for a
// socket's address; empty otherwise.
QString SocketPathFromNote(const QByteArray& note);
