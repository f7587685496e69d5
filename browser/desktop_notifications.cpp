#include "browser/desktop_notifications.h"

#include "client/notification_permissions.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// The page's icon as the notification service's "image-data" hint: width, height,
// row stride, alpha, bits per sample, channels, RGBA bytes.
struct ImageData {
    QImage image;
};

QDBusArgument& operator<<(QDBusArgument& arg, const ImageData& data)
{
    const QImage image = data.image.convertToFormat(QImage::Format_RGBA8888);
    arg.beginStructure();
    arg << image.width() << image.height() << int(image.bytesPerLine()) << true << 8 << 4
        << QByteArray(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes()));
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, ImageData&)
{
    return arg;  // never read back
}

}  // namespace

Q_DECLARE_METATYPE(ImageData)

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent)
{
    qDBusRegisterMetaType<ImageData>();
    m_clock.start();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Only the service that owns the name is listened to.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::Present(std::unique_ptr<QWebEngineNotification> notification)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !notification)
        return;
    const NotificationBook::Entry entry =
        m_book.Add(NotificationSiteKey(notification->origin().toString()), notification->tag(), m_clock.elapsed());
    if (!entry.key) {
        // Over the site's limit: dropped, and closed, so that neither the
        // page nor the engine keeps it as one still on the desktop.
        notification->close();
        return;
    }
    uint replacesId = 0;
    if (const auto it = m_items.find(entry.replaces); entry.replaces && it != m_items.end()) {
        // The same tag: shown in the earlier one's place on the desktop.
        replacesId = it->second.serviceId;
        it->second.page.release()->deleteLater();
        m_items.erase(it);
    }
    for (const quint64 key : entry.closes)
        Drop(key, true, true);

    QVariantMap hints;
    // Bounded: a page's icon goes over the bus as raw pixels.
    const QImage icon = notification->icon();
    if (!icon.isNull())
        hints.insert(QStringLiteral("image-data"),
                     QVariant::fromValue(ImageData{icon.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation)}));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QStringLiteral("Vantor") << replacesId << QStringLiteral("vantor") << notification->title().left(256)
         << notification->message().left(4096) << QStringList{QStringLiteral("default"), QStringLiteral("打开")}
         << hints << int(-1);
    // The page may close its notification at any time.
    const quint64 key = entry.key;
    connect(notification.get(), &QWebEngineNotification::closed, this, [this, key] { Drop(key, true, false); });
    m_items[key].page = std::move(notification);
    // Asynchronous: a slow or missing service never holds up the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        const auto it = m_items.find(key);
        if (reply.isError()) {
            if (it != m_items.end())
                Drop(key, false, false);
            return;
        }
        if (it == m_items.end()) {
            // Gone before the desktop showed it (replaced, closed, made room).
            QDBusConnection::sessionBus().asyncCall(
                QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"))
                << reply.value());
            return;
        }
        it->second.serviceId = reply.value();
        it->second.page->show();
    });
}

quint64 DesktopNotifications::KeyOf(uint serviceId) const
{
    for (const auto& [key, item] : m_items) {
        if (serviceId && item.serviceId == serviceId)
            return key;
    }
    return 0;
}

void DesktopNotifications::Drop(quint64 key, bool closeOnDesktop, bool tellPage)
{
    m_book.Remove(key);
    const auto it = m_items.find(key);
    if (it == m_items.end())
        return;
    // Taken out first: telling the page may have it answer at once. Never
    // deleted inside its own signal.
    Item item = std::move(it->second);
    m_items.erase(it);
    if (closeOnDesktop && item.serviceId)
        QDBusConnection::sessionBus().asyncCall(
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"))
            << item.serviceId);
    QWebEngineNotification* page = item.page.release();
    if (tellPage)
        page->close();
    page->deleteLater();
}

void DesktopNotifications::onActionInvoked(uint id, const QString& action)
{
    const auto it = m_items.find(KeyOf(id));
    if (it == m_items.end() || action != QLatin1String("default"))
        return;
    it->second.page->click();
    emit clicked();
}

void DesktopNotifications::onNotificationClosed(uint id, uint)
{
    if (const quint64 key = KeyOf(id))
        Drop(key, false, true);
}
