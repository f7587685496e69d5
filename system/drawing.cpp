#include "system/drawing.h"

Drawing ChooseDrawing(const DrawingFacts& facts)
{
    // Qt's variables for its scene graph and its X11 OpenGL, Mesa's for its
    // drivers: whoever set one (the user, the administrator's session, a
    // remote desktop) has chosen how to draw.
    for (const char* name : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND", "QT_XCB_GL_INTEGRATION",
                             "QT_OPENGL", "LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER", "MESA_LOADER_DRIVER_OVERRIDE"}) {
        if (!facts.variable(name).isEmpty())
            return {DrawingWay::UsersChoice, QStringLiteral("as %1 chooses").arg(QLatin1String(name))};
    }
    const QStringList nodes = facts.renderNodes();
    for (const QString& node : nodes) {
        if (facts.mayUse(node))
            return {DrawingWay::Gpu, QStringLiteral("OpenGL on the GPU (%1)").arg(node)};
    }
    if (nodes.isEmpty())
        return {DrawingWay::SoftwareWithoutOpenGL, QStringLiteral("in software without OpenGL: no GPU render node")};
    return {DrawingWay::SoftwareWithoutOpenGL,
            QStringLiteral("in software without OpenGL: this user may not use %1").arg(nodes.join(QStringLiteral(", ")))};
}
