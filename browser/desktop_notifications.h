#pragma once
#include <QObject>
#include <QWebEngineNotification>
#include <map>
#include <memory>

// Shows the pages' notifications through the desktop's notification service
// on the session bus. Without a service, or without a bus, a notification is
// simply not shown.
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
    // The service's id of each notification it shows.
    std::map<uint, std::unique_ptr<QWebEngineNotification>> m_shown;
};
