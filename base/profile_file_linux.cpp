#include "base/profile_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ProfileFileBytes ReadProfileFileBytes(const QString& path)
{
    ProfileFileBytes result;
    const QByteArray name = path.toLocal8Bit();
    // Look before opening: opening a FIFO blocks, and opening a device can do
    // anything. The check is repeated on the open file, which cannot change kind.
    struct stat st;
    if (stat(name.constData(), &st) != 0) {
        // A dangling link is not "no such file": a write would create whatever
        // file the link names.
        const bool missing = errno == ENOENT && lstat(name.constData(), &st) != 0 && errno == ENOENT;
        result.state = missing ? ProfileFileState::Missing : ProfileFileState::Unusable;
        return result;
    }
    result.state = ProfileFileState::Unusable;
    if (!S_ISREG(st.st_mode) || st.st_size > kProfileMaxBytes)
        return result;

    const int fd = open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Replaced by a writer's rename and gone between the two calls is
        // still "no such file"; anything else is a file we cannot read.
        if (errno == ENOENT)
            result.state = ProfileFileState::Missing;
        return result;
    }
    QByteArray contents;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kProfileMaxBytes) {
        // One byte more than allowed tells a file that grew since fstat.
        contents.resize(kProfileMaxBytes + 1);
        qsizetype filled = 0;
        for (;;) {
            const ssize_t n = read(fd, contents.data() + filled, size_t(contents.size() - filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0 && filled <= kProfileMaxBytes) {
                    contents.truncate(filled);
                    result.contents = contents;
                    result.state = ProfileFileState::Read;
                    result.owner = st.st_uid;
                    result.mode = st.st_mode & 07777;
                }
                break;
            }
            filled += n;
            if (filled == contents.size())
                break;
        }
    }
    close(fd);
    return result;
}
