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
    // `profileFolder` and tries to take it, without waiting. A folder this
    // user may not write (a read-only home, a folder given read-only) takes
    // no lock file: the lock is then taken in `fallbackFolder` (the user's
    // runtime folder), under a name made from the profile folder's real
    // path, so that every start on that profile still meets there.
    explicit ProfileLock(const QString& profileFolder, const QString& fallbackFolder = QString());
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    State Status() const { return m_state; }
    // Whether the engine can keep the user's data in the profile folder.
    bool ProfileWritable() const { return m_profileWritable; }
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
    bool m_profileWritable = false;
};

inline constexpr const char* kProfileLockFile = "vantor.lock";
// The lock's name in the fallback folder for a profile folder (its real path).
QString FallbackLockName(const QString& profileFolder);
// A socket's address holds at most this many bytes of path.
inline constexpr int kMaxSocketPathBytes = 107;
// The first line of a note, when it is an absolute path short enough for a
// socket's address; empty otherwise.
QString SocketPathFromNote(const QByteArray& note);
