#pragma once
#include "server/platform_sites.h"

#include <QString>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <thread>

class QWidget;

// One open browser as the handler sees it. The Qt WebEngine view implements
// it; tests use plain fakes.
class Browser {
public:
    virtual ~Browser() = default;
    virtual void CloseBrowser() = 0;
    virtual void LoadURL(const QString& url) = 0;
    // The browser's own window title: a pop-up shows it, the main browser is a
    // child widget whose title never reaches the main window's caption.
    virtual void SetWindowTitle(const QString& title) = 0;
    virtual void Reload(bool bypassCache) = 0;
    // Loads a failed address again in place of the page about its failure.
    virtual void RetryLoad(const QString& url) = 0;
    // Back to the page before the one shown, past pages about failures.
    virtual void GoBack() = 0;
    // Calls the handler's OnRetryDue after this long; a later call replaces it.
    virtual void ScheduleRetry(qint64 delayMs) = 0;
    // The window the page shows in: its boxes belong to it.
    virtual QWidget* Window() const { return nullptr; }
};
using BrowserRef = std::shared_ptr<Browser>;

// The part of a context menu the handler decides on.
class ContextMenuModel {
public:
    virtual ~ContextMenuModel() = default;
    virtual int GetCount() const = 0;
    virtual void Clear() = 0;
};

enum JSDialogType { JSDIALOGTYPE_ALERT = 0, JSDIALOGTYPE_CONFIRM = 1, JSDIALOGTYPE_PROMPT = 2 };

// The message boxes and the clock, handed in so that the rules below can be
// tested without a display.
struct HandlerServices {
    // A page's boxes, over the page's window (none when it is not known).
    // When stopDialogs is given, the box offers to stop the page's further
    // boxes and sets it when the user ticks that.
    std::function<void(QWidget* window, const QString& text, bool* stopDialogs)> alertBox;    // one OK button
    std::function<bool(QWidget* window, const QString& text, bool* stopDialogs)> confirmBox;  // true for OK
    std::function<void(const QString& text)> warningBox;  // the client's own notices
    std::function<qint64()> nowMs;                        // a monotonic clock
    // Hands an address to the desktop: its browser, mail or telephone program.
    std::function<void(const QString& url)> openOutside;
};

// A page that raises box after box must not lock the user out: from the third
// box within 10 s the user is offered to stop them, and once stopped the page
// gets no more boxes until it navigates.
class DialogGuard {
public:
    // Records a box about to show; true when it should offer to stop them.
    bool Record(qint64 nowMs);
    void Stop() { m_stopped = true; }
    bool Stopped() const { return m_stopped; }
    void Navigated();

private:
    std::list<qint64> m_recent;
    bool m_stopped = false;
};

// A page hands an address to the desktop (the user's browser, mail or
// telephone program) only for its user, as a browser opens a pop-up only for
// one: within a second of a click or key in its window, and no more than a
// few a minute. The rest are dropped quietly, so no page can flood the
// desktop with windows, from a timer or from a frame nobody clicked in.
class LaunchGuard {
public:
    void UserInput(qint64 nowMs) { m_lastInputMs = nowMs; }
    // Records a launch about to happen; false when it must not.
    bool Allow(qint64 nowMs);

private:
    std::optional<qint64> m_lastInputMs;
    std::list<qint64> m_recent;
};

inline constexpr qint64 kUserActionMs = 1000;
inline constexpr int kLaunchesPerWindow = 5;
inline constexpr qint64 kLaunchWindowMs = 60000;

inline constexpr int kDialogsBeforeOffer = 2;
inline constexpr qint64 kDialogWindowMs = 10000;
// At most this many pop-up windows are open at once; a page asking for more
// gets no window (its window.open returns null).
inline constexpr size_t kMaxPopups = 20;

// The single client of every browser the program opens: it keeps the list of
// open browsers and decides titles, close, load errors, dialogs and menus.
// The browser engine calls it on the GUI thread only, and so does the
// program: it takes no locks, and every entry checks that it runs on the
// thread the handler was made on (a check that stays in every build).
class SimpleHandler : public std::enable_shared_from_this<SimpleHandler> {
public:
    explicit SimpleHandler(HandlerServices services);

