#include "client/popup_placement.h"

#include <gtest/gtest.h>

TEST(PopupPlacement, ThePagesSizeAndPlaceWithinTheOpenersWorkArea)
{
    // A second monitor right of the first; the work area leaves a panel at the top.
    const QRect work(1280, 30, 1920, 1050);
    const QRect opener(1280, 30, 1920, 1050);
    const QMargins frame(1, 27, 1, 1);
    struct Case {
        const char* what;
        QRect requested;
        QSize size;
        QPoint position;
    } cases[] = {
        {"the page's size, centred on the opener", {0, 0, 500, 400}, {500, 400}, {1280 + 959 - 251, 30 + 524 - 214}},
        {"no size: as before", {}, {1024, 768}, {1280 + 959 - 513, 30 + 524 - 398}},
        {"only a width", {0, 0, 640, 0}, {640, 768}, {1280 + 959 - 321, 30 + 524 - 398}},
        {"larger than the screen: the work area, frame included", {0, 0, 5000, 5000}, {1918, 1022}, {1280, 30}},
        {"tiny: a browser's least", {0, 0, 20, 10}, {100, 100}, {1280 + 959 - 51, 30 + 524 - 64}},
        {"where the page said", {1400, 200, 300, 200}, {300, 200}, {1400, 200}},
        {"off the right edge: moved back", {3100, 200, 300, 200}, {300, 200}, {3200 - 302, 200}},
        // A page's place on the first monitor (or none at all) does not
        // take the window off the monitor its opener is on.
        {"on another monitor: brought over", {100, 100, 300, 200}, {300, 200}, {1280, 100}},
        {"above the panel: below it", {1500, -50, 300, 200}, {300, 200}, {1500, 30}},
    };
    for (const Case& c : cases) {
        const PopupPlacement p = PlacePopup(c.requested, opener, work, frame);
        EXPECT_EQ(p.size, c.size) << c.what;
        EXPECT_EQ(p.position, c.position) << c.what;
    }
}
