#pragma once
#include <QObject>

class QSocketNotifier;

// Tells when the machine's network may have come back: an interface came up
// or gained an address. A page that failed for want of a network tries again
// then rather than wait out its pause.
class NetworkWatcher : public QObject {
    Q_OBJECT
public:
    explicit NetworkWatcher(QObject* parent = nullptr);
    ~NetworkWatcher() override;

    // Whether the system lets this process watch; without it, nothing is told.
    bool IsWatching() const { return m_fd >= 0; }

signals:
    void changed();

private:
    void ReadMessages();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
