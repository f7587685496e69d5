#include "system/outside_programs.h"

#include <QUrl>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::once_flag g_remembered;
QByteArrayList g_startEnvironment;

}  // namespace

void RememberStartEnvironment()
{
    std::call_once(g_remembered, [] {
        for (char** entry = environ; entry && *entry; ++entry)
            g_startEnvironment << QByteArray(*entry);
    });
}

bool OpenOutside(const QString& url)
{
    RememberStartEnvironment();  // a no-op but when nothing remembered it
    // Only a well-formed address, and never one the opener could take for
    // an option of its own.
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty())
        return false;
    const QByteArray argument = address.toEncoded();
    const QByteArrayList environment = OutsideEnvironment(g_startEnvironment);
    std::vector<char*> envp;
    for (const QByteArray& entry : environment)
        envp.push_back(const_cast<char*>(entry.constData()));
    envp.push_back(nullptr);
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(argument.constData()), nullptr};

    // A session of its own, and every descriptor of the client's closed in
    // the child before the program runs (standard input, output and error
    // are the client's own: the desktop's).
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program, &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return false;
    // The opener ends once it has handed the address on; it is waited for
    // so that it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
