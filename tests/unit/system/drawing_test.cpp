#include "system/drawing.h"

#include <gtest/gtest.h>

TEST(Drawing, WithoutARenderNodeThisUserMayUseThePagesAreDrawnWithoutOpenGL)
{
    struct Case {
        const char* variable;  // set to "1", or none
        QStringList nodes;
        QStringList usable;
        DrawingWay way;
        const char* why;
    };
    const QStringList two = {"/dev/dri/renderD128", "/dev/dri/renderD129"};
    const Case cases[] = {
        {"", {}, {}, DrawingWay::SoftwareWithoutOpenGL, "in software without OpenGL: no GPU render node"},
        {"", two, {}, DrawingWay::SoftwareWithoutOpenGL,
         "in software without OpenGL: this user may not use /dev/dri/renderD128, /dev/dri/renderD129"},
        {"", two, {"/dev/dri/renderD129"}, DrawingWay::Gpu, "OpenGL on the GPU (/dev/dri/renderD129)"},
        // The user's (or the session's) own choice stands, either way.
        {"LIBGL_ALWAYS_SOFTWARE", two, two, DrawingWay::UsersChoice, "as LIBGL_ALWAYS_SOFTWARE chooses"},
        {"QT_XCB_GL_INTEGRATION", {}, {}, DrawingWay::UsersChoice, "as QT_XCB_GL_INTEGRATION chooses"},
        {"QT_QUICK_BACKEND", {}, {}, DrawingWay::UsersChoice, "as QT_QUICK_BACKEND chooses"},
        {"QSG_RHI_BACKEND", {}, {}, DrawingWay::UsersChoice, "as QSG_RHI_BACKEND chooses"},
        {"GALLIUM_DRIVER", {}, {}, DrawingWay::UsersChoice, "as GALLIUM_DRIVER chooses"},
        {"QT_QPA_PLATFORM", {}, {}, DrawingWay::SoftwareWithoutOpenGL, "in software without OpenGL: no GPU render node"},
    };
    for (const Case& c : cases) {
        const DrawingFacts facts{
            [&](const char* name) { return QByteArray(name) == c.variable ? QByteArray("1") : QByteArray(); },
            [&] { return c.nodes; }, [&](const QString& node) { return c.usable.contains(node); }};
        const Drawing got = ChooseDrawing(facts);
        EXPECT_EQ(got.way, c.way) << c.why;
        EXPECT_EQ(got.why, QString::fromUtf8(c.why));
    }
}
