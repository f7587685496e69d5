#include "client/notification_book.h"

#include <gtest/gtest.h>

TEST(NotificationBook, ATagReplacesASiteShowsAFewASecondAndFewStayOpen)
{
    // site, tag, ms since the last: shown?, replaces (index of the earlier one, -1 for none)
    struct Step {
        const char* site;
        const char* tag;
        qint64 afterMs;
        bool shown;
        int replaces;
    };
    const std::vector<Step> steps{
        {"a:80", "t", 0, true, -1},
        {"a:80", "t", 10, true, 0},     // same tag and site: in its place
        {"b:80", "t", 10, true, -1},    // another site's tag is its own
        {"a:80", "", 10, true, -1},     // third of a:80 in this second
        {"a:80", "t", 10, false, -1},   // fourth: dropped, over the limit
        {"b:80", "u", 10, true, -1},
        {"a:80", "t", 1000, true, 1},   // a second later: shown again, in the tag's place
        {"a:80", "", 0, true, -1},
    };
    NotificationBook book;
    std::vector<quint64> keys;
    qint64 now = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        now += steps[i].afterMs;
        const NotificationBook::Entry e = book.Add(steps[i].site, steps[i].tag, now);
        keys.push_back(e.key);
        EXPECT_EQ(e.key != 0, steps[i].shown) << i;
        EXPECT_EQ(e.replaces, steps[i].replaces < 0 ? 0 : keys[size_t(steps[i].replaces)]) << i;
        EXPECT_TRUE(e.closes.empty()) << i;
    }
    EXPECT_EQ(book.OpenCount(), 5u);

    // Never more than kMostOpenNotifications open: the oldest make room.
    std::vector<quint64> closed;
    quint64 last = 0;
    for (int i = 0; i < 12; ++i) {
        now += 1000;
        const NotificationBook::Entry e = book.Add("c:80", "", now);
        closed.insert(closed.end(), e.closes.begin(), e.closes.end());
        last = e.key;
    }
    EXPECT_EQ(book.OpenCount(), kMostOpenNotifications);
    EXPECT_EQ(closed.size(), 7u);
    EXPECT_EQ(closed.front(), keys[2]);  // b's first, the oldest still open
    // One closed on the desktop frees its place.
    book.Remove(last);
    EXPECT_EQ(book.OpenCount(), kMostOpenNotifications - 1);

    // 2000 with one tag in a second: three reach the desktop, one stays open.
    NotificationBook flood;
    int shown = 0;
    for (int i = 0; i < 2000; ++i)
        shown += flood.Add("d:80", "same", i / 2).key != 0;
    EXPECT_EQ(shown, kNotificationsPerSecond);
    EXPECT_EQ(flood.OpenCount(), 1u);
}
