/*
 * Lists the regular files this process holds open, from the descriptor links under /proc/self/fd.
 */
#include "client/open_files.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

std::vector<OpenFile> OpenFilesOfThisProcess()
{
    std::vector<OpenFile> files;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString link = fds.filePath(fd);
        const QString target = QFile::symLinkTarget(link);
        struct stat st;
        // stat follows the link to the file actually held, even one since deleted; S_ISREG drops
        // sockets, pipes and devices.
        if (target.startsWith(QLatin1Char('/')) && stat(link.toLocal8Bit().constData(), &st) == 0 &&
            S_ISREG(st.st_mode))
            files.push_back({target, st.st_dev, st.st_ino});
    }
    return files;
}
