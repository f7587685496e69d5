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
    // What the worker hands back, on the GUI thread. The task may be gone by
    // then (the application left its loops and the start returned while the
    // probes still ran, and the close serves events as it waits for the
    // profile): the answer goes to this, which lives as long as either.
    struct Answer {
        ServerChoice result;
        bool done = false;
        class QEventLoop* loop = nullptr;  // the task's wait, while it waits
    };
    std::shared_ptr<Answer> m_answer = std::make_shared<Answer>();
    std::unique_ptr<SplashWindow> m_splash;  // only while it shows
    QTimer m_splashTimer;
    std::thread m_worker;
    bool m_joined = false;
};
