// The end of the browser process.
#include "app/vantor_app.h"
#include "browser/browser_runtime.h"

#include <QApplication>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {
// Long enough for the engine to write cookies and site data, short enough that
// closing the window always feels immediate.
constexpr std::chrono::milliseconds kExitWatchdog{1500};
}  // namespace

void CVantorApp::ArmExitWatchdog()
{
    static std::atomic<bool> armed{false};
    if (armed.exchange(true))
        return;
    std::thread([] {
        std::this_thread::sleep_for(kExitWatchdog);
        _exit(0);
    }).detach();
}

// Every path out of the browser process ends here: the main window's close,
// a termination signal, no server found, no network. It guarantees exit code
// 0 within 1.5 s of the watchdog being armed (here at the latest), whatever
// the engine does; within that time the pages go first, then the profile,
// which writes cookies and site data to disk, then the engine. Other
// processes and other running instances are left alone.
int CVantorApp::ExitInstance()
{
    ArmExitWatchdog();
    delete m_runtime;
    m_runtime = nullptr;
    delete m_qapp;
    m_qapp = nullptr;
    _exit(0);
}
