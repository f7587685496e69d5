#pragma once
#include <QObject>
#include <QString>

class QLocalServer;

// One running client per user and profile: two engines on one profile folder
// can lose each other's site data. A later start asks the running client to
// show its window and ends; a client that does not answer in time (hung or
// dying) is taken over.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);

    // The socket for a profile folder in the user's private runtime folder;
    // empty when either is unknown (a profile in memory conflicts with none).
    static QString SocketPathFor(const QString& runtimeFolder, const QString& profileFolder);

    // Asks the client listening at `path` to show itself: true when it said it
    // did within `timeoutMs`.
    static bool AskRunningToShow(const QString& path, int timeoutMs);

    // Listens at `path` from now on, replacing a socket nobody answers on.
    bool Listen(const QString& path);

signals:
    void showRequested();

private:
    QLocalServer* m_server = nullptr;
};
