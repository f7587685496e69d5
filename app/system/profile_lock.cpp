#include "app/system/profile_lock.h"

#include <QDir>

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
