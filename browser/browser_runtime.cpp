#include "browser/browser_runtime.h"

#include "browser/browser_view.h"
#include "browser/download_manager.h"
#include "client/notification_permissions.h"
#include "client/open_files.h"
#include "client/page_zoom.h"
#include "client/print_choices.h"
#include "client/simple_handler.h"
#include "browser/desktop_notifications.h"
#include "browser/page_dialog.h"
#include "client/network_watcher.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QLocale>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <utility>

QString BrowserRuntime::EngineVersion()
{
    return QStringLiteral("Qt WebEngine %1 (Chromium %2)")
        .arg(QString::fromLatin1(qWebEngineVersion()), QString::fromLatin1(qWebEngineChromiumVersion()));
}

QString BrowserRuntime::DesktopLanguage()
{
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        return QString();
    return locale.name().replace(QLatin1Char('_'), QLatin1Char('-'));
}

BrowserRuntime::BrowserRuntime(const QString& storageFolder, const QString& httpCacheFolder, AskUserOver askUser,
                               QObject* parent)
    : QObject(parent), m_storageFolder(storageFolder), m_askUser(std::move(askUser))
{
    // Without a folder of its own the profile stays in memory, never in a
    // folder another user could read.
    m_profile = storageFolder.isEmpty() ? new QWebEngineProfile() : new QWebEngineProfile(QStringLiteral("vantor"));
    if (!storageFolder.isEmpty()) {
        m_profile->setPersistentStoragePath(storageFolder);
        m_profile->setCachePath(httpCacheFolder.isEmpty() ? storageFolder : httpCacheFolder);
    }
    // A page's print() tells the page before and after, as a browser's does
    // (labels are laid out for paper on beforeprint and back on afterprint).
    // The engine sends beforeprint from inside print() but no afterprint
    // when the dialog is done: the page gets it here, when print() returns
    // (its renderer waits in it until then), unless the engine sent one.
    // In the page's own world, since it wraps the page's print().
    QWebEngineScript printEvents;
    printEvents.setName(QStringLiteral("vantor-print-events"));
    printEvents.setInjectionPoint(QWebEngineScript::DocumentCreation);
    printEvents.setWorldId(QWebEngineScript::MainWorld);
    printEvents.setRunsOnSubFrames(true);
    printEvents.setSourceCode(QStringLiteral(
        "(function () {"
        "  var print = window.print;"
        "  window.print = function () {"
        "    var told = false;"
        "    var heard = function (e) { if (e.isTrusted) told = true; };"
        "    window.addEventListener('afterprint', heard, true);"
        "    try { return print.apply(window, arguments); }"
        "    finally {"
        "      window.removeEventListener('afterprint', heard, true);"
        "      if (!told) window.dispatchEvent(new Event('afterprint'));"
        "    }"
        "  };"
        "})();"));
    m_profile->scripts()->insert(printEvents);
    m_profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    // Servers see the desktop's language, as from a browser on that desktop
    // ("zh-CN,zh"); the engine sends none by itself.
    const QString language = DesktopLanguage();
    if (!language.isEmpty())
        m_profile->setHttpAcceptLanguage(language + QLatin1Char(',') + language.section(QLatin1Char('-'), 0, 0));
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // The user's answers to sites are kept in one place, ours; the engine
    // remembers them for the run only, as it did before Qt 6.8.
    m_profile->setPersistentPermissionsPolicy(QWebEngineProfile::PersistentPermissionsPolicy::StoreInMemory);
#endif

    QWebEngineSettings* s = m_profile->settings();
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    // Our own page replaces a failed load; the engine's must never flash first.
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // An address the engine cannot show (mailto:, tel: …) comes to the page
    // as a navigation like any other, script or click, so that the handler
    // decides where it goes; under the other policies the engine would drop
    // it, or hand it to the desktop, without asking.
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);

    m_network = new NetworkWatcher(this);
    // The answers live beside the user's other site data, never in memory
    // only when there is such a folder.
    m_notificationPermissions = std::make_unique<NotificationPermissions>(
        storageFolder.isEmpty() ? QString() : storageFolder + QStringLiteral("/notifications.ini"));
    m_zoomLevels = std::make_unique<PageZoomLevels>(
        storageFolder.isEmpty() ? QString() : storageFolder + QStringLiteral("/zoom.ini"));
    m_lastPrints = std::make_unique<PrintChoices>(
        storageFolder.isEmpty() ? QString() : storageFolder + QStringLiteral("/print.ini"));
    m_notifications = new DesktopNotifications(this);
    m_profile->setNotificationPresenter([this](std::unique_ptr<QWebEngineNotification> notification) {
        m_notifications->Present(std::move(notification));
    });

    // The save dialog asks before an existing file is replaced. The window
    // it shows over may close while it is up.
    // A page that asks again and again is the handler's to stop.
    m_downloads = new DownloadManager(
        m_profile,
        [](QWebEnginePage* page, const QString& suggested) {
            QPointer<BrowserView> view = page ? qobject_cast<BrowserView*>(page->parent()) : nullptr;
            if (view && !view->Handler()->OnSaveRequested(view->Ref()))
                return QString();
            return RunFileDialog(view ? view->window() : QApplication::activeWindow(), QFileDialog::AnyFile,
                                 QFileDialog::AcceptSave, QStringLiteral("保存文件"), suggested)
                .value(0);
        },
        this);
}

