#include "system/single_instance.h"
#include "system/profile_lock.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// A process of its own that holds `folder`'s lock until told to end: the
// kernel's locks are per process, so the test cannot play both sides alone.
struct OtherClient {
    pid_t pid = -1;
    int stop[2] = {-1, -1};
    explicit OtherClient(const QString& folder, const QString& socketPath = QString())
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(stop) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(stop[1]);
            close(ready[0]);
            ProfileLock lock(folder);
            if (!socketPath.isEmpty()) {
                // A socket of this user's, as a holder's would be.
                const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.toLocal8Bit().constData());
                if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
                    _exit(3);
                lock.WriteNote(socketPath);
            }
            const char held = lock.Status() == ProfileLock::State::Held ? 'y' : 'n';
            [[maybe_unused]] ssize_t n = write(ready[1], &held, 1);
            char c;
            n = read(stop[0], &c, 1);
            _exit(0);
        }
        close(ready[1]);
        close(stop[0]);
        char held = 0;
        if (read(ready[0], &held, 1) != 1 || held != 'y')
            pid = -1;
        close(ready[0]);
    }
    void End()
    {
        if (pid <= 0)
            return;
        close(stop[1]);
        int status;
        waitpid(pid, &status, 0);
        pid = -1;
    }
    ~OtherClient() { End(); }
};
}  // namespace

TEST(ProfileLock, OneHolderPerProfileUntilItEndsHoweverItEnds)
{
    QTemporaryDir dir;
    const QString profile = dir.filePath("data/MyCache");

    // The first client makes the folder, holds the lock and writes its note.
    OtherClient first(profile, dir.filePath("sock"));
    ASSERT_GT(first.pid, 0);
    EXPECT_EQ(QFileInfo(profile).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // A later start sees it held and reads where to ask.
    ProfileLock later(profile);
    EXPECT_EQ(later.Status(), ProfileLock::State::HeldByAnother);
    EXPECT_FALSE(later.TryTake());
    EXPECT_EQ(later.ReadNote(), dir.filePath("sock"));
    EXPECT_FALSE(later.WriteNote(dir.filePath("mine")));

    // The holder ends: the lock is free without anyone cleaning up.
    first.End();
    EXPECT_TRUE(later.TryTake());
    EXPECT_EQ(later.Status(), ProfileLock::State::Held);
    EXPECT_TRUE(later.WriteNote(dir.filePath("mine")));
    // The note names a socket of this user's, and "mine" is none.
    EXPECT_EQ(later.ReadNote(), QString());
}

TEST(ProfileLock, NoLockFromAnOddFileOrNoFolder)
{
    QTemporaryDir dir;
    EXPECT_EQ(ProfileLock(QString()).Status(), ProfileLock::State::Unavailable);
    const QString linked = dir.filePath("linked");
    QDir().mkpath(linked);
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), linked + "/" + kProfileLockFile));
    EXPECT_EQ(ProfileLock(linked).Status(), ProfileLock::State::Unavailable);
    EXPECT_FALSE(QFile::exists(dir.filePath("elsewhere")));
    const QString folder = dir.filePath("folder");
    QDir().mkpath(folder + "/" + kProfileLockFile);
    EXPECT_EQ(ProfileLock(folder).Status(), ProfileLock::State::Unavailable);
}

TEST(ProfileLock, AFolderReachedAnotherWayHasTheSameFallbackLock)
{
    QTemporaryDir dir;
    const QString real = dir.filePath("MyCache");
    QDir().mkpath(real);
    ASSERT_TRUE(QFile::link(real, dir.filePath("linked")));
    const QString name = FallbackLockName(real);
    EXPECT_TRUE(name.startsWith("profile-") && name.endsWith(".lock") && !name.contains('/')) << name.toStdString();
    EXPECT_EQ(FallbackLockName(dir.filePath("linked")), name);
    EXPECT_EQ(FallbackLockName(dir.filePath("./MyCache/")), name);
    EXPECT_NE(FallbackLockName(dir.filePath("other")), name);
}

