#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// How the pages are drawn. With a GPU the engine draws with OpenGL. Without
// one Mesa would draw that OpenGL in software, with a rasteriser of some
// 44 MiB in each process that loads it and a third of a second more at each
// start; Qt and the engine draw the same pages in software without OpenGL at
// all, sooner and in less memory. So the client draws without OpenGL where
// this user has no GPU render node, unless the user chose with Qt's or
// Mesa's own variables: that choice always stands.
struct DrawingFacts {
    std::function<QByteArray(const char*)> variable;  // the environment
    std::function<QStringList()> renderNodes;         // the machine's GPU render nodes
    std::function<bool(const QString&)> mayUse;       // whether this user may open a node
};

enum class DrawingWay { Gpu, SoftwareWithoutOpenGL, UsersChoice };

struct Drawing {
    DrawingWay way = DrawingWay::Gpu;
    QString why;  // said by `vantor --report`
};

Drawing ChooseDrawing(const DrawingFacts& facts);
DrawingFacts SystemDrawingFacts();
