#include "browser/client/notification_permissions.h"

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

NotificationPermissions::NotificationPermissions(QString path, std::function<bool(const QString&)> ask)
    : m_path(std::move(path)), m_ask(std::move(ask))
{
}

bool NotificationPermissions::Allowed(const QString& origin)
{
    const QString key = NotificationSiteKey(origin);
    if (key.isEmpty())
        return false;
    if (const auto it = m_answers.find(key); it != m_answers.end())
        return it->second;
    if (!m_path.isEmpty()) {
        const QString kept = ReadProfileString(m_path, kSection, key, QString());
        if (kept == QLatin1String("1") || kept == QLatin1String("0"))
            return m_answers[key] = kept == QLatin1String("1");
    }
    const QString host = key.left(key.lastIndexOf(QLatin1Char(':')));
    const bool yes = m_ask(QStringLiteral("是否允许 %1 在桌面上显示通知？").arg(host));
    m_answers[key] = yes;
    if (!m_path.isEmpty())
        WriteProfileString(m_path, kSection, key, yes ? QStringLiteral("1") : QStringLiteral("0"));
    return yes;
}
