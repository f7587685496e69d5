#pragma once
#include "client/notification_book.h"

#include <QElapsedTimer>
#include <QObject>
#include <QWebEngineNotification>
#include <map>
#include <memory>

// Shows the pages' notifications through the desktop's notification service
// on the session bus, as many as the book lets through. Without a service, or
// without a bus, a notification is simply not shown.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifications(QObject* parent = nullptr);
    ~DesktopNotifications() override;

    void Present(std::unique_ptr<QWebEngineNotification> notification);

signals:
    // The user clicked a notification: the program comes to the front.
    void clicked();

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Item {
        std::unique_ptr<QWebEngineNotification> page;
        uint serviceId = 0;  // 0 until the service has answered
    };
    // The notification goes: its page object is let go, and unless the
    // desktop closed it itself, the desktop closes it too.
    void Drop(quint64 key, bool closeOnDesktop, bool tellPage);
    quint64 KeyOf(uint serviceId) const;

    NotificationBook m_book;
    std::map<quint64, Item> m_items;  // by the book's key
    QElapsedTimer m_clock;
};
