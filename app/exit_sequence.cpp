// The end of the browser process.
#include "app/vantor_app.h"
#include "browser/browser_runtime.h"
#include "browser/browser_view.h"
#include "client/simple_handler.h"
#include "window/vantor_dlg.h"

#include <QApplication>
#include <QWebEnginePage>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <utility>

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
// a termination signal, the display gone, no server found, no network, a
// start that handed over to the running client. It guarantees exit code 0 within a bound,
// whatever the engine does: the browsers go first, every one the handler
// lists (1.5 s at most from the close), then the main window, then the
// profile is released and its last write of cookies and site data waited for
// (8 s more at most), then the engine ends (1.5 s). Other processes and other
// running instances are left alone. Once the display is gone nothing here
// touches it (Qt would end the process the moment it looked): the windows
// stay as they are until the process ends, only their pages go, so that the
// profile can. It may then begin again from inside a wait of its own: each
// step is taken once, the profile's write is waited for again.
int CVantorApp::ExitInstance()
{
    ArmExitWatchdog();
    if (m_displayLost) {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* view = qobject_cast<BrowserView*>(widget))
                qDeleteAll(view->findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly));
        }
    } else if (m_pMainWnd && m_pMainWnd->m_handler) {
        SimpleHandler& handler = *m_pMainWnd->m_handler;
        if (!handler.IsLastBrowserClosing())
            handler.CloseOpenBrowsers();
        // Each browser goes as it would at its close; nothing runs the event
        // loop that would delete them any more.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!m_displayLost)
        delete std::exchange(m_pMainWnd, nullptr);
    if (m_runtime) {
        SetExitDeadline(kProfileWriteBound + kEngineEndBound);
        m_runtime->ReleaseProfile(kProfileWriteBound, m_displayLost ? BrowserRuntime::Wait::WithoutDisplay
                                                                    : BrowserRuntime::Wait::ServingEvents);
    }
    SetExitDeadline(kEngineEndBound);
    delete std::exchange(m_runtime, nullptr);
    // The application's end talks to the display.
    if (!m_displayLost)
        delete std::exchange(m_qapp, nullptr);
    _exit(0);
}

void CVantorApp::OnDisplayLost()
{
    m_displayLost = true;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ExitInstance();
    // Another thread of Qt's (its Wayland reader): the GUI thread ends the
    // process, and this one waits for that rather than let Qt end it first.
    RequestClose();
    for (;;)
        pause();
}
