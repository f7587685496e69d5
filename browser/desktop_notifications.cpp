#include "browser/desktop_notifications.h"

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
    QVariantMap hints;
    // Bounded: a page's icon goes over the bus as raw pixels.
    const QImage icon = notification->icon();
    if (!icon.isNull())
        hints.insert(QStringLiteral("image-data"),
                     QVariant::fromValue(ImageData{icon.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation)}));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QStringLiteral("Vantor") << uint(0) << QStringLiteral("vantor") << notification->title().left(256)
         << notification->message().left(4096) << QStringList{QStringLiteral("default"), QStringLiteral("打开")}
         << hints << int(-1);
    // Asynchronous: a slow or missing service never holds up the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    QWebEngineNotification* raw = notification.release();
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, raw](QDBusPendingCallWatcher* w) {
        std::unique_ptr<QWebEngineNotification> owned(raw);
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            return;
        owned->show();
        // The page may close its notification later.
        connect(owned.get(), &QWebEngineNotification::closed, this, [this, id = reply.value()] {
            const auto it = m_shown.find(id);
            if (it == m_shown.end())
                return;  // closed on the desktop already
            QDBusConnection::sessionBus().asyncCall(
                QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"))
                << id);
            // Not deleted inside its own signal.
            it->second.release()->deleteLater();
            m_shown.erase(it);
        });
        m_shown[reply.value()] = std::move(owned);
    });
}

void DesktopNotifications::onActionInvoked(uint id, const QString& action)
{
    const auto it = m_shown.find(id);
    if (it == m_shown.end() || action != QLatin1String("default"))
        return;
    it->second->click();
    emit clicked();
}

void DesktopNotifications::onNotificationClosed(uint id, uint)
{
    const auto it = m_shown.find(id);
    if (it == m_shown.end())
        return;
    // Taken out first: close() may tell the page, which may answer at once.
    std::unique_ptr<QWebEngineNotification> gone = std::move(it->second);
    m_shown.erase(it);
    gone->close();
}
