// Start-up and end of the browser process.
#include "system/admin_settings.h"
#include "system/display_connection.h"
#include "system/drawing.h"
#include "system/input_method.h"
#include "system/memory.h"
#include "system/outside_programs.h"
#include "system/paths.h"
#include "server/proxy.h"
#include "server/server_selector.h"
#include "system/profile_lock.h"
#include "system/sandbox.h"
#include "system/single_instance.h"
#include "app/vantor_app.h"
#include "browser/browser_runtime.h"
#include "browser/proxy_login_box.h"
#include "window/message_boxes.h"
#include "window/server_selection_task.h"
#include "window/vantor_dlg.h"
#include "window/window_manager.h"
#include "browser/browser_view.h"
#include "client/simple_handler.h"
#include "browser/desktop_notifications.h"
#include "server/host_name.h"
#include "server/service_request.h"
#include "vantor_config.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QTranslator>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <optional>
#include <csignal>
#include <glib.h>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A running client answers a later start at once; one that takes longer is
// hung or ending. An ending one is gone within its exit's bound, and the later
// start then runs; a hung one is never joined by a second engine.
constexpr int kRunningClientAnswerMs = 2000;
// A search still going after this has met a slow network (on a good one the
// first probe answers within a few tens of milliseconds): the engine then
// looks the names up beside it. Never sooner, so a good start costs no
// page of the engine's more.
constexpr int kEngineLooksUpAfterMs = 250;
constexpr int kEndingClientMs = CVantorApp::kExitBoundMs;

// The client writes no log, and neither may the browser engine or the
// pages; but Qt's word that the display is gone starts the close, before Qt
// ends the process itself.
void OnQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg && SaysTheDisplayIsGone(message))
        theApp.OnDisplayLost();
}

// GTK's display library, loaded by Qt's GTK theme, says the same through
// GLib's log; nothing else written to that log goes anywhere either.
GLogWriterOutput OnGLibMessage(GLogLevelFlags, const GLogField* fields, gsize count, gpointer)
{
    for (gsize i = 0; i < count; ++i) {
        if (qstrcmp(fields[i].key, "MESSAGE") != 0 || !fields[i].value)
            continue;
        const auto* text = static_cast<const char*>(fields[i].value);
        const QString message = fields[i].length < 0 ? QString::fromUtf8(text)
                                                     : QString::fromUtf8(text, qsizetype(fields[i].length));
        if (SaysTheDisplayIsGone(message))
            theApp.OnDisplayLost();
    }
    return G_LOG_WRITER_HANDLED;
}

// The variable keeps every message of the engine's processes off; in this
// one, Qt's uncategorised warnings (among them that word) reach the handler.
QLoggingCategory::CategoryFilter g_rulesFilter = nullptr;
void KeepQtWarnings(QLoggingCategory* category)
{
    if (g_rulesFilter)
        g_rulesFilter(category);
    if (qstrcmp(category->categoryName(), "default") == 0)
        category->setEnabled(QtWarningMsg, true);
}

void PrepareEngineEnvironment()
{
    const QByteArray inputMethod =
        InputMethodModuleFor(qgetenv("QT_IM_MODULE"), qgetenv("QT_IM_MODULES"), qgetenv("XMODIFIERS"));
    if (!inputMethod.isEmpty())
        qputenv("QT_IM_MODULE", inputMethod);
    if (SandboxMustBeOff(SystemSandboxChecks()))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Without it Qt 6.4's engine gives a screen reader an empty document in
    // place of the page; it costs nothing while no screen reader runs. A
    // user's own setting stands.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.isEmpty())
        flags += ' ';
    flags += "--log-level=3";
    // The engine's own strings and the pages' navigator.language in the
    // desktop's language with its region (zh-CN, where the engine alone would
    // say zh), as a browser on that desktop has them.
    const QString language = BrowserRuntime::DesktopLanguage();
    if (!language.isEmpty())
        flags += " --lang=" + language.toLatin1();
    // The proxy the health request takes, so that the engine takes no
    // decision of its own from the variables (or none from the desktop's
    // settings, which Qt's engine does not read).
    const QByteArray proxy = EngineProxySwitches(CurrentProxyEnvironment());
    if (!proxy.isEmpty())
        flags += ' ' + proxy;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=false;*.critical=false;js=false");
    qInstallMessageHandler(OnQtMessage);
    g_rulesFilter = QLoggingCategory::installFilter(KeepQtWarnings);
    g_log_set_writer_func(OnGLibMessage, nullptr, nullptr);
}

