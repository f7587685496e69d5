#include "client/network_watcher.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool SetLoopbackUp()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    snprintf(request.ifr_name, IFNAMSIZ, "lo");
    bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags = short(request.ifr_flags | IFF_UP);
        ok = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    close(fd);
    return ok;
}

// In a child with a network of its own: 0 when the watcher told of an
// interface coming up, 77 when the system gives no private network, anything
// else a failure.
int WatchInAPrivateNetwork()
{
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0 && unshare(CLONE_NEWNET) != 0)
        return 77;
    static int argc = 1;
    static char name[] = "network_watcher_test";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    NetworkWatcher watcher;
    if (!watcher.IsWatching())
        return 3;
    int told = 0;
    QObject::connect(&watcher, &NetworkWatcher::changed, &app, [&] {
        ++told;
        app.quit();
    });
    // A new network's loopback starts down: bring it up.
    QTimer::singleShot(0, &app, [] {
        if (!SetLoopbackUp())
            QCoreApplication::exit(4);
    });
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(5); });
    const int code = app.exec();
    return code != 0 ? code : told > 0 ? 0 : 6;
}

}  // namespace

TEST(NetworkWatcher, TellsWhenAnInterfaceComesUpInARealNetwork)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(WatchInAPrivateNetwork());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no private network namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
