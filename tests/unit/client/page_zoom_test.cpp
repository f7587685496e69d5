#include "client/page_zoom.h"
#include "base/profile_file.h"

#include <QTemporaryDir>
#include <cmath>
#include <tuple>
#include <gtest/gtest.h>

TEST(PageZoom, ChromiumsStepsOneLevelPerHostKeptAcrossRuns)
{
    const std::vector<std::tuple<double, int, double>> steps{
        {1.0, 1, 1.1}, {1.1, 1, 1.25}, {1.0, -1, 0.9}, {0.9, -1, 0.8},
        {1.0, 0, 1.0}, {3.0, 0, 1.0},              // Ctrl+0
        {5.0, 1, 5.0}, {0.25, -1, 0.25},          // the ends hold
        {1.2, 1, 1.5}, {1.2, -1, 1.1},            // between steps: from the nearer one
        {std::nan(""), 1, 1.0}, {1e300, 1, 5.0},
    };
    for (const auto& [factor, step, expected] : steps)
        EXPECT_DOUBLE_EQ(NextZoomFactor(factor, step), expected) << factor << " " << step;

    // What the renderer shows against the level: ask again until it shows it.
    struct Check {
        double page, screen, factor;
        int tries;
        std::optional<int> again;
    };
    const Check checks[] = {
        {1.1000000238, 1.0, 1.1, 0, std::nullopt},  // shown (a renderer's float)
        {2.2, 2.0, 1.1, 0, std::nullopt},           // on a screen at 200 %
        {1.0, 1.0, 1.1, 0, 100},                    // recorded, never sent
        {1.0, 1.0, 1.1, 1, 200},
        {1.0, 1.0, 1.1, 5, 3200},
        {1.0, 1.0, 1.1, 6, std::nullopt},           // the tries are used up
        {1.1, 1.0, 1.0, 0, 100},                    // a level the page should no longer show
        {1.0, 1.0, 0.9, 0, 100},
        {std::nan(""), 1.0, 1.1, 0, std::nullopt},  // no number: nothing to go by
        {1.0, 0.0, 1.1, 0, std::nullopt},
    };
    for (const Check& c : checks)
        EXPECT_EQ(NextZoomCheckMs(c.page, c.screen, c.factor, c.tries), c.again) << c.page << " " << c.factor;

    const std::vector<std::pair<QString, QString>> keys{
        {"http://WWW.Vantor-Freight.example:8080/a?b", "www.vantor-freight.example"},
        {"https://a.example/", "a.example"},
        {"data:text/html,x", ""},
        {"file:///etc/passwd", ""},
        {"", ""},
    };
    for (const auto& [url, key] : keys)
        EXPECT_EQ(ZoomHostKey(url), key) << url.toStdString();

    QTemporaryDir dir;
    const QString path = dir.filePath("zoom.ini");
    {
        PageZoomLevels levels(path);
        EXPECT_DOUBLE_EQ(levels.For("a.example"), 1.0);
        levels.Set("a.example", 1.25);
        levels.Set("b.example", 1.23);  // kept as the nearest step
        levels.Set("", 2.0);
    }
    PageZoomLevels later(path);
    EXPECT_DOUBLE_EQ(later.For("a.example"), 1.25);
    EXPECT_DOUBLE_EQ(later.For("b.example"), 1.25);
    EXPECT_DOUBLE_EQ(later.For(""), 1.0);
    // Values someone else wrote: only the steps count.
    for (const char* value : {"37", "0", "-100", "100000", "1e3", "abc", "150;x"}) {
        WriteProfileString(path, "Zoom", "c.example", value);
        EXPECT_DOUBLE_EQ(PageZoomLevels(path).For("c.example"), 1.0) << value;
    }
    WriteProfileString(path, "Zoom", "c.example", "300");
    EXPECT_DOUBLE_EQ(PageZoomLevels(path).For("c.example"), 3.0);
    // Without a file the levels last for the run only.
    PageZoomLevels memory{QString()};
    memory.Set("a.example", 2.0);
    EXPECT_DOUBLE_EQ(memory.For("a.example"), 2.0);
}
