#pragma once
#include <QByteArray>

// What decides how the client draws its windows and web pages.
struct GraphicsFacts {
    bool gpuDevice = false;           // a GPU device the user's programs can drive
    QByteArray quickBackend;          // $QT_QUICK_BACKEND, else $QMLSCENE_DEVICE
    QByteArray qtOpenGl;              // $QT_OPENGL
    QByteArray xcbGlIntegration;      // $QT_XCB_GL_INTEGRATION
    QByteArray libGlAlwaysSoftware;   // $LIBGL_ALWAYS_SOFTWARE
};

// Without a GPU, OpenGL is the processor drawing through Mesa's software
// rasterizer: the engine's own software drawing starts sooner and holds about
// 70 MiB less (and the engine offers no WebGL on that rasterizer either). A
// choice the user made through Qt's or Mesa's variables stands.
bool DrawInSoftware(const GraphicsFacts& facts);

// The facts for this process.
GraphicsFacts SystemGraphicsFacts();