TEST(ProfileLock, ANoteIsOneLineNamingAnAbsoluteShortPath)
{
    struct Case {
        QByteArray note;
        const char* path;
    } cases[] = {
        {"/run/user/1000/vantor/instance-0123\n", "/run/user/1000/vantor/instance-0123"},
        {"/run/user/1000/vantor/instance-0123\nmore", "/run/user/1000/vantor/instance-0123"},
        {"/run/user/1000/vantor/instance-0123", ""},  // still being written
        {"", ""},
        {"\n", ""},
        {"relative/instance\n", ""},
        {"/run/user/1000/../../etc/x\n", ""},
        {"/tmp/a\r\n", ""},
        {QByteArray("/tmp/a\0b\n", 9), ""},
        {"/" + QByteArray(107, 'a') + "\n", ""},
        {"/" + QByteArray(106, 'a') + "\n", nullptr},
        {"/tmp/\xff\xfe\n", ""},
    };
    for (const Case& c : cases) {
        const QString expected = c.path ? QString::fromUtf8(c.path) : QString::fromUtf8(c.note.chopped(1));
        EXPECT_EQ(SocketPathFromNote(c.note), expected) << c.note.toStdString();
    }
}

TEST(SingleInstance, ALaterStartNeverRunsBesideALiveHolder)
{
    QTemporaryDir dir;
    const QString profile = dir.filePath("MyCache");
    {
        // A holder that never answers (stopped, or hung): told, not run.
        OtherClient hung(profile, dir.filePath("hung.sock"));
        ASSERT_GT(hung.pid, 0);
        ProfileLock lock(profile);
        EXPECT_EQ(SingleInstance::HandOver(lock, 200, 200), SingleInstance::Start::NoAnswer);
        EXPECT_EQ(lock.Status(), ProfileLock::State::HeldByAnother);
    }
    // A holder that has ended: the later start runs.
    ProfileLock lock(profile);
    EXPECT_EQ(SingleInstance::HandOver(lock, 200, 200), SingleInstance::Start::Run);
    EXPECT_EQ(lock.Status(), ProfileLock::State::Held);
}

TEST(SingleInstance, TheSocketIsNamedForTheRealProfileFolder)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("home/MyCache"));
    ASSERT_TRUE(QFile::link(dir.filePath("home"), dir.filePath("link")));
    const QString viaHome = SingleInstance::SocketPathFor("/run/user/1000/vantor", dir.filePath("home/MyCache"));
    EXPECT_TRUE(viaHome.startsWith("/run/user/1000/vantor/instance-"));
    EXPECT_EQ(SingleInstance::SocketPathFor("/run/user/1000/vantor", dir.filePath("link/MyCache")), viaHome);
    // No private runtime folder: the private profile folder itself, if the path fits.
    EXPECT_EQ(SingleInstance::SocketPathFor("", "/home/u/.local/share/MyCache"), "/home/u/.local/share/MyCache/instance");
    EXPECT_EQ(SingleInstance::SocketPathFor("", "/" + QString(120, 'a')), QString());
    EXPECT_EQ(SingleInstance::SocketPathFor("/run/user/1000/vantor", ""), QString());
}

TEST(SingleInstance, ALaterStartHandsOnOnlyTokensADesktopCouldHaveMade)
{
    const LaunchTokens gnome{"gnome-shell/Vantor/2161-4-desk_TIME2081537", "desk-2161-4_TIME2081537"};
    const QByteArray sent = SingleInstance::ShowRequestBytes(gnome);
    EXPECT_TRUE(sent.startsWith("show\n"));  // what every earlier client answers to
    using S = ShowRequest::State;
    struct Case {
        QByteArray received;
        S state;
        LaunchTokens tokens;
    } cases[] = {
        {sent, S::Complete, gnome},
        {SingleInstance::ShowRequestBytes({}), S::Complete, {}},
        {sent.left(3), S::Incomplete, {}},
        {sent.left(sent.size() - 1), S::Incomplete, {}},
        {"show\nactivation-token a b\nstartup-id x\n", S::Complete, {"", "x"}},
        {"show\nactivation-token \x01\nstartup-id " + QByteArray(256, 'x') + "\n", S::Complete, {}},
        {"show\nstartup-id y\nactivation-token x\n", S::Complete, {"x", "y"}},
        {"show\nsomething else\nstartup-id y\n", S::Complete, {"", "y"}},
        {"shoe\n", S::Invalid, {}},
        {"hello", S::Invalid, {}},
        {"show\na\nb\nc\n", S::Invalid, {}},
        {"show\n" + QByteArray(2000, 'a'), S::Invalid, {}},
    };
    for (const Case& c : cases) {
        const ShowRequest read = SingleInstance::ReadShowRequest(c.received);
        EXPECT_EQ(read.state, c.state) << c.received.left(60).toStdString();
        EXPECT_EQ(read.tokens, c.tokens) << c.received.left(60).toStdString();
    }
}
