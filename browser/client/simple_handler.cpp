#include "browser/client/simple_handler.h"

#include "browser/client/error_page.h"
#include "browser/client/load_recovery.h"

#include <cassert>
#include <vector>

bool DialogGuard::Record(qint64 nowMs)
{
    while (!m_recent.empty() && nowMs - m_recent.front() >= kDialogWindowMs)
        m_recent.pop_front();
    const bool offer = int(m_recent.size()) >= kDialogsBeforeOffer;
    m_recent.push_back(nowMs);
    return offer;
}

void DialogGuard::Navigated()
{
    m_recent.clear();
    m_stopped = false;
}

SimpleHandler::SimpleHandler(HandlerServices services) : m_services(std::move(services)) {}

void SimpleHandler::AssertThread() const
{
    assert(std::this_thread::get_id() == m_thread);
}

void SetBrowserWindowTitle(const BrowserRef& browser, const QString& title)
{
    if (browser)
        browser->SetWindowTitle(title);
}

void SimpleHandler::OnTitleChange(const BrowserRef& browser, const QString& title)
{
    SetBrowserWindowTitle(browser, title);
}

void SimpleHandler::OnAfterCreated(const BrowserRef& browser)
{
    AssertThread();
    m_openBrowsers.push_back(browser);
}

bool SimpleHandler::DoClose(const BrowserRef&)
{
    AssertThread();
    if (m_openBrowsers.size() == 1)
        m_lastBrowserClosing = true;
    return false;
}

void SimpleHandler::OnBeforeClose(const BrowserRef& browser)
{
    AssertThread();
    for (auto it = m_openBrowsers.begin(); it != m_openBrowsers.end(); ++it) {
        if (it->get() == browser.get()) {
            m_openBrowsers.erase(it);
            break;
        }
    }
    m_dialogGuards.erase(browser.get());
    m_failedLoads.erase(browser.get());
    m_postPages.erase(browser.get());
    // The engine's message loop is Qt's own and must keep running after the
    // last browser went away, so there is no quit request to make here.
}

void SimpleHandler::OnLoadError(const BrowserRef& browser, int errorCode, const QString& errorText,
                                const QString& failedUrl, bool wasPost)
{
    if (!browser)
        return;
    const auto uri = LoadErrorPageUri(errorCode, errorText, failedUrl);
    if (!uri)
        return;
    FailedLoad& failed = m_failedLoads[browser.get()];
    // A failure of the address that failed before counts as one more try,
    // and the same page about it stays as it is rather than load again.
    const bool again = failed.url == failedUrl;
    const bool samePage = again && failed.page == *uri;
    // A form sent with POST is never sent again by itself.
    failed = {failedUrl, *uri, wasPost, IsNetworkFailure(errorCode) && !wasPost, again ? failed.attempts + 1 : 0, true};
    m_postPages.erase(browser.get());
    if (!samePage)
        browser->LoadURL(QString::fromStdString(*uri));
    if (failed.automatic)
        browser->ScheduleRetry(RetryDelayMs(failed.attempts));
}

bool SimpleHandler::OnJSDialog(const BrowserRef& browser, JSDialogType type, const QString& messageText,
                               const std::function<void(bool, const QString&)>& callback)
{
    AssertThread();
    if (type == JSDIALOGTYPE_PROMPT)
        return false;
    DialogGuard& guard = m_dialogGuards[browser.get()];
    if (m_closingAll || guard.Stopped()) {
        // An alert returns at once, a confirm as if cancelled.
        callback(type == JSDIALOGTYPE_ALERT, QString());
        return true;
    }
    bool stop = false;
    bool* offer = guard.Record(m_services.nowMs()) ? &stop : nullptr;
    bool ok = true;
    if (type == JSDIALOGTYPE_ALERT)
        m_services.alertBox(messageText, offer);
    else
        ok = m_services.confirmBox(messageText, offer);
    // The guard is looked up again: the browser may have gone while the box was up.
    if (stop && m_dialogGuards.count(browser.get()))
        m_dialogGuards[browser.get()].Stop();
    callback(ok, QString());
    return true;
}

