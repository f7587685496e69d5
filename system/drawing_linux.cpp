#include "system/drawing.h"

#include <QDir>
#include <unistd.h>

DrawingFacts SystemDrawingFacts()
{
    return {
        [](const char* name) { return qgetenv(name); },
        [] {
            QStringList nodes;
            const QDir dri(QStringLiteral("/dev/dri"));
            for (const QString& name : dri.entryList({QStringLiteral("renderD*")}, QDir::System, QDir::Name))
                nodes << dri.filePath(name);
            return nodes;
        },
        // A node of the render group is of no use to a user outside it.
        [](const QString& node) { return access(QFile::encodeName(node).constData(), R_OK | W_OK) == 0; },
    };
}
