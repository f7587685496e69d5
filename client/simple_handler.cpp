#include "client/simple_handler.h"

#include "client/error_page.h"
#include "client/load_recovery.h"

#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

bool DialogGuard::Record(qint64 nowMs)
{
    while (!m_recent.empty() && nowMs - m_recent.front() >= kDialogWindowMs)
        m_recent.pop_front();
    const bool offer = int(m_recent.size()) >= kDialogsBeforeOffer;
    m_recent.push_back(nowMs);
    return offer;
}

bool LaunchGuard::Allow(qint64 nowMs)
{
    if (!m_lastInputMs || nowMs - *m_lastInputMs > kUserActionMs)
        return false;
    while (!m_recent.empty() && nowMs - m_recent.front() >= kLaunchWindowMs)
        m_recent.pop_front();
    if (int(m_recent.size()) >= kLaunchesPerWindow)
        return false;
    m_recent.push_back(nowMs);
    return true;
}

void DialogGuard::Navigated()
{
    m_recent.clear();
    m_stopped = false;
}

SimpleHandler::SimpleHandler(HandlerServices services) : m_services(std::move(services)) {}

void SimpleHandler::CheckThread() const
{
    // The engine and the program call the handler on the GUI thread only;
    // a call from elsewhere would race with everything below.
    if (std::this_thread::get_id() != m_thread) {
        std::fputs("SimpleHandler called off the GUI thread\n", stderr);
        std::abort();
    }
}

SimpleHandler::BrowserState* SimpleHandler::Find(const BrowserRef& browser)
{
    for (BrowserState& state : m_openBrowsers) {
        if (browser && state.browser.get() == browser.get())
            return &state;
    }
    return nullptr;
}

void SetBrowserWindowTitle(const BrowserRef& browser, const QString& title)
{
    if (browser)
        browser->SetWindowTitle(title);
}

void SimpleHandler::OnTitleChange(const BrowserRef& browser, const QString& title)
{
    CheckThread();
    SetBrowserWindowTitle(browser, title);
}

void SimpleHandler::OnAfterCreated(const BrowserRef& browser, const BrowserRef& opener)
{
    CheckThread();
    BrowserState state;
    state.browser = browser;
    if (const BrowserState* parent = Find(opener))
        state.launches = parent->launches;
    m_openBrowsers.push_back(std::move(state));
}

void SimpleHandler::OnUserInput(const BrowserRef& browser)
{
    CheckThread();
    if (BrowserState* state = Find(browser))
        state->launches->UserInput(m_services.nowMs());
}

void SimpleHandler::OpenOutside(const BrowserRef& browser, const QString& url)
{
    const BrowserState* state = Find(browser);
    if (state && state->launches->Allow(m_services.nowMs()))
        m_services.openOutside(url);
}

void SimpleHandler::DoClose(const BrowserRef&)
{
    CheckThread();
    if (m_openBrowsers.size() == 1)
        m_lastBrowserClosing = true;
}

void SimpleHandler::OnBeforeClose(const BrowserRef& browser)
{
    CheckThread();
    // The browser's record goes with it, all of it at once. The engine's
    // message loop is Qt's own and must keep running after the last browser
    // went away, so there is no quit request to make here.
    const auto it = std::find_if(m_openBrowsers.begin(), m_openBrowsers.end(),
                                 [&](const BrowserState& s) { return s.browser.get() == browser.get(); });
    if (it != m_openBrowsers.end())
        m_openBrowsers.erase(it);
}

void SimpleHandler::OnLoadError(const BrowserRef& browser, int errorCode, const QString& errorText,
                                const QString& failedUrl, bool wasPost)
{
    CheckThread();
    BrowserState* state = Find(browser);
    if (!state)
        return;
    const auto uri = LoadErrorPageUri(errorCode, errorText, failedUrl);
    if (!uri)
        return;
    // A failure of the address that failed before counts as one more try,
    // and the same page about it stays as it is rather than load again.
    const std::optional<FailedLoad>& before = state->failedLoad;
    const bool again = before && before->url == failedUrl;
    const bool samePage = again && before->page == *uri;
    // A form sent with POST is never sent again by itself.
    state->failedLoad = FailedLoad{failedUrl, *uri, wasPost, IsNetworkFailure(errorCode) && !wasPost,
                                   again ? before->attempts + 1 : 0, true,
                                   again ? before->lastTryMs : m_services.nowMs()};
    state->postPage = false;
    if (!samePage)
        browser->LoadURL(QString::fromStdString(*uri));
    if (state->failedLoad->automatic)
        browser->ScheduleRetry(RetryDelayMs(state->failedLoad->attempts));
}