BrowserRuntime::~BrowserRuntime()
{
    ReleaseProfile(std::chrono::milliseconds(0));
}

void BrowserRuntime::ReleaseProfile(std::chrono::milliseconds bound, Wait wait)
{
    delete m_lookAhead.data();
    delete std::exchange(m_downloads, nullptr);
    delete std::exchange(m_profile, nullptr);
    // The engine closes each store's database once its last write is done.
    // Its threads may need this one meanwhile, so events are served while
    // waiting (the application's event loops have all been left by now).
    const QDeadlineTimer deadline(bound);
    while (!deadline.hasExpired() && HoldsProfileStores(OpenFilesOfThisProcess(), m_storageFolder)) {
        // Without a display only the engine's own work is done (it posts
        // timer events to itself); anything else, a window's repaint, would
        // reach for the display.
        if (wait == Wait::ServingEvents)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        else
            QCoreApplication::sendPostedEvents(nullptr, QEvent::Timer);
        QThread::msleep(5);
    }
}

NotificationPermissions::AskUser BrowserRuntime::AskUser(QWidget* window) const
{
    return [ask = m_askUser, window](const QString& question, NotificationPermissions::Reply reply) {
        ask(window, question, std::move(reply));
    };
}

BrowserView* BrowserRuntime::CreateBrowser(const std::shared_ptr<SimpleHandler>& handler, QWidget* parent,
                                           const std::shared_ptr<Browser>& opener)
{
    auto* view = new BrowserView(*this, handler, parent, opener);
    UpdatePopupPermission(*handler);
    // The view tells its handler first, so the count is already down here.
    std::weak_ptr<SimpleHandler> weak = handler;
    connect(view, &QObject::destroyed, this, [this, weak] {
        if (const std::shared_ptr<SimpleHandler> h = weak.lock())
            UpdatePopupPermission(*h);
    });
    return view;
}

void BrowserRuntime::LookUpAhead(const QStringList& hosts, QWebEnginePage* until)
{
    if (m_lookAhead || hosts.isEmpty() || !m_profile)
        return;
    // A page of its own, never shown and with no history the user could go
    // back to; its only content asks the engine to resolve the names.
    QString hints;
    for (const QString& host : hosts)
        hints += QStringLiteral("<link rel=\"dns-prefetch\" href=\"http://%1/\">").arg(host.toHtmlEscaped());
    m_lookAhead = new QWebEnginePage(m_profile, this);
    m_lookAhead->settings()->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, true);
    m_lookAhead->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    m_lookAhead->setHtml(hints);
    // Kept until the page that needed the names has them: the engine drops
    // a look-up nobody waits for any more.
    connect(until, &QWebEnginePage::loadFinished, m_lookAhead, &QObject::deleteLater);
}

void BrowserRuntime::UpdatePopupPermission(const SimpleHandler& handler)
{
    // The engine reads this before a script without a click gets its window,
    // so at the limit window.open returns null. Windows granted in one burst
    // before the count caught up are still refused by createWindow.
    m_profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, handler.CanOpenPopup());
}
