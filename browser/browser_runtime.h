#pragma once
#include "client/notification_permissions.h"
#include "client/proxy_logins.h"
#include "server/proxy.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class Browser;
class BrowserView;
class DesktopNotifications;
class DownloadManager;
class PageZoomLevels;
class PrintChoices;
class NetworkWatcher;
class QWebEnginePage;
class QWebEngineProfile;
class QWidget;
class SimpleHandler;

// The browser engine's side of the program: one disk profile (cache, cookies,
// site data, preferences) and the browser views opened on it; the browser
// client keeps the list of them.
class BrowserRuntime : public QObject {
    Q_OBJECT
public:
    // The desktop's language with its region, as the engine and servers get
    // it ("zh-CN"); empty for the C locale, where the engine keeps its own.
    static QString DesktopLanguage();
    // The engine and the Chromium it is built on: Debian gives this engine
    // no security fixes, so what it is should be easy to tell.
    static QString EngineVersion();

    // Puts a yes/no question about a site to the user over a page's window,
    // and returns at once.
    using AskUserOver = std::function<void(QWidget* window, const QString& question,
                                           NotificationPermissions::Reply reply)>;

    // `httpCacheFolder` holds the engine's disk cache (the storage folder
    // when it is the same).
    BrowserRuntime(const QString& storageFolder, const QString& httpCacheFolder, AskUserOver askUser,
                   QObject* parent = nullptr);
    // Releases the profile, if that has not happened yet. The browsers opened
    // on it have gone before (their handler lists them).
    ~BrowserRuntime() override;

    // The end of the program, once the browsers have gone: the profile is
    // released, which has the engine write cookies and site data to disk.
    // Releasing it only starts the last writes of the cookie store and of
    // the pages' local storage, on threads of the engine's, and an end before
    // they are done loses every cookie set since the one before (the engine
    // writes them every 30 s) and what the pages stored. So this waits, at
    // most `bound`, until both are done (again, when called again).
    // Once the display is gone the wait serves only the engine's own
    // events: anything more would look at the display.
    enum class Wait { ServingEvents, WithoutDisplay };
    void ReleaseProfile(std::chrono::milliseconds bound, Wait wait = Wait::ServingEvents);

    QWebEngineProfile* Profile() const { return m_profile; }
    DownloadManager* Downloads() const { return m_downloads; }
    // Tells the browsers when the network may have come back.
    NetworkWatcher* Network() const { return m_network; }
    // The pages' notifications on the desktop, and which sites may show them.
    DesktopNotifications* Notifications() const { return m_notifications; }
    NotificationPermissions& NotificationAnswers() const { return *m_notificationPermissions; }
    // The question a page of `window` puts to the user.
    NotificationPermissions::AskUser AskUser(QWidget* window) const;
    PageZoomLevels& ZoomLevels() const { return *m_zoomLevels; }
    // The printer and paper each site last printed on.
    PrintChoices& LastPrints() const { return *m_lastPrints; }
    // What the pages answer a proxy that wants a user name and password.
    ProxyLogins& ProxyAnswers() { return m_proxyLogins; }
    // A browser reporting to `handler`: a child of `parent`, or a top-level
    // window when there is none (pop-ups, with the browser that opened them).
    BrowserView* CreateBrowser(const std::shared_ptr<SimpleHandler>& handler, QWidget* parent,
                               const std::shared_ptr<Browser>& opener = nullptr);

    // Has the engine look up these hosts' names now, without asking them
    // anything, so that a page's own look-up of one of them finds it done
    // (the engine keeps an answer as long as it keeps any). For a start whose
    // server search is slow: the engine's wait for a slow name server then
    // runs beside the search's instead of after it. Done once `until` has
    // finished its first load.
    void LookUpAhead(const QStringList& hosts, QWebEnginePage* until);

private:
    void UpdatePopupPermission(const SimpleHandler& handler);

    QString m_storageFolder;  // empty for a profile in memory
    AskUserOver m_askUser;
    QWebEngineProfile* m_profile = nullptr;
    DownloadManager* m_downloads = nullptr;
    NetworkWatcher* m_network = nullptr;
    DesktopNotifications* m_notifications = nullptr;
    std::unique_ptr<NotificationPermissions> m_notificationPermissions;
    std::unique_ptr<PageZoomLevels> m_zoomLevels;
    std::unique_ptr<PrintChoices> m_lastPrints;
    ProxyLogins m_proxyLogins{ProxiesOf(CurrentProxyEnvironment())};
    QPointer<QWebEnginePage> m_lookAhead;  // the page whose hints start the look-ups, while they run
};
