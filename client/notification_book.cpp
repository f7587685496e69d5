#include "client/notification_book.h"

#include <algorithm>

NotificationBook::Entry NotificationBook::Add(const QString& site, const QString& tag, qint64 nowMs)
{
    std::deque<qint64>& shown = m_shownAt[site];
    while (!shown.empty() && nowMs - shown.front() >= 1000)
        shown.pop_front();
    if (shown.size() >= size_t(kNotificationsPerSecond))
        return {};
    shown.push_back(nowMs);

    Entry entry;
    entry.key = m_nextKey++;
    if (!tag.isEmpty()) {
        const auto same = std::find_if(m_open.begin(), m_open.end(),
                                       [&](const Open& o) { return o.site == site && o.tag == tag; });
        if (same != m_open.end()) {
            entry.replaces = same->key;
            m_open.erase(same);
        }
    }
    while (m_open.size() >= kMostOpenNotifications) {
        entry.closes.push_back(m_open.front().key);
        m_open.erase(m_open.begin());
    }
    m_open.push_back({entry.key, site, tag});
    // Sites that showed nothing for a second are forgotten.
    for (auto it = m_shownAt.begin(); it != m_shownAt.end();) {
        if (!it->second.empty() && nowMs - it->second.back() >= 1000)
            it = m_shownAt.erase(it);
        else
            ++it;
    }
    return entry;
}

void NotificationBook::Remove(quint64 key)
{
    m_open.erase(std::remove_if(m_open.begin(), m_open.end(), [key](const Open& o) { return o.key == key; }),
                 m_open.end());
}
