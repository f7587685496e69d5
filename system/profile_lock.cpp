#include "system/profile_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

QString FallbackLockName(const QString& profileFolder)
{
    const QFileInfo folder(profileFolder);
    const QString real = folder.exists() ? folder.canonicalFilePath() : folder.absoluteFilePath();
    return QStringLiteral("profile-%1.lock")
        .arg(QString::fromLatin1(QCryptographicHash::hash(real.toUtf8(), QCryptographicHash::Sha256).toHex().left(32)));
}

QString SocketPathFromNote(const QByteArray& note)
{
    const qsizetype end = note.indexOf('\n');
    if (end <= 0)
        return QString();  // no whole line: the holder may be writing it
    const QByteArray line = note.left(end);
    if (line.size() > kMaxSocketPathBytes || line.contains('\0') || line.contains('\r'))
        return QString();
    const QString path = QString::fromUtf8(line);
    if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path || path.toUtf8() != line)
        return QString();
    return path;
}
