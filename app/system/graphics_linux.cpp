#include "app/system/graphics.h"

#include <QDir>
#include <QFileInfo>

GraphicsFacts SystemGraphicsFacts()
{
    GraphicsFacts facts;
    // Mesa drives a GPU through a DRM render node; NVIDIA's own driver may
    // run without one, through its control device.
    const QStringList renderNodes =
        QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System);
    facts.gpuDevice = !renderNodes.isEmpty() || QFileInfo::exists(QStringLiteral("/dev/nvidiactl"));
    facts.quickBackend = qgetenv("QT_QUICK_BACKEND");
    if (facts.quickBackend.isEmpty())
        facts.quickBackend = qgetenv("QMLSCENE_DEVICE");
    facts.qtOpenGl = qgetenv("QT_OPENGL");
    facts.xcbGlIntegration = qgetenv("QT_XCB_GL_INTEGRATION");
    facts.libGlAlwaysSoftware = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    return facts;
}
