/*
 * Works out where files and folders belong from facts passed in as structs, without touching the
 * disk; callers gather those facts and act on the answers. Configuration paths depend on whether
 * the program is the user's own copy. Data and cache paths go through UserFolder, which tries the
 * XDG folder, then the home folder, then the password database's home. An empty string stands for
 * no location.
 */
#include "system/paths.h"

#include <QDir>
#include <QFileInfo>

namespace {
bool Usable(const QString& folder)
{
    // An unset variable is empty, hence not absolute, and the next choice is tried. Cleaning first
    // also catches other spellings of the root, such as "/./".
    return QDir::isAbsolutePath(folder) && QDir::cleanPath(folder) != QLatin1String("/");
}
}  // namespace

QString ConfigPathFor(const QString& executablePath)
{
    // For "/opt/x/app" the slash is at 6, and left(7) keeps "/opt/x/" with its slash. Without a
    // slash, -1 + 1 leaves an empty folder part.
    const qsizetype slash = executablePath.lastIndexOf(QLatin1Char('/'));
    return executablePath.left(slash + 1) + QStringLiteral("qzcfg.dat");
}

bool IsUsersOwnCopy(const ConfigFileInputs& in)
{
    return in.executableFolderWritable && in.executableFolderOwner == in.uid && in.uid != 0;
}

QString UserConfigPathFor(const ConfigFileInputs& in)
{
    if (IsUsersOwnCopy(in))
        return QString();
    QString config;
    if (Usable(in.xdgConfigHome))
        config = in.xdgConfigHome;
    else if (Usable(in.home))
        config = in.home + QStringLiteral("/.config");
    else
        return QString();
    return QDir::cleanPath(config) + QStringLiteral("/vantor/qzcfg.dat");
}

ConfigFiles ConfigFilesFor(const ConfigFileInputs& in, bool userFileExists)
{
    const QString beside = ConfigPathFor(in.executablePath);
    if (IsUsersOwnCopy(in))
        return {beside, beside};
    const QString user = UserConfigPathFor(in);
    if (user.isEmpty())
        return {beside, QString()};
    return {userFileExists ? user : beside, user};
}

bool NeedsTemporaryFolder(const CacheFolderInputs& in)
{
    // These must stay the same three folders UserFolder tries for data, so that this is true
    // exactly when CacheFolderFor falls back to the temporary folder.
    return !Usable(in.xdgDataHome) && !Usable(in.home) && !Usable(in.passwdHome);
}

QString TemporaryParentFor(const CacheFolderInputs& in)
{
    return QDir::cleanPath(Usable(in.tempFolder) ? in.tempFolder : QStringLiteral("/tmp"));
}

namespace {

// The user's data or cache folder by the base-directory rules; empty when
// no home is known.
QString UserFolder(const CacheFolderInputs& in, const QString& xdg, const char* underHome)
{
    if (Usable(xdg))
        return QDir::cleanPath(xdg);
    if (Usable(in.home))
        return QDir::cleanPath(in.home + QLatin1Char('/') + QLatin1String(underHome));
    if (Usable(in.passwdHome))
        return QDir::cleanPath(in.passwdHome + QLatin1Char('/') + QLatin1String(underHome));
    return {};
}

}  // namespace

QString CacheFolderFor(const CacheFolderInputs& in)
{
    const QString data = UserFolder(in, in.xdgDataHome, ".local/share");
    // The user's number keeps users apart in a shared folder: 1000 gives
    // "/tmp/vantor-1000/profile" under /tmp.
    if (data.isEmpty())
        return QDir::cleanPath(TemporaryParentFor(in) + QStringLiteral("/vantor-%1/profile").arg(in.uid));
    return data + QStringLiteral("/vantor/profile");
}

namespace {

// `name` in the user's data or cache folder; empty when no home is known.
QString InUserFolder(const CacheFolderInputs& in, bool cache, const QString& name)
{
    const QString folder = cache ? UserFolder(in, in.xdgCacheHome, ".cache") : UserFolder(in, in.xdgDataHome, ".local/share");
    // Unlike CacheFolderFor there is no temporary fallback, so callers must handle an empty
    // result.
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

}  // namespace

QString LegacyCacheFolderFor(const CacheFolderInputs& in)
{
    return InUserFolder(in, false, QStringLiteral("MyCache"));
}

QString LegacyEngineFolderFor(const CacheFolderInputs& in)
{
    return InUserFolder(in, false, QStringLiteral("提示/QtWebEngine"));
}

QString EngineFolderFor(const CacheFolderInputs& in)
{
    return InUserFolder(in, false, QStringLiteral("vantor/QtWebEngine"));
}

QString HttpCacheFolderFor(const CacheFolderInputs& in)
{
    return InUserFolder(in, true, QStringLiteral("vantor"));
}

PrivateFolderAction PrivateFolderActionFor(const FolderFacts& facts, unsigned uid)
{
    if (!facts.exists)
        return PrivateFolderAction::Make;
    // Ownership comes before the mode, because another user's folder is refused whatever its
    // permissions.
    if (!facts.isFolder || facts.owner != uid)
        return PrivateFolderAction::Refuse;
    // 0700 is used as it is; 0755 has bits in 077 but none in 022, so it is tightened; 0775 has
    // 020 and is refused.
    if ((facts.mode & 077) == 0)
        return PrivateFolderAction::Use;
    // Whatever others could put there (a link, a socket of theirs) is not to
    // be trusted; a folder they could only look into is still ours alone.
    return (facts.mode & 022) == 0 ? PrivateFolderAction::Tighten : PrivateFolderAction::Refuse;
}
