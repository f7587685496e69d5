#include "system/display_connection.h"

#include <gtest/gtest.h>

TEST(DisplayConnection, QtsLastWordsBeforeItEndsTheProcessAreRecognised)
{
    const std::pair<const char*, bool> cases[] = {
        {"The X11 connection broke (error 1). Did the X11 server die?", true},
        {"The X11 connection broke: I/O error (code 1)", true},
        {"The Wayland connection broke. Did the Wayland compositor die?", true},
        {"The Wayland connection experienced a fatal error: Broken pipe", true},
        {"Error reading events from display: Broken pipe", true},
        {"Error flushing display: Broken pipe", true},
        {"The application 'vantor' lost its connection to the display :1;\nmost likely the X server was shut down", true},
        {"vantor: Fatal IO error 11 (Resource temporarily unavailable) on X server :1.", true},
        {"The application 'vantor' is fine", false},
        {"QXcbConnection: XCB error: 3 (BadWindow)", false},
        {"qt.qpa.wayland: Wayland does not support QWindow::requestActivate()", false},
        {"", false},
        {"Warning: The X11 connection broke", false},
    };
    for (const auto& [message, gone] : cases)
        EXPECT_EQ(SaysTheDisplayIsGone(QString::fromUtf8(message)), gone) << message;
}
