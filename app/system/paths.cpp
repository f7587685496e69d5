#include "app/system/paths.h"

#include <QDir>
#include <QFileInfo>

namespace {
bool Usable(const QString& folder)
{
    return QDir::isAbsolutePath(folder) && QDir::cleanPath(folder) != QLatin1String("/");
}
}  // namespace

QString ConfigPathFor(const QString& executablePath)
{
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
    return !Usable(in.xdgDataHome) && !Usable(in.home) && !Usable(in.passwdHome);
}

QString TemporaryParentFor(const CacheFolderInputs& in)
{
    return QDir::cleanPath(Usable(in.tempFolder) ? in.tempFolder : QStringLiteral("/tmp"));
}

QString CacheFolderFor(const CacheFolderInputs& in)
{
    QString data;
    if (Usable(in.xdgDataHome))
        data = in.xdgDataHome;
    else if (Usable(in.home))
        data = in.home + QStringLiteral("/.local/share");
    else if (Usable(in.passwdHome))
        data = in.passwdHome + QStringLiteral("/.local/share");
    else
        data = TemporaryParentFor(in) + QStringLiteral("/vantor-%1").arg(in.uid);
    return QDir::cleanPath(data) + QStringLiteral("/MyCache");
}

PrivateFolderAction PrivateFolderActionFor(const FolderFacts& facts, unsigned uid)
{
    if (!facts.exists)
        return PrivateFolderAction::Make;
    if (!facts.isFolder || facts.owner != uid)
        return PrivateFolderAction::Refuse;
    if ((facts.mode & 077) == 0)
        return PrivateFolderAction::Use;
    // Whatever others could put there (a link, a socket of theirs) is not to
    // be trusted; a folder they could only look into is still ours alone.
    return (facts.mode & 022) == 0 ? PrivateFolderAction::Tighten : PrivateFolderAction::Refuse;
}