bool SimpleHandler::OnJSDialog(const BrowserRef& browser, JSDialogType type, const QString& messageText,
                               const std::function<void(bool, const QString&)>& callback)
{
    CheckThread();
    if (type == JSDIALOGTYPE_PROMPT)
        return false;
    BrowserState* state = Find(browser);
    if (m_closingAll || !state || state->dialogs.Stopped()) {
        // An alert returns at once, a confirm as if cancelled.
        callback(type == JSDIALOGTYPE_ALERT, QString());
        return true;
    }
    bool stop = false;
    bool* offer = state->dialogs.Record(m_services.nowMs()) ? &stop : nullptr;
    bool ok = true;
    if (type == JSDIALOGTYPE_ALERT)
        m_services.alertBox(browser->Window(), messageText, offer);
    else
        ok = m_services.confirmBox(browser->Window(), messageText, offer);
    // Looked up again: the browser may have gone while the box was up.
    if (BrowserState* still = Find(browser); stop && still)
        still->dialogs.Stop();
    callback(ok, QString());
    return true;
}

void SimpleHandler::OnLoadStart(const BrowserRef& browser, const QString& url)
{
    CheckThread();
    BrowserState* state = Find(browser);
    if (!state)
        return;
    state->dialogs.Navigated();
    // Our own page about the failure is part of the failure.
    if (url.startsWith(QLatin1String("data:")))
        return;
    if (state->failedLoad) {
        if (state->failedLoad->url == url)
            state->failedLoad->showing = false;
        else
            state->failedLoad.reset();  // the user went elsewhere
    }
}

void SimpleHandler::OnPageShown(const BrowserRef& browser, const QString& url, bool wasPost)
{
    CheckThread();
    BrowserState* state = Find(browser);
    if (!state || url.startsWith(QLatin1String("data:")))
        return;
    state->failedLoad.reset();
    state->saves.Navigated();
    state->postPage = wasPost;
    if (url.startsWith(QLatin1String("http:")) || url.startsWith(QLatin1String("https:")))
        state->showedSite = true;
}

void SimpleHandler::OnReloadRequested(const BrowserRef& browser, bool bypassCache)
{
    CheckThread();
    const BrowserState* state = Find(browser);
    if (!state)
        return;
    if (state->failedLoad && state->failedLoad->showing) {
        if (!state->failedLoad->post) {
            browser->RetryLoad(state->failedLoad->url);
            return;
        }
        // The engine keeps no data of a form whose sending failed: the form
        // can only be sent again from its own page, by the user. The box may
        // outlive the browser.
        if (m_services.confirmBox(browser->Window(), kFailedFormQuestion, nullptr) && Find(browser))
            browser->GoBack();
        return;
    }
    if (state->postPage && !(m_services.confirmBox(browser->Window(), kResubmitQuestion, nullptr) && Find(browser)))
        return;
    browser->Reload(bypassCache);
}

void SimpleHandler::TryAgain(BrowserState& state)
{
    state.failedLoad->lastTryMs = m_services.nowMs();
    state.browser->RetryLoad(state.failedLoad->url);
}

void SimpleHandler::OnRetryDue(const BrowserRef& browser)
{
    CheckThread();
    BrowserState* state = Find(browser);
    if (state && state->failedLoad && state->failedLoad->showing && state->failedLoad->automatic)
        TryAgain(*state);
}

void SimpleHandler::OnNetworkChanged(const BrowserRef& browser)
{
    CheckThread();
    BrowserState* state = Find(browser);
    if (!state || !state->failedLoad || !state->failedLoad->showing || !state->failedLoad->automatic)
        return;
    const qint64 due = state->failedLoad->lastTryMs + NetworkRetryGapMs(state->failedLoad->attempts);
    const qint64 now = m_services.nowMs();
    if (now >= due)
        TryAgain(*state);
    else
        browser->ScheduleRetry(due - now);
}

