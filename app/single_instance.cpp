#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {
const QByteArray kShow = QByteArrayLiteral("show\n");
const QByteArray kShown = QByteArrayLiteral("shown\n");
// A caller that says nothing useful in this time is dropped.
constexpr int kCallerTimeoutMs = 2000;
}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

QString SingleInstance::SocketPathFor(const QString& runtimeFolder, const QString& profileFolder)
{
    if (runtimeFolder.isEmpty() || profileFolder.isEmpty())
        return QString();
    // Short and fixed in length, whatever the profile's path: a socket's path
    // has a small limit.
    const QByteArray hash = QCryptographicHash::hash(profileFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return runtimeFolder + QStringLiteral("/instance-") + QString::fromLatin1(hash.left(16));
}

bool SingleInstance::AskRunningToShow(const QString& path, int timeoutMs)
{
    if (path.isEmpty())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(kShow);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    QByteArray answer;
    while (answer.size() < kShown.size() && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        answer += socket.read(kShown.size() - answer.size());
    }
    return answer == kShown;
}

bool SingleInstance::Listen(const QString& path)
{
    if (path.isEmpty())
        return false;
    m_server = new QLocalServer(this);
    // Only this user may call, also where the folder's own protection fails.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!m_server->listen(path))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* caller = m_server->nextPendingConnection()) {
            connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
            QTimer::singleShot(kCallerTimeoutMs, caller, [caller] { caller->abort(); caller->deleteLater(); });
            connect(caller, &QLocalSocket::readyRead, caller, [this, caller] {
                if (caller->bytesAvailable() < kShow.size())
                    return;
                if (caller->read(kShow.size()) == kShow) {
                    emit showRequested();
                    caller->write(kShown);
                    caller->flush();
                }
                caller->disconnectFromServer();
            });
        }
    });
    return true;
}
