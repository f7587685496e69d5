#include "app/system/single_instance.h"

#include "app/system/profile_lock.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

namespace {
const QByteArray kShow = QByteArrayLiteral("show\n");
const QByteArray kShown = QByteArrayLiteral("shown\n");
// A caller that says nothing useful in this time is dropped.
constexpr int kCallerTimeoutMs = 2000;
// How often a later start looks again for the holder's note, or its end.
constexpr int kPollMs = 50;
}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

QString SingleInstance::SocketPathFor(const QString& runtimeFolder, const QString& profileFolder)
{
    if (profileFolder.isEmpty())
        return QString();
    if (!runtimeFolder.isEmpty()) {
        // Short and fixed in length, whatever the profile's path: a socket's
        // path has a small limit. The real path: one profile, one name.
        const QString real = QFileInfo(profileFolder).canonicalFilePath();
        const QByteArray hash = QCryptographicHash::hash((real.isEmpty() ? profileFolder : real).toUtf8(),
                                                         QCryptographicHash::Sha256).toHex();
        return runtimeFolder + QStringLiteral("/instance-") + QString::fromLatin1(hash.left(16));
    }
    const QString inProfile = profileFolder + QStringLiteral("/instance");
    return inProfile.toUtf8().size() <= kMaxSocketPathBytes ? inProfile : QString();
}

SingleInstance::Start SingleInstance::HandOver(ProfileLock& lock, int answerMs, int endingMs)
{
    const QDeadlineTimer answerBy(answerMs);
    const QDeadlineTimer endBy(answerMs + endingMs);
    for (;;) {
        if (lock.TryTake())
            return Start::Run;
        if (!answerBy.hasExpired()) {
            // The holder writes its note as it starts; until then there is none.
            const QString path = lock.ReadNote();
            if (!path.isEmpty() && AskRunningToShow(path, int(answerBy.remainingTime())))
                return Start::Shown;
        } else if (endBy.hasExpired()) {
            return Start::NoAnswer;
        }
        QThread::msleep(kPollMs);
    }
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

bool SingleInstance::Listen(const QString& path, ProfileLock& lock)
{
    if (path.isEmpty() || lock.Status() != ProfileLock::State::Held)
        return false;
    m_server = new QLocalServer(this);
    // Only this user may call, also where the folder's own protection fails.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!m_server->listen(path) || !lock.WriteNote(path))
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
