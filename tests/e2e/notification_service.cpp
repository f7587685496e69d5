// A stand-in for the desktop's notification service, for the end-to-end
// tests: it owns org.freedesktop.Notifications on the session bus given in
// the environment, writes each notification it is asked to show as a JSON
// line to the log file, and clicks every notification it showed once a file
// named like the log plus ".click" appears (which it then removes). It stops
// by itself after --lifetime seconds.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QJsonDocument>
#include <QDateTime>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
}

class Service : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit Service(QString log) : m_log(std::move(log))
    {
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this] {
            if (!QFile::remove(m_log + QStringLiteral(".click")))
                return;
            for (uint id : m_shown) {
                QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
                signal << id << QStringLiteral("default");
                QDBusConnection::sessionBus().send(signal);
            }
        });
        poll->start(100);
    }

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int)
    {
        // A notification that replaces a shown one keeps its id.
        const uint id = replaces && m_shown.contains(replaces) ? replaces : ++m_last;
        QJsonObject entry{{"id", int(id)},           {"replaces", int(replaces)},           {"app", app},     {"icon", icon},
                          {"summary", summary},      {"body", body},   {"actions", QJsonValue::fromVariant(actions)},
                          {"image", hints.contains("image-data")},
                          {"t", QDateTime::currentMSecsSinceEpoch()}};
        QFile f(m_log);
        if (f.open(QIODevice::Append))
            f.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + "\n");
        if (!m_shown.contains(id))
            m_shown << id;
        return id;
    }
    void CloseNotification(uint id)
    {
        m_shown.removeAll(id);
        QFile f(m_log);
        if (f.open(QIODevice::Append))
            f.write(QJsonDocument(QJsonObject{{"closed", int(id)}}).toJson(QJsonDocument::Compact) + "\n");
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("stand-in");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("stand-in notifications");
    }

private:
    QString m_log;
    QList<uint> m_shown;
    uint m_last = 0;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString log = args.value(args.indexOf(QStringLiteral("--log")) + 1);
    const int lifetime = args.contains(QStringLiteral("--lifetime"))
                             ? args.value(args.indexOf(QStringLiteral("--lifetime")) + 1).toInt()
                             : 600;
    Service service(log);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(kPath, &service, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "cannot own the notification service's name\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QTimer::singleShot(lifetime * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}

#include "notification_service.moc"
