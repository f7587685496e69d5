#include "system/paths.h"

#include "system/profile_lock.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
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
    struct stat st;
    in.executableFolderOwner = stat(folder.constData(), &st) == 0 ? unsigned(st.st_uid) : 0;
    in.executableFolderWritable = access(folder.constData(), W_OK) == 0;
    in.uid = getuid();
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
    return FindConfigFiles();
}

ConfigFiles FindConfigFiles()
{
    const ConfigFileInputs in = CurrentConfigFileInputs();
    const QString user = UserConfigPathFor(in);
    struct stat st;
    return ConfigFilesFor(in, !user.isEmpty() && lstat(user.toLocal8Bit().constData(), &st) == 0);
}

namespace {

bool Exists(const QString& path)
{
    struct stat st;
    return lstat(path.toLocal8Bit().constData(), &st) == 0;
}

// A real folder (no link) of this user's.
bool IsOwnFolder(const QString& path, unsigned uid)
{
    struct stat st;
    return lstat(path.toLocal8Bit().constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
}

bool MoveFolder(const QString& from, const QString& to)
{
    // The new parent is made private (the profile holds the login); a folder
    // already there is left as it is.
    const QByteArray parent = QFileInfo(to).path().toLocal8Bit();
    if (mkdir(parent.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // rename never replaces a folder that has something in it, and never
    // copies: the data is either all here or all still there.
    return rename(from.toLocal8Bit().constData(), to.toLocal8Bit().constData()) == 0;
}

// The folder the profile is used from: the new one, after moving an older
// version's there. While an older client runs on its folder (it holds the
// lock there), the folder stays and this start uses it, so it meets that
// client instead of starting a second engine; the move waits for a start
// after it has gone. Nothing is ever copied or deleted.
QString MovedFromOlderVersion(const CacheFolderInputs& in)
{
    const QString folder = CacheFolderFor(in);
    const QString legacy = LegacyCacheFolderFor(in);
    const QString engine = EngineFolderFor(in);
    const QString legacyEngine = LegacyEngineFolderFor(in);
    if (!legacyEngine.isEmpty() && !Exists(engine) && IsOwnFolder(legacyEngine, in.uid) && MoveFolder(legacyEngine, engine))
        rmdir(QFileInfo(legacyEngine).path().toLocal8Bit().constData());  // only when nothing else is in it
    if (legacy.isEmpty() || Exists(folder) || !IsOwnFolder(legacy, in.uid))
        return folder;
    const ProfileLock lock(legacy);
    if (lock.Status() == ProfileLock::State::HeldByAnother)
        return legacy;
    return MoveFolder(legacy, folder) ? folder : legacy;
}

}  // namespace

QString CacheFolder()
{
    const CacheFolderInputs in = CurrentCacheFolderInputs();
    if (!NeedsTemporaryFolder(in))
        return MovedFromOlderVersion(in);
    // The temporary folder is shared with every local user, who may have made
    // the folder first or left a link there: it is used only when it is ours.
    const QString wanted = QFileInfo(CacheFolderFor(in)).path();
    const QString folder = PrivateFolder(wanted, TemporaryParentFor(in), in.uid);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/MyCache");
}

QString HttpCacheFolder(const QString& profileFolder)
{
    const CacheFolderInputs in = CurrentCacheFolderInputs();
    const QString cache = HttpCacheFolderFor(in);
    return !profileFolder.isEmpty() && profileFolder == CacheFolderFor(in) && !cache.isEmpty() ? cache : profileFolder;
}

CacheFolderInputs CurrentCacheFolderInputs()
{
    CacheFolderInputs in;
    in.xdgDataHome = QString::fromLocal8Bit(std::getenv("XDG_DATA_HOME"));
    in.home = QString::fromLocal8Bit(std::getenv("HOME"));
    in.passwdHome = PasswdHome();
    in.tempFolder = QDir::tempPath();
    in.uid = getuid();
    in.xdgCacheHome = QString::fromLocal8Bit(std::getenv("XDG_CACHE_HOME"));
    return in;
}

namespace {
FolderFacts FactsOf(const QString& folder)
{
    struct stat st;
    if (lstat(folder.toLocal8Bit().constData(), &st) != 0)
        return {};
    return {true, S_ISDIR(st.st_mode), unsigned(st.st_uid), unsigned(st.st_mode & 07777)};
}

// A real folder (no link) owned by `uid` that nobody else may enter.
bool IsPrivateFolder(const QString& folder, unsigned uid)
{
    return PrivateFolderActionFor(FactsOf(folder), uid) == PrivateFolderAction::Use;
}

// `wanted`, made private when it can be.
bool MakePrivateFolder(const QString& wanted, unsigned uid)
{
    const QByteArray path = wanted.toLocal8Bit();
    switch (PrivateFolderActionFor(FactsOf(wanted), uid)) {
    case PrivateFolderAction::Use:
        return true;
    case PrivateFolderAction::Make:
        mkdir(path.constData(), 0700);
        break;
    case PrivateFolderAction::Tighten: {
        // Through a descriptor of the folder itself, so that a link swapped
        // in meanwhile is never what gets changed.
        const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            fchmod(fd, 0700);
            close(fd);
        }
        break;
    }
    case PrivateFolderAction::Refuse:
        return false;
    }
    return IsPrivateFolder(wanted, uid);
}
}  // namespace

QString PrivateFolder(const QString& wanted, const QString& tempParent, unsigned uid)
{
    if (MakePrivateFolder(wanted, uid))
        return wanted;
    QByteArray templ = (tempParent + QStringLiteral("/vantor-XXXXXX")).toLocal8Bit();
    if (mkdtemp(templ.data()))
        return QString::fromLocal8Bit(templ);
    return QString();
}

QString RuntimeFolder()
{
    const unsigned uid = getuid();
    const QString runtime = QString::fromLocal8Bit(std::getenv("XDG_RUNTIME_DIR"));
    // The folder's parent must be private too: whoever owns it could swap
    // our folder for theirs.
    if (QDir::isAbsolutePath(runtime) && IsPrivateFolder(runtime, uid)) {
        const QString folder = QDir::cleanPath(runtime) + QStringLiteral("/vantor");
        if (MakePrivateFolder(folder, uid))
            return folder;
    }
    CacheFolderInputs in = CurrentCacheFolderInputs();
    const QString folder = TemporaryParentFor(in) + QStringLiteral("/vantor-%1").arg(uid);
    return MakePrivateFolder(folder, uid) ? folder : QString();
}
