// The end of the browser process.
#include "app/vantor_app.h"
#include "browser/browser_runtime.h"

#include <QApplication>
#include <chrono>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {
using namespace std::chrono;
using namespace std::chrono_literals;

constexpr milliseconds kPagesBound{CVantorApp::kPagesBoundMs};
constexpr milliseconds kProfileWriteBound{CVantorApp::kProfileWriteBoundMs};
constexpr milliseconds kEngineEndBound{CVantorApp::kEngineEndBoundMs};

std::atomic<steady_clock::rep> g_exitDeadline{0};

void SetExitDeadline(milliseconds fromNow)
{
    g_exitDeadline = (steady_clock::now() + fromNow).time_since_epoch().count();
}
}  // namespace

void CVantorApp::ArmExitWatchdog()
{
    static std::atomic<bool> armed{false};
    if (armed.exchange(true))
        return;
    SetExitDeadline(kPagesBound);
    std::thread([] {
        for (;;) {
            const steady_clock::time_point deadline{steady_clock::duration(g_exitDeadline.load())};
            if (steady_clock::now() >= deadline)
                _exit(0);
            std::this_thread::sleep_until(deadline);
        }
    }).detach();
}

// Every path out of the browser process ends here: the main window's close,
// a termination signal, no server found, no network. It guarantees exit code
// 0 within a bound, whatever the engine does: the pages go first (1.5 s at
// most from the close), then the profile is released and its last write of
// cookies and site data waited for (8 s more at most), then the engine ends
// (1.5 s). Other processes and other running instances are left alone.
int CVantorApp::ExitInstance()
{
    ArmExitWatchdog();
    if (m_runtime) {
        m_runtime->ClosePages();
        SetExitDeadline(kProfileWriteBound + kEngineEndBound);
        m_runtime->ReleaseProfile(kProfileWriteBound);
    }
    SetExitDeadline(kEngineEndBound);
    delete m_runtime;
    m_runtime = nullptr;
    delete m_qapp;
    m_qapp = nullptr;
    _exit(0);
}
