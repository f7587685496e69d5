#include "window/server_selection_task.h"

#include "window/splash_window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {
constexpr int kSplashDelayMs = 300;
}

ServerSelectionTask::ServerSelectionTask(std::function<SelectionResult()> select)
    : m_splash(std::make_unique<SplashWindow>())
{
    SplashWindow* splash = m_splash.get();
    QTimer::singleShot(kSplashDelayMs, splash, [this, splash] {
        if (!m_done)
            splash->show();
    });
    m_worker = std::thread([this, select = std::move(select)] {
        const SelectionResult result = select();
        QMetaObject::invokeMethod(qApp, [this, result] {
            m_result = result;
            m_done = true;
            if (m_loop)
                m_loop->quit();
        });
    });
}

ServerSelectionTask::~ServerSelectionTask()
{
    if (!m_joined)
        m_worker.detach();  // only when the process is ending anyway
}

std::optional<SelectionResult> ServerSelectionTask::Wait()
{
    if (!m_done) {
        QEventLoop loop;
        m_loop = &loop;
        while (!m_done) {
            if (loop.exec() < 0)
                break;  // the application is leaving its loops
        }
        m_loop = nullptr;
    }
    m_splash->hide();
    if (!m_done)
        return std::nullopt;
    m_worker.join();
    m_joined = true;
    return m_result;
}