    void OnTitleChange(const BrowserRef& browser, const QString& title);
    // A pop-up is its opener's page as far as handing addresses to the
    // desktop goes: they share one allowance, and the opener's user's click.
    void OnAfterCreated(const BrowserRef& browser, const BrowserRef& opener = nullptr);
    // The user clicked or typed in the browser's page.
    void OnUserInput(const BrowserRef& browser);
    // The browser is asked to close (by its page, its window or the end of
    // the program).
    void DoClose(const BrowserRef& browser);
    void OnBeforeClose(const BrowserRef& browser);
    // A main-frame load failed; `wasPost` when it was a form sent with POST.
    // Network failures of other loads are tried again by themselves, with a
    // growing pause, while the page about the failure shows.
    void OnLoadError(const BrowserRef& browser, int errorCode, const QString& errorText,
                     const QString& failedUrl, bool wasPost);
    // Returns true when the handler answered the dialog and ran the callback:
    // with a box, or at once when the window is closing or the user stopped
    // this page's boxes. False leaves the dialog (a prompt) to the engine.
    bool OnJSDialog(const BrowserRef& browser, JSDialogType type, const QString& messageText,
                    const std::function<void(bool success, const QString& input)>& callback);
    // The browser's main frame started a navigation to `url`.
    void OnLoadStart(const BrowserRef& browser, const QString& url);
    // The browser's main frame shows `url`; `wasPost` when a form sent with
    // POST made it, so that reloading it would send the form again.
    void OnPageShown(const BrowserRef& browser, const QString& url, bool wasPost);
    // F5 / Ctrl+R (Ctrl+F5 bypasses the cache): on the page about a failure it
    // tries the failed address again. A page a form sent with POST made is
    // reloaded, which sends the form again, only if the user agrees; a failed
    // form is gone from the engine, so the user is offered the page before it.
    void OnReloadRequested(const BrowserRef& browser, bool bypassCache);
    // The pause the browser was given with ScheduleRetry is over: a failure
    // waiting for a try tries now.
    void OnRetryDue(const BrowserRef& browser);
    // The machine's network changed: a failure waiting for a try tries now,
    // or as soon as its last try is NetworkRetryGapMs old.
    void OnNetworkChanged(const BrowserRef& browser);
    // Whether a page may open one more pop-up window.
    bool CanOpenPopup() const;
    // The sites that show in the client, given once the server is found and
    // before anything loads; until then none does.
    void SetPlatformSites(PlatformSites sites);
    // A browser's main frame is about to go to `url` (a link, a script, a
    // form, a server's redirect). True cancels it: another site opens in the
    // user's browser instead, and a pop-up that has shown none of the
    // platform's pages (one opened empty) closes, as it has nothing to show.
    bool OnBeforeBrowse(const BrowserRef& browser, const QString& url);
    // A frame inside the browser's page is about to go to `url`. True
    // cancels it: a scheme no web page has, which never reaches the desktop
    // from a frame; mail and telephone addresses go out as from the page.
    bool OnBeforeFrameBrowse(const BrowserRef& browser, const QString& url);
    // The browser's page asks for a new window showing `targetUrl`. True
    // cancels it: at the limit of pop-ups, or for another site, which opens
    // in the user's browser.
    bool OnBeforePopup(const BrowserRef& opener, const QString& targetUrl);
    // A certificate error on a load of `url`: true accepts the certificate.
    bool OnCertificateError(const QString& url) const;
    // Whether a page's script may close its own browser: pop-ups, which a
    // script opened, may; the main browser may not.
    bool MayScriptClose(const BrowserRef& browser) const;
    // A page gets no context menu: the platform is an application, not a site.
    void OnBeforeContextMenu(ContextMenuModel& model);
    // The browser's page (or a frame in it) asks to save a download: true
    // shows the save dialog. A page that asks again and again is offered to
    // be stopped, as with boxes; a stopped page asks no more until it shows
    // another page.
    bool OnSaveRequested(const BrowserRef& browser);
    // A page's renderer process died: reload it and tell the user, but never
    // reload in a loop when a page keeps crashing its renderer. Each browser
    // counts for itself: pages sharing a renderer all lose it at once.
    void OnRenderProcessCrashed(const BrowserRef& browser);

    // The end of the program: every open browser is asked to close, and
    // pages' boxes are answered at once from now on.
    void CloseOpenBrowsers();
    BrowserRef FirstBrowser() const;
    bool IsLastBrowserClosing() const;

private:
    // The failed load whose page a browser shows, or is trying again.
    struct FailedLoad {
        QString url;
        std::string page;  // our page about it
        bool post = false;
        bool automatic = false;  // tried again by itself
        int attempts = 0;
        bool showing = false;  // the page about the failure shows, no new load has started
        qint64 lastTryMs = 0;  // when the address was last loaded
    };
    // Everything the handler knows of one open browser, gone with it.
    struct BrowserState {
        BrowserRef browser;
        DialogGuard dialogs;
        DialogGuard saves;  // its save dialogs
        std::optional<FailedLoad> failedLoad;
        bool postPage = false;  // shows a page a form sent with POST made
        qint64 lastCrashReloadMs = -1;
        bool showedSite = false;  // has shown a page of a site, not only an empty one
        std::shared_ptr<LaunchGuard> launches = std::make_shared<LaunchGuard>();  // shared with its pop-ups
    };

    void CheckThread() const;
    // The open browser's record; null once it has closed (a box may outlive it).
    BrowserState* Find(const BrowserRef& browser);
    void TryAgain(BrowserState& state);
    // Hands `url` to the desktop if the page's user asked for it just now.
    void OpenOutside(const BrowserRef& browser, const QString& url);

    HandlerServices m_services;
    std::thread::id m_thread = std::this_thread::get_id();
    std::list<BrowserState> m_openBrowsers;  // the first is the main browser
    bool m_lastBrowserClosing = false;
    bool m_closingAll = false;
    PlatformSites m_sites;
};

inline constexpr qint64 kCrashReloadQuietMs = 30000;
inline const QString kRepeatedSaveQuestion = QStringLiteral("此网页正在反复要求保存文件。要保存这个文件吗？");

void SetBrowserWindowTitle(const BrowserRef& browser, const QString& title);