bool SimpleHandler::CanOpenPopup() const
{
    CheckThread();
    // The first browser is the main one; every other is a pop-up.
    return m_openBrowsers.size() < kMaxPopups + 1;
}

void SimpleHandler::SetPlatformSites(PlatformSites sites)
{
    CheckThread();
    m_sites = std::move(sites);
}

bool SimpleHandler::OnBeforeBrowse(const BrowserRef& browser, const QString& url)
{
    CheckThread();
    const SiteAction action = m_sites.ForAddress(url);
    if (action == SiteAction::Show)
        return false;
    if (action == SiteAction::OpenOutside)
        OpenOutside(browser, url);
    const BrowserState* state = Find(browser);
    if (state && !state->showedSite && state->browser != FirstBrowser())
        browser->CloseBrowser();
    return true;
}

bool SimpleHandler::OnBeforeFrameBrowse(const BrowserRef& browser, const QString& url)
{
    CheckThread();
    const SiteAction action = m_sites.ForFrame(url);
    if (action == SiteAction::OpenOutside)
        OpenOutside(browser, url);
    return action != SiteAction::Show;
}

bool SimpleHandler::OnBeforePopup(const BrowserRef& opener, const QString& targetUrl)
{
    CheckThread();
    if (!CanOpenPopup())
        return true;
    // A window opened without an address is the opener's to fill in; where
    // it goes next is decided as it navigates.
    if (targetUrl.isEmpty())
        return false;
    const SiteAction action = m_sites.ForAddress(targetUrl);
    if (action == SiteAction::OpenOutside)
        OpenOutside(opener, targetUrl);
    return action != SiteAction::Show;
}

bool SimpleHandler::OnCertificateError(const QString& url) const
{
    CheckThread();
    const QUrl address(url);
    return (address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("wss")) &&
           m_sites.IsPlatformHost(address.host());
}

bool SimpleHandler::MayScriptClose(const BrowserRef& browser) const
{
    CheckThread();
    return FirstBrowser().get() != browser.get();
}

void SimpleHandler::OnBeforeContextMenu(ContextMenuModel& model)
{
    CheckThread();
    if (model.GetCount() > 0)
        model.Clear();
}

bool SimpleHandler::OnSaveRequested(const BrowserRef& browser)
{
    CheckThread();
    BrowserState* state = Find(browser);
    if (m_closingAll || !state || state->saves.Stopped())
        return false;
    if (!state->saves.Record(m_services.nowMs()))
        return true;
    bool stop = false;
    const bool save = m_services.confirmBox(browser->Window(), kRepeatedSaveQuestion, &stop);
    // Looked up again: the browser may have gone while the box was up.
    BrowserState* still = Find(browser);
    if (stop && still)
        still->saves.Stop();
    return save && !stop && still;
}

void SimpleHandler::OnRenderProcessCrashed(const BrowserRef& browser)
{
    CheckThread();
    BrowserState* state = Find(browser);
    if (!state)
        return;
    const qint64 now = m_services.nowMs();
    if (state->postPage) {
        // Reloading would send the user's form again.
        m_services.warningBox(QStringLiteral("页面意外终止。请按 F5 重新加载页面。"));
    } else if (state->lastCrashReloadMs < 0 || now - state->lastCrashReloadMs >= kCrashReloadQuietMs) {
        state->lastCrashReloadMs = now;
        browser->Reload(false);
        m_services.warningBox(QStringLiteral("页面意外终止，已重新加载。"));
    } else {
        m_services.warningBox(QStringLiteral("页面再次意外终止，请稍后刷新页面或重新启动程序。"));
    }
}

void SimpleHandler::CloseOpenBrowsers()
{
    CheckThread();
    m_closingAll = true;
    // A copy: closing a browser may remove it from the list while we walk.
    std::vector<BrowserRef> browsers;
    for (const BrowserState& state : m_openBrowsers)
        browsers.push_back(state.browser);
    for (const BrowserRef& b : browsers)
        b->CloseBrowser();
}

BrowserRef SimpleHandler::FirstBrowser() const
{
    CheckThread();
    return m_openBrowsers.empty() ? nullptr : m_openBrowsers.front().browser;
}

bool SimpleHandler::IsLastBrowserClosing() const
{
    CheckThread();
    return m_lastBrowserClosing;
}
