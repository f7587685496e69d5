#include "system/profile_lock.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A note is one short line; nothing longer is read.
constexpr int kNoteLimit = 4096;
}  // namespace

ProfileLock::ProfileLock(const QString& profileFolder, const QString& fallbackFolder)
{
    if (profileFolder.isEmpty())
        return;  // a profile in memory conflicts with none
    // The engine would make the folder itself, later; the lock must be there first.
    QDir().mkpath(QFileInfo(profileFolder).path());
    mkdir(profileFolder.toLocal8Bit().constData(), 0700);
    m_profileWritable = faccessat(AT_FDCWD, profileFolder.toLocal8Bit().constData(), W_OK, AT_EACCESS) == 0;
    const QString file = m_profileWritable || fallbackFolder.isEmpty()
                             ? profileFolder + QLatin1Char('/') + QLatin1String(kProfileLockFile)
                             : fallbackFolder + QLatin1Char('/') + FallbackLockName(profileFolder);
    const QByteArray path = file.toLocal8Bit();
    m_fd = open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        return;
    }
    TryTake();
}

ProfileLock::~ProfileLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool ProfileLock::TryTake()
{
    if (m_fd < 0)
        return false;
    if (m_state == State::Held)
        return true;
    if (flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        m_state = State::Held;
    else
        m_state = errno == EWOULDBLOCK ? State::HeldByAnother : State::Unavailable;
    return m_state == State::Held;
}

bool ProfileLock::WriteNote(const QString& socketPath)
{
    if (m_state != State::Held)
        return false;
    const QByteArray note = socketPath.toUtf8() + '\n';
    return ftruncate(m_fd, 0) == 0 && pwrite(m_fd, note.constData(), size_t(note.size()), 0) == note.size();
}

QString ProfileLock::ReadNote() const
{
    if (m_fd < 0)
        return QString();
    QByteArray note(kNoteLimit, '\0');
    const ssize_t n = pread(m_fd, note.data(), size_t(note.size()), 0);
    if (n <= 0)
        return QString();
    note.truncate(n);
    const QString path = SocketPathFromNote(note);
    // Only a socket of this user's is ever called.
    struct stat st;
    if (path.isEmpty() || lstat(path.toLocal8Bit().constData(), &st) != 0 || !S_ISSOCK(st.st_mode)
        || st.st_uid != getuid())
        return QString();
    return path;
}
