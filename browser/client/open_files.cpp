#include "browser/client/open_files.h"

#include <QDir>

bool HoldsCookieStore(const std::vector<OpenFile>& files, const QString& storageFolder)
{
    if (storageFolder.isEmpty())
        return false;  // a profile in memory writes nothing
    const QString folder = QDir::cleanPath(storageFolder);
    for (const OpenFile& file : files) {
        // The database and the journal it commits through.
        const QString path = QDir::cleanPath(file.path);
        if (path == folder + QStringLiteral("/Cookies") || path == folder + QStringLiteral("/Cookies-journal"))
            return true;
    }
    return false;
}
