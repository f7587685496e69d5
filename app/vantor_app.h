#pragma once
#include "system/admin_settings.h"
#include "system/paths.h"
#include "server/server_selector.h"

#include <QString>
#include <atomic>
#include <memory>
#include <optional>

struct LaunchTokens;
class SingleInstance;
class QApplication;
class BrowserRuntime;
class ProfileLock;
class CVantorDlg;

// The application object: start-up, the chosen server, and the end.
class CVantorApp {
public:
    CVantorApp();
    ~CVantorApp();
    CVantorApp(const CVantorApp&) = delete;
    CVantorApp& operator=(const CVantorApp&) = delete;

    // Finds a live server: the host remembered in `config` (else the
    // administrator's preset) first, then the candidates (the administrator's,
    // else the built-in ones). Runs off the GUI thread, so it touches nothing of
    // this object: what it found comes back to the caller. (The health check
    // of one host is ServerSelector::Probe.)
    static ServerChoice SelectServer(const ConfigFiles& config, const AdminSettings& admin,
                                     const TypedProxyLogin& typed);

    // Browser process start-up; returns when the main window's loop has ended,
    // or at once when no server can be had.
    int InitInstance(int argc, char** argv);
    // The one way out of the process (see exit_sequence.cpp).
    [[noreturn]] int ExitInstance();
    // Qt said that the display is gone (from any thread), and is about to
    // end the process itself: the close runs now, without the display.
    [[noreturn]] void OnDisplayLost();
    // Asks the GUI thread to close, from a signal handler or another thread.
    static void RequestClose();

    // How long each step of the end may take. The pages get a short bound, so
    // closing the window always feels immediate; the profile's last write
    // (the cookie store's) its own, longer one: a home on a slow disk or on
    // the network may take a while, and a login lost at every close would
    // have the user log in at every start; then the engine's own end.
    static constexpr int kPagesBoundMs = 1500;
    static constexpr int kProfileWriteBoundMs = 8000;
    static constexpr int kEngineEndBoundMs = 1500;
    static constexpr int kExitBoundMs = kPagesBoundMs + kProfileWriteBoundMs + kEngineEndBoundMs;

private:
    // The steps of InitInstance that stand on their own: the engine's
    // environment and the application; the message when no server
    // answered; the main window shown once its page is loading.
    void StartQt(char** argv);
    static void TellNoServer(const std::optional<ServerChoice>& found);
    void ShowMainWindow(SingleInstance& instance, const LaunchTokens& launch, const QString& cacheFolder);
    void InstallTerminationHandlers();
    // The first step of the exit: from now on the process ends within a bound,
    // whatever the browser engine does.
    static void ArmExitWatchdog();
    // The one way a close begins: the main window's close, or a termination
    // signal. Every running event loop is left, so ExitInstance runs next.
    void OnMainWindowClosed();

    // The display is gone: the close must not wait on it, nor let Qt touch it.
    std::atomic<bool> m_displayLost{false};
    QString m_strHost;               // the chosen host
    CVantorDlg* m_pMainWnd = nullptr;  // the main window, until the end
    QApplication* m_qapp = nullptr;
    BrowserRuntime* m_runtime = nullptr;
    // Held for the whole life of the process: one engine per profile.
    std::unique_ptr<ProfileLock> m_profileLock;
};

extern CVantorApp theApp;
