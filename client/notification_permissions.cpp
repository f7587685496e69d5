#include "client/notification_permissions.h"

#include "base/profile_file.h"

#include <QUrl>

namespace {
const QString kSection = QStringLiteral("Notifications");
}

QString NotificationSiteKey(const QString& origin)
{
    const QUrl url(origin, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    // A host QUrl accepted has no '=', ';', '[' or line break that could
    // change the file's lines.
    return url.host().toLower() + QLatin1Char(':') + QString::number(port);
}

NotificationPermissions::NotificationPermissions(QString path) : m_path(std::move(path)) {}

std::optional<bool> NotificationPermissions::Kept(const QString& key)
{
    if (const auto it = m_answers.find(key); it != m_answers.end())
        return it->second;
    if (!m_path.isEmpty()) {
        const QString kept = ReadProfileString(m_path, kSection, key, QString());
        if (kept == QLatin1String("1") || kept == QLatin1String("0"))
            return m_answers[key] = kept == QLatin1String("1");
    }
    return std::nullopt;
}

void NotificationPermissions::Ask(const QString& origin, const AskUser& ask, std::function<void(bool)> answer)
{
    const QString key = NotificationSiteKey(origin);
    if (key.isEmpty()) {
        answer(false);
        return;
    }
    if (const std::optional<bool> kept = Kept(key)) {
        answer(*kept);
        return;
    }
    // One question at a time: a page whose frames ask for many sites at once
    // would stack a box for each. Another site asking meanwhile gets a no for
    // now, kept nowhere, and is asked again when it asks again.
    if (!m_waiting.empty() && m_waiting.find(key) == m_waiting.end()) {
        answer(false);
        return;
    }
    std::vector<std::function<void(bool)>>& waiting = m_waiting[key];
    waiting.push_back(std::move(answer));
    if (waiting.size() > 1)
        return;  // the site's question is up already
    const QString host = key.left(key.lastIndexOf(QLatin1Char(':')));
    ask(QStringLiteral("是否允许 %1 在桌面上显示通知？").arg(host),
          [this, key](std::optional<bool> yes) { Answered(key, yes); });
}

void NotificationPermissions::Answered(const QString& key, std::optional<bool> yes)
{
    const auto it = m_waiting.find(key);
    if (it == m_waiting.end())
        return;  // answered twice
    // Taken out first: an answer may start another question.
    const std::vector<std::function<void(bool)>> waiting = std::move(it->second);
    m_waiting.erase(it);
    if (yes) {
        m_answers[key] = *yes;
        if (!m_path.isEmpty())
            WriteProfileString(m_path, kSection, key, *yes ? QStringLiteral("1") : QStringLiteral("0"));
    }
    for (const auto& answer : waiting)
        answer(yes.value_or(false));
}
