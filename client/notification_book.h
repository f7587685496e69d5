#pragma once
#include <QString>
#include <QtGlobal>
#include <deque>
#include <map>
#include <vector>

// At most this many notifications of one site reach the desktop in a second;
// the rest are dropped.
inline constexpr int kNotificationsPerSecond = 3;
// At most this many stay open on the desktop; a new one closes the oldest.
inline constexpr size_t kMostOpenNotifications = 10;

// Which of the pages' notifications reach the desktop: a notification with a
// tag takes the place of its site's open one with that tag, a site shows at
// most kNotificationsPerSecond, and at most kMostOpenNotifications stay open.
class NotificationBook {
public:
    struct Entry {
        quint64 key = 0;              // the new notification's, 0 when it is dropped
        quint64 replaces = 0;         // the open one it takes the place of, if any
        std::vector<quint64> closes;  // open ones it makes room by closing
    };
    // A site's notification (empty tag for none) at `nowMs` of a monotonic clock.
    Entry Add(const QString& site, const QString& tag, qint64 nowMs);
    // The notification is gone: closed on the desktop, by its page, or replaced.
    void Remove(quint64 key);
    size_t OpenCount() const { return m_open.size(); }

private:
    struct Open {
        quint64 key;
        QString site;
        QString tag;
    };
    std::vector<Open> m_open;                        // oldest first
    std::map<QString, std::deque<qint64>> m_shownAt;  // per site, within the last second
    quint64 m_nextKey = 1;
};