void SimpleHandler::OnLoadStart(const BrowserRef& browser, const QString& url)
{
    if (auto it = m_dialogGuards.find(browser.get()); it != m_dialogGuards.end())
        it->second.Navigated();
    // Our own page about the failure is part of the failure.
    if (url.startsWith(QLatin1String("data:")))
        return;
    if (auto it = m_failedLoads.find(browser.get()); it != m_failedLoads.end()) {
        if (it->second.url == url)
            it->second.showing = false;
        else
            m_failedLoads.erase(it);  // the user went elsewhere
    }
}

void SimpleHandler::OnPageShown(const BrowserRef& browser, const QString& url, bool wasPost)
{
    if (url.startsWith(QLatin1String("data:")))
        return;
    m_failedLoads.erase(browser.get());
    if (wasPost)
        m_postPages.insert(browser.get());
    else
        m_postPages.erase(browser.get());
}

void SimpleHandler::OnReloadRequested(const BrowserRef& browser, bool bypassCache)
{
    AssertThread();
    if (!browser)
        return;
    if (const auto it = m_failedLoads.find(browser.get()); it != m_failedLoads.end() && it->second.showing) {
        if (!it->second.post) {
            browser->RetryLoad(it->second.url);
            return;
        }
        // The engine keeps no data of a form whose sending failed: the form
        // can only be sent again from its own page, by the user.
        if (m_services.confirmBox(kFailedFormQuestion, nullptr) && IsOpen(browser))
            browser->GoBack();
        return;
    }
    if (m_postPages.count(browser.get()) && !m_services.confirmBox(kResubmitQuestion, nullptr))
        return;
    // The box may have outlived the browser.
    if (IsOpen(browser))
        browser->Reload(bypassCache);
}

void SimpleHandler::OnRetryDue(const BrowserRef& browser)
{
    const auto it = m_failedLoads.find(browser.get());
    if (it != m_failedLoads.end() && it->second.showing && it->second.automatic)
        browser->RetryLoad(it->second.url);
}

bool SimpleHandler::IsOpen(const BrowserRef& browser) const
{
    for (const BrowserRef& b : m_openBrowsers) {
        if (b.get() == browser.get())
            return true;
    }
    return false;
}

bool SimpleHandler::CanOpenPopup() const
{
    AssertThread();
    // The first browser is the main one; every other is a pop-up.
    return m_openBrowsers.size() < kMaxPopups + 1;
}

bool SimpleHandler::MayScriptClose(const BrowserRef& browser) const
{
    return FirstBrowser().get() != browser.get();
}

void SimpleHandler::OnBeforeContextMenu(ContextMenuModel& model)
{
    if (model.GetCount() > 0)
        model.Clear();
}

void SimpleHandler::OnRenderProcessCrashed(const BrowserRef& browser)
{
    if (!browser)
        return;
    const qint64 now = m_services.nowMs();
    if (m_postPages.count(browser.get())) {
        // Reloading would send the user's form again.
        m_services.warningBox(QStringLiteral("页面意外终止。请按 F5 重新加载页面。"));
    } else if (m_lastCrashReloadMs < 0 || now - m_lastCrashReloadMs >= kCrashReloadQuietMs) {
        m_lastCrashReloadMs = now;
        browser->Reload(false);
        m_services.warningBox(QStringLiteral("页面意外终止，已重新加载。"));
    } else {
        m_services.warningBox(QStringLiteral("页面再次意外终止，请稍后刷新页面或重新启动程序。"));
    }
}

void SimpleHandler::CloseOpenBrowsers()
{
    AssertThread();
    m_closingAll = true;
    // A copy: closing a browser may remove it from the list while we walk.
    const std::vector<BrowserRef> browsers(m_openBrowsers.begin(), m_openBrowsers.end());
    for (const BrowserRef& b : browsers)
        b->CloseBrowser();
}

BrowserRef SimpleHandler::FirstBrowser() const
{
    AssertThread();
    return m_openBrowsers.empty() ? nullptr : m_openBrowsers.front();
}

bool SimpleHandler::IsLastBrowserClosing() const
{
    return m_lastBrowserClosing;
}
