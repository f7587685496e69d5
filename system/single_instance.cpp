#include "system/single_instance.h"

#include "system/profile_lock.h"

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
const QByteArray kActivationToken = QByteArrayLiteral("activation-token");
const QByteArray kStartupId = QByteArrayLiteral("startup-id");
// The launchers' tokens are a few dozen characters; a request is a few lines.
constexpr qsizetype kMaxTokenBytes = 255;
constexpr qsizetype kMaxRequestBytes = 1024;

// What a launcher makes: printable ASCII without spaces. Anything else is
// not handed to the display server.
QByteArray ValidToken(const QByteArray& token)
{
    if (token.size() > kMaxTokenBytes)
        return QByteArray();
    for (const char c : token) {
        if (c < 0x21 || c > 0x7e)
            return QByteArray();
    }
    return token;
}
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

QByteArray SingleInstance::ShowRequestBytes(const LaunchTokens& tokens)
{
    return kShow + kActivationToken + ' ' + ValidToken(tokens.activationToken) + '\n' + kStartupId + ' ' +
           ValidToken(tokens.startupId) + '\n';
}

ShowRequest SingleInstance::ReadShowRequest(const QByteArray& received)
{
    ShowRequest request;
    if (!received.startsWith(kShow)) {
        if (received.size() >= kShow.size() || !kShow.startsWith(received))
            request.state = ShowRequest::State::Invalid;
        return request;
    }
    const QList<QByteArray> lines = received.mid(kShow.size()).split('\n');
    // Two lines after the first, each ended by its newline.
    if (lines.size() < 3) {
        if (received.size() > kMaxRequestBytes)
            request.state = ShowRequest::State::Invalid;
        return request;
    }
    if (lines.size() > 3 || !lines[2].isEmpty() || received.size() > kMaxRequestBytes) {
        request.state = ShowRequest::State::Invalid;
        return request;
    }
    for (int i = 0; i < 2; ++i) {
        const qsizetype space = lines[i].indexOf(' ');
        const QByteArray key = lines[i].left(space);
        const QByteArray value = space < 0 ? QByteArray() : ValidToken(lines[i].mid(space + 1));
        if (key == kActivationToken)
            request.tokens.activationToken = value;
        else if (key == kStartupId)
            request.tokens.startupId = value;
    }
    request.state = ShowRequest::State::Complete;
    return request;
}

SingleInstance::Start SingleInstance::HandOver(ProfileLock& lock, int answerMs, int endingMs,
                                               const LaunchTokens& tokens)
{
    const QDeadlineTimer answerBy(answerMs);
    const QDeadlineTimer endBy(answerMs + endingMs);
    for (;;) {
        if (lock.TryTake())
            return Start::Run;
        if (!answerBy.hasExpired()) {
            // The holder writes its note as it starts; until then there is none.
            const QString path = lock.ReadNote();
            if (!path.isEmpty() && AskRunningToShow(path, int(answerBy.remainingTime()), tokens))
                return Start::Shown;
        } else if (endBy.hasExpired()) {
            return Start::NoAnswer;
        }
        QThread::msleep(kPollMs);
    }
}

bool SingleInstance::AskRunningToShow(const QString& path, int timeoutMs, const LaunchTokens& tokens)
{
    if (path.isEmpty())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(ShowRequestBytes(tokens));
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
                QByteArray& received = m_received[caller];
                received += caller->read(kMaxRequestBytes + 1 - received.size());
                const ShowRequest request = ReadShowRequest(received);
                if (request.state == ShowRequest::State::Incomplete)
                    return;
                m_received.remove(caller);
                if (request.state == ShowRequest::State::Complete) {
                    emit showRequested(request.tokens);
                    caller->write(kShown);
                    caller->flush();
                }
                caller->disconnectFromServer();
            });
            connect(caller, &QObject::destroyed, this, [this, caller] { m_received.remove(caller); });
        }
    });
    return true;
}
