#include "client/open_files.h"

#include <QDir>

bool HoldsProfileStores(const std::vector<OpenFile>& files, const QString& storageFolder)
{
    if (storageFolder.isEmpty())
        return false;  // a profile in memory writes nothing
    const QString folder = QDir::cleanPath(storageFolder);
    for (const OpenFile& file : files) {
        // The cookie database and the journal it commits through; the local
        // storage database's files (its lock, log and tables).
        const QString path = QDir::cleanPath(file.path);
        if (path == folder + QStringLiteral("/Cookies") || path == folder + QStringLiteral("/Cookies-journal") ||
            path.startsWith(folder + QStringLiteral("/Local Storage/")))
            return true;
    }
    return false;
}
