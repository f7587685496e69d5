#include "app/system/paths.h"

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

namespace {
QString PasswdHome()
{
    const struct passwd* pw = getpwuid(getuid());
    return pw ? QString::fromLocal8Bit(pw->pw_dir) : QString();
}
}  // namespace

ConfigFileInputs CurrentConfigFileInputs()
{
    ConfigFileInputs in;
    in.executablePath = ExecutablePath();
    const QByteArray folder = QFileInfo(in.executablePath).path().toLocal8Bit();
    in.executableFolderWritable = access(folder.constData(), W_OK) == 0;
    in.xdgConfigHome = QString::fromLocal8Bit(std::getenv("XDG_CONFIG_HOME"));
    in.home = QString::fromLocal8Bit(std::getenv("HOME"));
    if (!QDir::isAbsolutePath(in.home))
        in.home = PasswdHome();
    return in;
}

ConfigFiles CurrentConfigFiles()
{
    const ConfigFileInputs in = CurrentConfigFileInputs();
    const QString user = UserConfigPathFor(in);
    if (!user.isEmpty()) {
        // The configuration folder and ours are private, as the desktop's
        // base-directory rules ask; existing folders are left as they are.
        const QString folder = QFileInfo(user).path();
        mkdir(QFileInfo(folder).path().toLocal8Bit().constData(), 0700);
        mkdir(folder.toLocal8Bit().constData(), 0700);
    }
    struct stat st;
    return ConfigFilesFor(in, !user.isEmpty() && lstat(user.toLocal8Bit().constData(), &st) == 0);
}

CacheFolderInputs CurrentCacheFolderInputs()
{
    CacheFolderInputs in;
    in.xdgDataHome = QString::fromLocal8Bit(std::getenv("XDG_DATA_HOME"));
    in.home = QString::fromLocal8Bit(std::getenv("HOME"));
    in.passwdHome = PasswdHome();
    in.tempFolder = QDir::tempPath();
    in.uid = getuid();
    return in;
}

QString PrivateFolder(const QString& wanted, const QString& tempParent, unsigned uid)
{
    const QByteArray path = wanted.toLocal8Bit();
    mkdir(path.constData(), 0700);
    struct stat st;
    if (lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0)
        return wanted;
    QByteArray templ = (tempParent + QStringLiteral("/vantor-XXXXXX")).toLocal8Bit();
    if (mkdtemp(templ.data()))
        return QString::fromLocal8Bit(templ);
    return QString();
}