// SIGTERM, SIGINT and SIGHUP (the session ending) close the main window the
// same way the user does, so cookies and site data are kept.
int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    CVantorApp::RequestClose();
}

// Qt's own buttons and dialogs (OK, Cancel, the file and print dialogs) in
// the desktop's language; the engine follows the same locale by itself.
void InstallQtTranslations(QObject* owner)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& catalog : {QStringLiteral("qtbase"), QStringLiteral("qtwebengine")}) {
        auto* translator = new QTranslator(owner);
        if (translator->load(QLocale(), catalog, QStringLiteral("_"), folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

// The page's boxes and the client's notices, for the browser client.
HandlerServices PageServices()
{
    HandlerServices services;
    services.alertBox = ShowPageAlert;
    services.confirmBox = ShowPageConfirm;
    // A notice about a page holds up nothing: the page may be gone by then.
    services.warningBox = ShowPageNotice;
    services.nowMs = [] {
        using namespace std::chrono;
        return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
    // The desktop's opener picks the user's own program.
    services.openOutside = [](const QString& url) { OpenOutside(url); };
    return services;
}

// The platform's sites: its candidates and the host found, with their
// domains, and the sites the administrator lets in besides.
PlatformSites PlatformSitesFor(const AdminSettings& admin, const QString& host)
{
    SiteRules rules;
    for (const QString& candidate : admin.candidateHosts)
        rules.platformHosts << candidate;
    rules.platformHosts << host;
    rules.trusted = admin.trustedSites;
    rules.openOthersInBrowser = admin.openOthersInBrowser;
    return PlatformSites(rules);
}

}  // namespace

void CVantorApp::RequestClose()
{
    // Safe in a signal handler: a write, nothing else.
    const char c = 1;
    [[maybe_unused]] ssize_t n = write(g_signalPipe[1], &c, 1);
}

void CVantorApp::InstallTerminationHandlers()
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [this] {
        char c;
        [[maybe_unused]] ssize_t n = read(g_signalPipe[0], &c, 1);
        OnMainWindowClosed();
    });
    struct sigaction sa = {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

void CVantorApp::OnMainWindowClosed()
{
    ArmExitWatchdog();
    QCoreApplication::exit(0);
}

void CVantorApp::StartQt(char** argv)
{
    PrepareEngineEnvironment();
    // The engine reads switches from the application's arguments: it gets the
    // program name and nothing else.
    static int qtArgc = 1;
    static char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const bool withoutOpenGL = ChooseDrawing(SystemDrawingFacts()).way == DrawingWay::SoftwareWithoutOpenGL;
    if (withoutOpenGL) {
        // Qt's X11 plug-in reads its OpenGL choice once, as the application
        // starts; the variable goes again right after, so no program the
        // client starts (the user's browser, the mail program) inherits it.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
    m_qapp = new QApplication(qtArgc, qtArgv);
    if (withoutOpenGL)
        qunsetenv("QT_XCB_GL_INTEGRATION");
    // Used once, by this start's window (Qt's X11 plug-in has read its startup
    // id by now): no program the client starts later inherits them.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
    // The program's name: what a screen reader calls it, and the folder under
    // the user's data folder the engine keeps its own files in (beside the
    // profile). Boxes carry their caption "提示" themselves.
    QCoreApplication::setApplicationName(QStringLiteral("vantor"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(vantor_config::kVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("vantor"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/res/vantor.png")));
    // Only the main window's close ends the program, never the last pop-up or splash.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallTerminationHandlers();
    InstallQtTranslations(m_qapp);
}

void CVantorApp::TellNoServer(const std::optional<ServerChoice>& found)
{
    // None when the application left its loops first: nothing to tell.
    if (!found)
        return;
    if (found->result == SelectionResult::NoNetwork)
        ShowWarningBox(QStringLiteral("无法连接服务器,请检查网络连接!"));
    else if (found->result == SelectionResult::ProxyRefused)
        ShowWarningBox(QStringLiteral("代理服务器需要用户名和密码,请检查代理设置!"));
    else
        ShowWarningBox(QStringLiteral("无法连接服务器,请检查网络!"));
}

void CVantorApp::ShowMainWindow(SingleInstance& instance, const LaunchTokens& launch, const QString& cacheFolder)
{
    CVantorDlg& dlg = *m_pMainWnd;
    // A click on one of the platform's notifications, or another start,
    // brings the window to the front as it was: un-minimised, never
    // un-maximised.
    QObject::connect(m_runtime->Notifications(), &DesktopNotifications::clicked, &dlg,
                     [&dlg] { BringToFront(&dlg, QByteArray(), QByteArray()); });
    QObject::connect(&instance, &SingleInstance::showRequested, &dlg, [&dlg](const LaunchTokens& tokens) {
        BringToFront(&dlg, tokens.activationToken, tokens.startupId);
    });

    // 4. Shown only once the load has begun: the view's drawing surface is
    //    made as the page starts, and a window shown before it would be
    //    made again around it (Qt 6.8 with OpenGL: the window disappears and
    //    comes back). Shown, not run modally: a modal main window would
    //    block every other window of the program, so a page's box could not
    //    take the focus and pop-ups would take no input.
    dlg.show();
    // The engine keeps nothing it cannot write: the user is told once, at
    // the start, rather than find their login gone at the next.
    if (!cacheFolder.isEmpty() && !m_profileLock->ProfileWritable())
        ShowPageNotice(QStringLiteral("无法写入个人数据文件夹：%1\n登录状态和网页数据将无法保存。请联系系统管理员。")
                           .arg(cacheFolder));
    // On Wayland a window takes the focus with the launcher's token (X11's
    // startup id Qt hands over by itself).
    if (!QGuiApplication::platformName().startsWith(QLatin1String("xcb")) && !launch.activationToken.isEmpty())
        BringToFront(&dlg, launch.activationToken, QByteArray());
}

int CVantorApp::InitInstance(int /*argc*/, char** argv)
{
    // Before anything below sets a variable of the engine's.
    RememberStartEnvironment();
    ReturnFreedMemoryPromptly();

    // A second start on the same profile shows the running client's window
    // rather than run a second engine on its folder; it asks before it
    // connects to the display at all.
    // The launcher's tokens go with it, so the desktop lets that window
    // take the focus.
    const LaunchTokens launch{qgetenv("XDG_ACTIVATION_TOKEN"), qgetenv("DESKTOP_STARTUP_ID")};
    const QString cacheFolder = CacheFolder();
    m_profileLock = std::make_unique<ProfileLock>(cacheFolder, RuntimeFolder());
    SingleInstance::Start start = SingleInstance::Start::Run;
    if (m_profileLock->Status() == ProfileLock::State::HeldByAnother) {
        start = SingleInstance::HandOver(*m_profileLock, kRunningClientAnswerMs, kEndingClientMs, launch);
        if (start == SingleInstance::Start::Shown)
            return 0;
    }

    StartQt(argv);
    if (start == SingleInstance::Start::NoAnswer) {
        ShowWarningBox(QStringLiteral("程序已在运行，但没有响应。请稍后再试，或结束正在运行的程序。"));
        return 0;
    }
    auto* instance = new SingleInstance(m_qapp);
    instance->Listen(SingleInstance::SocketPathFor(RuntimeFolder(), cacheFolder), *m_profileLock);

    // 1. Look for a server. The probes start first; the engine, the window and
    //    its browser get ready while they run.
    const AdminSettings admin = ReadAdminSettings();
    const ConfigFiles config = CurrentConfigFiles();
    ServerSelectionTask selection([config, admin] { return SelectServer(config, admin, {}); });
    m_runtime = new BrowserRuntime(cacheFolder, HttpCacheFolder(cacheFolder), AskPageQuestion);

    // 2. The main window over the work area, holding the browser. The engine
    //    starts the browser's processes now; nothing is loaded yet.
    m_pMainWnd = new CVantorDlg(m_runtime->Downloads(),
                                cacheFolder.isEmpty() ? QString() : cacheFolder + QStringLiteral("/window.ini"));
    CVantorDlg& dlg = *m_pMainWnd;
    QObject::connect(&dlg, &CVantorDlg::closeRequested, [this] { OnMainWindowClosed(); });
    dlg.m_handler = std::make_shared<SimpleHandler>(PageServices());
    dlg.OnInitDialog();
    BrowserView* view = m_runtime->CreateBrowser(dlg.m_handler, &dlg);
    dlg.SetBrowser(view);
    // Another start brings this client forward: while the server is being
    // looked for, the splash is what there is to show.
    const QMetaObject::Connection duringSearch =
        QObject::connect(instance, &SingleInstance::showRequested, &dlg, [&selection](const LaunchTokens& tokens) {
            selection.BringForward(tokens.activationToken, tokens.startupId);
        });

    // A slow search is most often a slow name server, which the start
    // page's own look-up would wait for again after it.
    QTimer lookUpAhead;
    lookUpAhead.setSingleShot(true);
    QObject::connect(&lookUpAhead, &QTimer::timeout, m_runtime, [this, view, &config, &admin] {
        m_runtime->LookUpAhead(HostsASelectionMayAsk(config.read, admin.rememberedHost, admin.candidateHosts),
                               view->page());
    });
    lookUpAhead.start(kEngineLooksUpAfterMs);

    // 3. Only a host that answered is ever loaded.
    std::optional<ServerChoice> found = selection.Wait();
    lookUpAhead.stop();
    // A proxy that wants a login the desk's settings do not give, or
    // refused theirs: the user is asked, and the search goes again with it.
    TypedProxyLogin typed;
    for (int asked = 0; found && found->result == SelectionResult::ProxyRefused && asked < ProxyLogins::kTries;
         ++asked) {
        const QString proxyHost = ProxyHostFor(found->host);
        const bool again = asked > 0 || !ProxyLoginOf(ProxyFor(CurrentProxyEnvironment(), found->host)).user.isEmpty();
        const std::optional<ProxyLogin> login = AskProxyLogin(nullptr, proxyHost, again);
        if (!login)
            break;
        typed = {proxyHost, *login};
        ServerSelectionTask withLogin([config, admin, typed] { return SelectServer(config, admin, typed); });
        found = withLogin.Wait();
    }
    QObject::disconnect(duringSearch);
    if (!found || found->result != SelectionResult::Found) {
        TellNoServer(found);
        return 0;
    }
    m_strHost = found->host;
    // The pages go through the same proxy: they need not ask again.
    if (!typed.proxyHost.isEmpty())
        m_runtime->ProxyAnswers().Accepted(typed.proxyHost, typed.login);
    dlg.m_handler->SetPlatformSites(PlatformSitesFor(admin, m_strHost));
    // The page counts as shown from its start (the window follows below):
    // the engine gives a hidden page's renderer less of the machine.
    view->page()->setVisible(true);
    view->load(QUrl(StartPageUrl(m_strHost)));
    // No focus for the page yet: the engine would tell it at once that it has
    // the keyboard, while the user may still be in another program, and it
    // would go on thinking so if they left before the window ever became
    // active. The view takes the keyboard as the window becomes active.


    ShowMainWindow(*instance, launch, cacheFolder);
    QCoreApplication::exec();
    return 0;
}
