// Where the main window opens again, and the size it takes back from maximised.
#include "window/window_place.h"

#include <gtest/gtest.h>

TEST(WindowPlace, KeptTextReadsBackAndOtherTextIsNone)
{
    const WindowPlace right{QStringLiteral("HDMI-1"), true};
    EXPECT_EQ(WindowPlaceFrom(WindowPlaceText(right)), right);
    EXPECT_EQ(WindowPlaceFrom(QStringLiteral("DP-2-1;normal")), (WindowPlace{QStringLiteral("DP-2-1"), false}));
    for (const char* text : {"", "HDMI-1", "HDMI-1;", ";normal", "HDMI-1;maximized", "HDMI 1;normal",
                             "HDMI-1;normal;x", "a\tb;normal", "HDMI-1\n[Other];normal"})
        EXPECT_EQ(WindowPlaceFrom(QString::fromUtf8(text)), std::nullopt) << text;
    EXPECT_EQ(WindowPlaceFrom(QString(65, QLatin1Char('x')) + QStringLiteral(";normal")), std::nullopt);
    // A name that would not be read back is never written either.
    EXPECT_EQ(WindowPlaceFrom(WindowPlaceText({QStringLiteral("a;b"), false})), std::nullopt);
}

TEST(WindowPlace, OpensOnTheMonitorItWasLeftOnWhileThatOneIsThere)
{
    const QStringList two{QStringLiteral("eDP-1"), QStringLiteral("HDMI-1")};
    struct Case {
        std::optional<WindowPlace> kept;
        QStringList screens;
        int primary;
        int expected;
    } cases[] = {
        {std::nullopt, two, 0, 0},
        {WindowPlace{QStringLiteral("HDMI-1"), false}, two, 0, 1},
        {WindowPlace{QStringLiteral("HDMI-1"), true}, two, 1, 1},
        {WindowPlace{QStringLiteral("eDP-1"), false}, two, 1, 0},
        {WindowPlace{QStringLiteral("HDMI-1"), false}, {QStringLiteral("eDP-1")}, 0, 0},  // unplugged
        {WindowPlace{QStringLiteral("HDMI-1"), false}, {}, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenToOpenOn(c.kept, c.screens, c.primary), c.expected)
            << (c.kept ? c.kept->screen.toStdString() : "none") << " of " << c.screens.join(',').toStdString();
}

TEST(WindowPlace, RestoredWindowIsMadeToFitTheMaximisedFrame)
{
    const QMargins qtFrame(3, 30, 3, 3);  // Qt's own title bar and border
    struct Case {
        QSize frameSize, workArea;
        std::optional<QSize> expected;
    } cases[] = {
        {{1286, 833}, {1280, 800}, QSize(1274, 767)},    // the first size plus the frame: off the bottom
        {{800, 600}, {1280, 800}, std::nullopt},          // fits: kept
        {{1280, 800}, {1280, 800}, std::nullopt},         // exactly: kept
        {{1000, 900}, {1280, 768}, QSize(994, 735)},      // only too tall: only the height changes
        {{1286, 833}, {}, std::nullopt},                  // never maximised: nothing known
        {{1286, 833}, {5, 20}, std::nullopt},             // a work area smaller than the frame
    };
    for (const Case& c : cases)
        EXPECT_EQ(FittedSize(c.frameSize, c.workArea, qtFrame), c.expected)
            << c.frameSize.width() << "x" << c.frameSize.height();
}
