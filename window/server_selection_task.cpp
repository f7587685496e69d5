#include "window/server_selection_task.h"

#include "window/splash_window.h"
#include "window/window_manager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {
constexpr int kSplashDelayMs = 300;
}

ServerSelectionTask::ServerSelectionTask(std::function<ServerChoice()> select)
{
    // The probes go out first; the splash is made only if it is to be seen
    // (its fonts and layout cost the start-up time otherwise).
    m_worker = std::thread([answer = m_answer, select = std::move(select)] {
        ServerChoice result = select();
        QMetaObject::invokeMethod(qApp, [answer, result = std::move(result)] {
            answer->result = result;
            answer->done = true;
            if (answer->loop)
                answer->loop->quit();
        });
    });
    m_splashTimer.setSingleShot(true);
    QObject::connect(&m_splashTimer, &QTimer::timeout, [this] {
        if (m_answer->done)
            return;
        m_splash = std::make_unique<SplashWindow>();
        m_splash->show();
    });
    m_splashTimer.start(kSplashDelayMs);
}

ServerSelectionTask::~ServerSelectionTask()
{
    if (!m_joined)
        m_worker.detach();  // only when the process is ending anyway
}

std::optional<ServerChoice> ServerSelectionTask::Wait()
{
    if (!m_answer->done) {
        QEventLoop loop;
        m_answer->loop = &loop;
        while (!m_answer->done) {
            if (loop.exec() < 0)
                break;  // the application is leaving its loops
        }
        m_answer->loop = nullptr;
    }
    m_splashTimer.stop();
    m_splash.reset();
    if (!m_answer->done)
        return std::nullopt;
    m_worker.join();
    m_joined = true;
    return m_answer->result;
}

void ServerSelectionTask::BringForward(const QByteArray& activationToken, const QByteArray& startupId)
{
    if (m_splash)
        BringToFront(m_splash.get(), activationToken, startupId);
}
