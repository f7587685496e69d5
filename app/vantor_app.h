#pragma once
#include "server/server_selector.h"

#include <QString>
#include <array>
#include <memory>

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

    std::array<QString, 3> m_strHosts;  // candidate hosts, refilled by SelectServer
    QString m_strHost;                  // the chosen host
    QString m_strConfigPath;            // full path of the qzcfg.dat written: beside the
                                        // executable, or the user's own
    QString m_configReadPath;           // the qzcfg.dat read (see CurrentConfigFiles)

    // Finds a live server and stores it in m_strHost. Runs off the GUI thread.
    SelectionResult SelectServer();
    // The health check of m_strHost: 1 when it answered "TestOK".
    int ProbeServer();

    // Browser process start-up; returns when the main window's loop has ended,
    // or at once when no server can be had.
    int InitInstance(int argc, char** argv);
    // The one way out of the process (see exit_sequence.cpp).
    [[noreturn]] int ExitInstance();

    // How long each step of the end may take. The pages get a short bound, so
    // closing the window always feels immediate; the profile's last write
    // (the cookie store's) its own, longer one: a home on a slow disk or on
    // the network may take a while, and a login lost at every close would
    // have the user log in at every start; then the engine's own end.
    static constexpr int kPagesBoundMs = 1500;
    static constexpr int kProfileWriteBoundMs = 8000;
    static constexpr int kEngineEndBoundMs = 1500;
    static constexpr int kExitBoundMs = kPagesBoundMs + kProfileWriteBoundMs + kEngineEndBoundMs;

    CVantorDlg* m_pMainWnd = nullptr;

private:
    void InstallTerminationHandlers();
    // The first step of the exit: from now on the process ends within a bound,
    // whatever the browser engine does.
    static void ArmExitWatchdog();
    // Closing the main window, or a termination signal: leave every running
    // event loop so that ExitInstance runs next.
    void OnMainWindowClosed();

    QApplication* m_qapp = nullptr;
    BrowserRuntime* m_runtime = nullptr;
    // Held for the whole life of the process: one engine per profile.
    std::unique_ptr<ProfileLock> m_profileLock;
};

extern CVantorApp theApp;
