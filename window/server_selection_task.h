#pragma once
#include "server/server_selector.h"

#include <QByteArray>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

class SplashWindow;

// Runs the server selection off the GUI thread from the moment the application
// starts, so that the browser engine starts up at the same time and the
// splash window can appear (after 300 ms) and paint.
class ServerSelectionTask {
public:
    explicit ServerSelectionTask(std::function<ServerChoice()> select);
    ~ServerSelectionTask();
    ServerSelectionTask(const ServerSelectionTask&) = delete;
    ServerSelectionTask& operator=(const ServerSelectionTask&) = delete;

    // Waits for the result, keeping the GUI alive; none when the application
    // left its event loops first.
    std::optional<ServerChoice> Wait();
    // Brings the splash to the front, if it shows (with a launcher's tokens,
    // as BringToFront).
    void BringForward(const QByteArray& activationToken, const QByteArray& startupId);

private:
    std::unique_ptr<SplashWindow> m_splash;  // only while it shows
    QTimer m_splashTimer;
    std::thread m_worker;
    ServerChoice m_result;
    bool m_done = false;
    bool m_joined = false;
    class QEventLoop* m_loop = nullptr;
};
