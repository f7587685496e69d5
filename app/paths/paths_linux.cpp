/*
 * Asks Linux for the program's own path and the inputs of the profile folder's choice, and
 * provides a folder that only the user can enter.
 */
#include "app/paths/paths.h"

#include <QDir>
#include <QFileInfo>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

QString ExecutablePath()
{
    // The real file, even when started through a symbolic link.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

CacheFolderInputs CurrentCacheFolderInputs()
{
    CacheFolderInputs in;
    in.xdgDataHome = QString::fromLocal8Bit(std::getenv("XDG_DATA_HOME"));
    in.home = QString::fromLocal8Bit(std::getenv("HOME"));
    if (const struct passwd* pw = getpwuid(getuid()))
        in.passwdHome = QString::fromLocal8Bit(pw->pw_dir);
    in.tempFolder = QDir::tempPath();
    in.uid = getuid();
    return in;
}

QString PrivateFolder(const QString& wanted, const QString& tempParent, unsigned uid)
{
    const QByteArray path = wanted.toLocal8Bit();
    // The result is ignored because the folder often exists already; the check below decides for
    // old and new alike.
    mkdir(path.constData(), 0700);
    struct stat st;
    // lstat does not follow a symbolic link, so a link fails S_ISDIR. Mode 0750 fails too, since
    // 0750 & 077 is 050.
    if (lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0)
        return wanted;
    // mkdtemp writes the chosen name over the X's in this buffer and creates the folder with mode
    // 0700.
    QByteArray templ = (tempParent + QStringLiteral("/vantor-XXXXXX")).toLocal8Bit();
    if (mkdtemp(templ.data()))
        return QString::fromLocal8Bit(templ);
    return QString();
}
