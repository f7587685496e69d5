#include "client/simple_handler.h"

#include "client/load_recovery.h"
#include "client/notification_book.h"
#include "client/notification_permissions.h"
#include "client/page_zoom.h"
#include "base/profile_file.h"

#include <QTemporaryDir>
#include <cmath>
#include <tuple>

#include <gtest/gtest.h>

namespace {

struct FakeBrowser : Browser {
    int closes = 0;
    std::vector<QString> loads;
    QString title;
    void CloseBrowser() override { ++closes; }
    void LoadURL(const QString& url) override { loads.push_back(url); }
    void SetWindowTitle(const QString& t) override { title = t; }
    int reloads = 0;
    int bypassingReloads = 0;
    void Reload(bool bypassCache) override { ++(bypassCache ? bypassingReloads : reloads); }
    std::vector<QString> retries;
    void RetryLoad(const QString& url) override { retries.push_back(url); }
    int backs = 0;
    void GoBack() override { ++backs; }
    std::vector<qint64> scheduled;
    void ScheduleRetry(qint64 delayMs) override { scheduled.push_back(delayMs); }
};

struct FakeMenu : ContextMenuModel {
    int count;
    bool cleared = false;
    explicit FakeMenu(int n) : count(n) {}
    int GetCount() const override { return count; }
    void Clear() override
    {
        cleared = true;
        count = 0;
    }
};

struct Harness {
    std::vector<QString> alerts;
    std::vector<QString> confirms;
    std::vector<QString> warnings;
    qint64 now = 1000;
    bool confirmAnswer = true;
    bool tickStop = false;
    std::vector<bool> offers;  // whether each box offered to stop the page's boxes
    std::vector<QString> openedOutside;
    std::shared_ptr<SimpleHandler> handler;

    size_t Boxes() const { return alerts.size() + confirms.size(); }

    Harness()
    {
        HandlerServices s;
        s.alertBox = [this](QWidget*, const QString& t, bool* stop) {
            alerts.push_back(t);
            offers.push_back(stop != nullptr);
            if (stop)
                *stop = tickStop;
        };
        s.confirmBox = [this](QWidget*, const QString& t, bool* stop) {
            confirms.push_back(t);
            offers.push_back(stop != nullptr);
            if (stop)
                *stop = tickStop;
            return confirmAnswer;
        };
        s.warningBox = [this](const QString& t) { warnings.push_back(t); };
        s.nowMs = [this] { return now; };
        s.openOutside = [this](const QString& url) { openedOutside.push_back(url); };
        handler = std::make_shared<SimpleHandler>(std::move(s));
    }
};

}  // namespace

TEST(SimpleHandler, ListAndFlagRules)
{
    Harness h;
    auto main = std::make_shared<FakeBrowser>();
    auto popup = std::make_shared<FakeBrowser>();
    auto stranger = std::make_shared<FakeBrowser>();

    EXPECT_EQ(h.handler->FirstBrowser(), nullptr);
    h.handler->OnAfterCreated(main);
    h.handler->OnAfterCreated(popup);
    EXPECT_EQ(h.handler->FirstBrowser(), main);

    // A pop-up's close with two browsers open leaves the flag alone.
    h.handler->DoClose(popup);
    EXPECT_FALSE(h.handler->IsLastBrowserClosing());
    h.handler->OnBeforeClose(popup);
    EXPECT_EQ(h.handler->FirstBrowser(), main);

    // A browser that is not listed removes nothing.
    h.handler->OnBeforeClose(stranger);
    EXPECT_EQ(h.handler->FirstBrowser(), main);

    // The last one: the flag is set, and stays set.
    h.handler->DoClose(main);
    EXPECT_TRUE(h.handler->IsLastBrowserClosing());
    h.handler->OnBeforeClose(main);
    EXPECT_EQ(h.handler->FirstBrowser(), nullptr);
    h.handler->OnAfterCreated(popup);
    EXPECT_TRUE(h.handler->IsLastBrowserClosing());
}

TEST(SimpleHandler, OnBeforeCloseRemovesOnlyTheFirstMatch)
{
    Harness h;
    auto a = std::make_shared<FakeBrowser>();
    auto b = std::make_shared<FakeBrowser>();
    h.handler->OnAfterCreated(a);
    h.handler->OnAfterCreated(b);
    h.handler->OnAfterCreated(a);
    h.handler->OnBeforeClose(a);
    EXPECT_EQ(h.handler->FirstBrowser(), b);
    h.handler->OnBeforeClose(b);
    EXPECT_EQ(h.handler->FirstBrowser(), a);
}

TEST(SimpleHandler, CloseOpenBrowsersClosesEachOnceAndWalksACopy)
{
    Harness h;
    auto a = std::make_shared<FakeBrowser>();
    auto b = std::make_shared<FakeBrowser>();
    h.handler->OnAfterCreated(a);
    h.handler->OnAfterCreated(b);
    h.handler->CloseOpenBrowsers();
    EXPECT_EQ(a->closes, 1);
    EXPECT_EQ(b->closes, 1);

    // Browsers that leave the list while it is walked do not disturb the walk.
    struct SelfRemoving : FakeBrowser {
        SimpleHandler* handler = nullptr;
        std::shared_ptr<Browser> self;
        void CloseBrowser() override
        {
            FakeBrowser::CloseBrowser();
            handler->OnBeforeClose(self);
        }
    };
    Harness h2;
    std::vector<std::shared_ptr<SelfRemoving>> all;
    for (int i = 0; i < 3; ++i) {
        auto s = std::make_shared<SelfRemoving>();
        s->handler = h2.handler.get();
        s->self = s;
        h2.handler->OnAfterCreated(s);
        all.push_back(s);
    }
    h2.handler->CloseOpenBrowsers();
    for (auto& s : all) {
        EXPECT_EQ(s->closes, 1);
        s->self.reset();
    }
    EXPECT_EQ(h2.handler->FirstBrowser(), nullptr);
    h2.handler->CloseOpenBrowsers();  // empty: nothing to do
}

TEST(SimpleHandler, TitleGoesToTheBrowsersOwnWindowUnchanged)
{
    Harness h;
    auto b = std::make_shared<FakeBrowser>();
    h.handler->OnTitleChange(b, QStringLiteral("运单 %s <b>"));
    EXPECT_EQ(b->title, QStringLiteral("运单 %s <b>"));
}

TEST(SimpleHandler, LoadErrorShowsOurPageExceptForAbortedLoads)
{
    Harness h;
    auto b = std::make_shared<FakeBrowser>();
    h.handler->OnAfterCreated(b);
    h.handler->OnLoadError(b, -3, "net::ERR_ABORTED", "http://a/", false);
    EXPECT_TRUE(b->loads.empty());
    h.handler->OnLoadError(b, -105, "net::ERR_NAME_NOT_RESOLVED", "http://a/", false);
    ASSERT_EQ(b->loads.size(), 1u);
    EXPECT_TRUE(b->loads[0].startsWith("data:text/html;base64,"));
}

TEST(SimpleHandler, JavaScriptDialogs)
{
    Harness h;
    struct Call {
        bool ran = false;
        bool success = false;
    };
    auto record = [](Call& c) { return [&c](bool ok, const QString&) { c.ran = true; c.success = ok; }; };

    auto page = std::make_shared<FakeBrowser>();
    h.handler->OnAfterCreated(page);
    Call alert;
    EXPECT_TRUE(h.handler->OnJSDialog(page, JSDIALOGTYPE_ALERT, "100% %s %n", record(alert)));
    EXPECT_EQ(h.alerts, std::vector<QString>{"100% %s %n"});
    EXPECT_TRUE(alert.ran && alert.success);

    for (bool answer : {true, false}) {
        Call confirm;
        h.confirmAnswer = answer;
        EXPECT_TRUE(h.handler->OnJSDialog(page, JSDIALOGTYPE_CONFIRM, "", record(confirm)));
        EXPECT_TRUE(confirm.ran);
        EXPECT_EQ(confirm.success, answer);
    }
    EXPECT_EQ(h.confirms.size(), 2u);

    Call prompt;
    EXPECT_FALSE(h.handler->OnJSDialog(page, JSDIALOGTYPE_PROMPT, "x", record(prompt)));
    EXPECT_FALSE(prompt.ran);
    EXPECT_EQ(h.Boxes(), 3u);
}

TEST(SimpleHandler, ContextMenuIsClearedWhenItHasEntries)
{
    Harness h;
    for (const int count : {5, 0}) {
        FakeMenu menu(count);
        h.handler->OnBeforeContextMenu(menu);
        EXPECT_EQ(menu.cleared, count > 0) << count;
        EXPECT_EQ(menu.GetCount(), 0);
    }
}

TEST(SimpleHandler, CrashedRendererIsReloadedOnceAndTheUserIsToldEachTime)
{
    Harness h;
    auto b = std::make_shared<FakeBrowser>();
    h.handler->OnAfterCreated(b);
    h.handler->OnRenderProcessCrashed(b);
    EXPECT_EQ(b->reloads, 1);
    h.now += 5000;
    h.handler->OnRenderProcessCrashed(b);  // again at once: no reload loop
    EXPECT_EQ(b->reloads, 1);
    h.now += kCrashReloadQuietMs;
    h.handler->OnRenderProcessCrashed(b);
    EXPECT_EQ(b->reloads, 2);
    EXPECT_EQ(h.warnings.size(), 3u);
    // Pages that shared the renderer lose it together: each is reloaded.
    auto other = std::make_shared<FakeBrowser>();
    h.handler->OnAfterCreated(other);
    h.handler->OnRenderProcessCrashed(other);
    EXPECT_EQ(other->reloads, 1);
}

TEST(SimpleHandler, APageRaisingBoxAfterBoxIsOfferedAStopThatHoldsUntilItNavigates)
{
    Harness h;
    auto page = std::make_shared<FakeBrowser>();
    auto other = std::make_shared<FakeBrowser>();
    h.handler->OnAfterCreated(page);
    h.handler->OnAfterCreated(other);
    bool success = false;
    bool shown = false;  // whether the last dialog raised a box
    auto box = [&](const BrowserRef& b, JSDialogType type) {
        success = false;
        const size_t before = h.Boxes();
        h.handler->OnJSDialog(b, type, "x", [&](bool ok, const QString&) { success = ok; });
        shown = h.Boxes() > before;
    };

    // Two boxes, then 10 s of quiet: no offer. Then three within 10 s: the third offers.
    struct Step {
        qint64 at;
        bool offered;
    } steps[] = {{0, false}, {1000, false}, {11000, false}, {12000, false}, {20999, true}, {21000, true}};
    for (const Step& step : steps) {
        h.now = step.at;
        box(page, JSDIALOGTYPE_ALERT);
        EXPECT_EQ(h.offers.back(), step.offered) << step.at;
    }

    // Ticked: the page's alerts return at once and its confirms answer false,
    // with no box; another page is not affected.
    h.tickStop = true;
    box(page, JSDIALOGTYPE_CONFIRM);
    EXPECT_TRUE(success);  // the ticked confirm itself answered OK
    h.tickStop = false;
    const size_t boxes = h.alerts.size() + h.confirms.size();
    box(page, JSDIALOGTYPE_ALERT);
    EXPECT_TRUE(success && !shown);
    box(page, JSDIALOGTYPE_CONFIRM);
    EXPECT_TRUE(!success && !shown);
    EXPECT_EQ(h.Boxes(), boxes);
    box(other, JSDIALOGTYPE_CONFIRM);
    EXPECT_TRUE(success && shown);

    // A navigation gives the page its boxes back, without an offer at first.
    h.handler->OnLoadStart(page, "http://a/next");
    box(page, JSDIALOGTYPE_ALERT);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(h.offers.back());

    // Once the window closes, no page gets a box any more.
    h.handler->CloseOpenBrowsers();
    box(other, JSDIALOGTYPE_CONFIRM);
    EXPECT_TRUE(!success && !shown);
}

TEST(SimpleHandler, PopupLimitAndScriptCloses)
{
    Harness h;
    auto main = std::make_shared<FakeBrowser>();
    h.handler->OnAfterCreated(main);
    std::vector<BrowserRef> popups;
    while (h.handler->CanOpenPopup()) {
        popups.push_back(std::make_shared<FakeBrowser>());
        h.handler->OnAfterCreated(popups.back());
        ASSERT_LE(popups.size(), kMaxPopups);
    }
    EXPECT_EQ(popups.size(), kMaxPopups);
    h.handler->OnBeforeClose(popups.back());
    EXPECT_TRUE(h.handler->CanOpenPopup());

    EXPECT_FALSE(h.handler->MayScriptClose(main));
    EXPECT_TRUE(h.handler->MayScriptClose(popups.front()));
}

TEST(SimpleHandler, OtherSitesGoToTheUsersBrowser)
{
    Harness h;
    auto main = std::make_shared<FakeBrowser>();
    auto popup = std::make_shared<FakeBrowser>();
    auto empty = std::make_shared<FakeBrowser>();
    for (const auto& b : {main, popup, empty}) {
        h.handler->OnAfterCreated(b);
        h.handler->OnUserInput(b);  // the user's click; the limits are the next test's
    }
    h.handler->SetPlatformSites(PlatformSites(SiteRules{{"www.vantor-freight.example"}, {}, true}));
    h.handler->OnPageShown(main, "http://www.vantor-freight.example/80417fahuo/index.html", false);
    h.handler->OnPageShown(popup, "http://www.vantor-freight.example/80417fahuo/list.html", false);
    h.handler->OnPageShown(empty, "about:blank", false);

    const QString platform = "http://files.vantor-freight.example/a.pdf";
    const QString partner = "https://partner.example/login?next=%2F";
    struct Case {
        std::shared_ptr<FakeBrowser> browser;
        QString url;
        bool cancelled;
        bool openedOutside;
        int closes;  // of the browser, after the case
    } cases[] = {
        {main, platform, false, false, 0},
        {main, partner, true, true, 0},              // the main window stays where it was
        {main, "file:///etc/passwd", true, false, 0},
        {popup, partner, true, true, 0},             // a pop-up with a page of the platform stays
        {empty, "data:text/html,wait", false, false, 0},
        {empty, "mailto:ops@partner.example", true, true, 1},  // one opened empty has nothing left
    };
    for (const Case& c : cases) {
        h.openedOutside.clear();
        EXPECT_EQ(h.handler->OnBeforeBrowse(c.browser, c.url), c.cancelled) << c.url.toStdString();
        EXPECT_EQ(h.openedOutside, c.openedOutside ? std::vector<QString>{c.url} : std::vector<QString>{})
            << c.url.toStdString();
        EXPECT_EQ(c.browser->closes, c.closes) << c.url.toStdString();
    }

    // New windows: the platform's and empty ones open, other sites go out.
    h.openedOutside.clear();
    EXPECT_FALSE(h.handler->OnBeforePopup(main, ""));
    EXPECT_FALSE(h.handler->OnBeforePopup(main, "about:blank"));
    EXPECT_FALSE(h.handler->OnBeforePopup(main, platform));
    EXPECT_TRUE(h.handler->OnBeforePopup(main, partner));
    EXPECT_TRUE(h.handler->OnBeforePopup(main, "javascript:void(0)"));
    EXPECT_EQ(h.openedOutside, std::vector<QString>{partner});
    std::vector<BrowserRef> more;
    while (h.handler->CanOpenPopup()) {
        more.push_back(std::make_shared<FakeBrowser>());
        h.handler->OnAfterCreated(more.back());
    }
    EXPECT_TRUE(h.handler->OnBeforePopup(main, platform));

    // Certificates: forgiven for the platform's servers only.
    EXPECT_TRUE(h.handler->OnCertificateError("https://www.vantor-freight.example/"));
    EXPECT_TRUE(h.handler->OnCertificateError("https://img.vantor-freight.example:8443/x.png"));
    EXPECT_FALSE(h.handler->OnCertificateError(partner));
    EXPECT_FALSE(h.handler->OnCertificateError("https://vantor-freight.example.evil.test/"));
}

TEST(SimpleHandler, OnlyTheUsersActionReachesTheDesktopAndOnlyAFewAMinute)
{
    Harness h;
    auto main = std::make_shared<FakeBrowser>();
    auto popup = std::make_shared<FakeBrowser>();
    auto other = std::make_shared<FakeBrowser>();
    h.handler->OnAfterCreated(main);
    h.handler->OnAfterCreated(popup, main);
    h.handler->OnAfterCreated(other);
    h.handler->SetPlatformSites(PlatformSites(SiteRules{{"www.vantor-freight.example"}, {}, true}));
    const QString partner = "https://partner.example/";
    size_t launches = 0;
    auto launched = [&] {
        const bool more = h.openedOutside.size() > launches;
        launches = h.openedOutside.size();
        return more;
    };

    // Nothing the user did: a timer's or a frame's address is dropped, the
    // navigation still cancelled.
    EXPECT_TRUE(h.handler->OnBeforePopup(main, partner));
    EXPECT_TRUE(h.handler->OnBeforeBrowse(main, "mailto:a@partner.example"));
    EXPECT_FALSE(launched());
    // A click: a second long, in the page and the pop-ups it opened, not in
    // another window.
    h.handler->OnUserInput(main);
    h.now += kUserActionMs;
    EXPECT_TRUE(h.handler->OnBeforeBrowse(other, partner));
    EXPECT_FALSE(launched());
    EXPECT_TRUE(h.handler->OnBeforeBrowse(popup, partner));
    EXPECT_TRUE(launched());
    h.now += 1;
    EXPECT_TRUE(h.handler->OnBeforePopup(main, partner));
    EXPECT_FALSE(launched());
    // A few a minute, however often the user clicks: the pop-up's count is
    // its opener's.
    for (int i = 1; i < kLaunchesPerWindow; ++i) {
        h.handler->OnUserInput(main);
        EXPECT_TRUE(h.handler->OnBeforePopup(main, partner));
        EXPECT_TRUE(launched()) << i;
    }
    h.handler->OnUserInput(popup);
    EXPECT_TRUE(h.handler->OnBeforePopup(popup, partner));
    EXPECT_FALSE(launched());
    h.now += kLaunchWindowMs;
    h.handler->OnUserInput(popup);
    EXPECT_TRUE(h.handler->OnBeforePopup(popup, partner));
    EXPECT_TRUE(launched());

    // Frames: any site shows in one, mail goes out for the user, no other
    // scheme is ever handed to the desktop, clicked or not.
    h.handler->OnUserInput(other);
    struct Case {
        const char* url;
        bool cancelled;
        bool launched;
    } frames[] = {
        {"https://maps.partner.example/embed", false, false},
        {"http://www.vantor-freight.example/list", false, false},
        {"about:blank", false, false},
        {"blob:https://maps.partner.example/0b4e", false, false},
        {"blob:null/0b4e", true, false},
        {"smb://fileserver/share", true, false},
        {"sftp://host/x", true, false},
        {"apt:vantor", true, false},
        {"ms-word:ofe|u|http://x/a.doc", true, false},
        {"file:///etc/passwd", true, false},
        {"vantor-unknown:x", true, false},
        {"mailto:ops@partner.example", true, true},
    };
    for (const Case& c : frames) {
        EXPECT_EQ(h.handler->OnBeforeFrameBrowse(other, c.url), c.cancelled) << c.url;
        EXPECT_EQ(launched(), c.launched) << c.url;
    }
}

TEST(SimpleHandler, APageThatAsksToSaveAgainAndAgainIsOfferedToBeStopped)
{
    Harness h;
    auto page = std::make_shared<FakeBrowser>();
    h.handler->OnAfterCreated(page);
    // Two saves go straight to the dialog; the third within 10 s asks first.
    EXPECT_TRUE(h.handler->OnSaveRequested(page));
    EXPECT_TRUE(h.handler->OnSaveRequested(page));
    EXPECT_EQ(h.Boxes(), 0u);
    h.confirmAnswer = false;
    EXPECT_FALSE(h.handler->OnSaveRequested(page));  // the user said no to this one
    h.confirmAnswer = true;
    EXPECT_TRUE(h.handler->OnSaveRequested(page));
    EXPECT_EQ(h.confirms, (std::vector<QString>{kRepeatedSaveQuestion, kRepeatedSaveQuestion}));
    EXPECT_EQ(h.offers, (std::vector<bool>{true, true}));
    // Stopped: no dialog and no box until the page shows another page.
    h.tickStop = true;
    EXPECT_FALSE(h.handler->OnSaveRequested(page));
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(h.handler->OnSaveRequested(page));
    EXPECT_EQ(h.Boxes(), 3u);
    h.handler->OnPageShown(page, "http://a.example/next", false);
    h.now += kDialogWindowMs;
    EXPECT_TRUE(h.handler->OnSaveRequested(page));
    // Nothing for a closed browser, or once the window closes.
    h.handler->CloseOpenBrowsers();
    EXPECT_FALSE(h.handler->OnSaveRequested(page));
    EXPECT_FALSE(h.handler->OnSaveRequested(std::make_shared<FakeBrowser>()));
}

namespace {
// A browser showing our page about a failed load of `url`.
std::shared_ptr<FakeBrowser> ShowingAFailure(Harness& h, const QString& url, int code, const char* text)
{
    auto b = std::make_shared<FakeBrowser>();
    h.handler->OnAfterCreated(b);
    h.handler->OnLoadStart(b, url);
    h.handler->OnLoadError(b, code, text, url, false);
    h.handler->OnLoadStart(b, b->loads.back());
    return b;
}
}  // namespace

TEST(SimpleHandler, AFlappingLinkTriesAFailedPageAtMostOnceASecondAndTheUsersF5AtOnce)
{
    Harness h;
    const QString url = "http://a/list";
    auto b = ShowingAFailure(h, url, -106, "net::ERR_INTERNET_DISCONNECTED");
    // Two seconds of network events, one every 10 ms, each try failing at once.
    for (int i = 0; i < 200; ++i) {
        h.now += 10;
        const size_t tries = b->retries.size();
        h.handler->OnNetworkChanged(b);
        if (b->retries.size() > tries) {
            h.handler->OnLoadStart(b, url);
            h.handler->OnLoadError(b, -106, "net::ERR_INTERNET_DISCONNECTED", url, false);
        }
    }
    // One try, once the first gap (1 s) was over; the next gap is 2 s.
    EXPECT_EQ(b->retries.size(), 1u);
    // An event within the gap brings the next try forward to the gap's end.
    EXPECT_EQ(b->scheduled.back(), NetworkRetryGapMs(1) - 1000);
    // The user's F5 is never held back.
    h.handler->OnReloadRequested(b, false);
    EXPECT_EQ(b->retries.size(), 2u);
}

TEST(SimpleHandler, AFailedLoadIsTriedAgainWithGrowingPausesUntilTheUserGoesElsewhere)
{
    Harness h;
    const QString url = "http://a/list";
    auto b = ShowingAFailure(h, url, -324, "net::ERR_EMPTY_RESPONSE");
    EXPECT_EQ(b->scheduled, std::vector<qint64>{2000});

    // Each failed try waits twice as long; the network coming back tries at once.
    for (int i = 0; i < 2; ++i) {
        h.handler->OnRetryDue(b);
        ASSERT_EQ(b->retries.size(), size_t(i + 1));
        EXPECT_EQ(b->retries.back(), url);
        h.handler->OnLoadStart(b, url);
        h.handler->OnRetryDue(b);  // a pause over while the try loads starts nothing
        EXPECT_EQ(b->retries.size(), size_t(i + 1));
        if (i == 0)
            h.handler->OnLoadError(b, -324, "net::ERR_EMPTY_RESPONSE", url, false);
        else
            h.handler->OnLoadError(b, -102, "net::ERR_CONNECTION_REFUSED", url, false);
    }
    EXPECT_EQ(b->scheduled, (std::vector<qint64>{2000, 4000, 8000}));
    // The same failure keeps its page as it is; another one gets its own.
    EXPECT_EQ(b->loads.size(), 2u);
    h.now += NetworkRetryGapMs(2);  // the network came back, a while after the last try
    h.handler->OnNetworkChanged(b);
    EXPECT_EQ(b->retries.size(), 3u);

    // F5 tries the failed address, not our page.
    h.handler->OnReloadRequested(b, false);
    EXPECT_EQ(b->retries.size(), 4u);
    EXPECT_EQ(b->reloads, 0);

    // A try that works shows the page and ends the tries.
    h.handler->OnLoadStart(b, url);
    h.handler->OnPageShown(b, url, false);
    h.handler->OnRetryDue(b);
    EXPECT_EQ(b->retries.size(), 4u);
    h.handler->OnReloadRequested(b, true);
    EXPECT_EQ(b->bypassingReloads, 1);

    // The user going elsewhere ends them too.
    h.handler->OnLoadError(b, -105, "net::ERR_NAME_NOT_RESOLVED", url, false);
    EXPECT_EQ(b->scheduled.back(), 2000);  // a new failure starts again at the first pause
    h.handler->OnLoadStart(b, "http://a/other");
    h.handler->OnRetryDue(b);
    EXPECT_EQ(b->retries.size(), 4u);

    // Failures the network did not cause are not tried by themselves.
    const size_t scheduled = b->scheduled.size();
    h.handler->OnLoadError(b, -200, "net::ERR_CERT_COMMON_NAME_INVALID", url, false);
    h.handler->OnLoadError(b, -312, "net::ERR_UNSAFE_PORT", "http://a:25/", false);
    EXPECT_EQ(b->scheduled.size(), scheduled);
}

TEST(SimpleHandler, AFormSentWithPostIsSentAgainOnlyWithTheUsersWord)
{
    Harness h;
    auto b = std::make_shared<FakeBrowser>();
    h.handler->OnAfterCreated(b);
    const QString url = "http://a/waybill/save";

    // A failed submission is never tried by itself, not even when the network returns.
    h.handler->OnLoadError(b, -101, "net::ERR_CONNECTION_RESET", url, true);
    h.handler->OnLoadStart(b, b->loads.back());
    EXPECT_TRUE(b->scheduled.empty());
    h.handler->OnRetryDue(b);
    EXPECT_TRUE(b->retries.empty());

    // F5 asks; Cancel stays, OK goes back to the form, which the engine no
    // longer holds: nothing is ever sent again from here.
    h.confirmAnswer = false;
    h.handler->OnReloadRequested(b, false);
    ASSERT_EQ(h.confirms.size(), 1u);
    EXPECT_EQ(h.confirms[0], kFailedFormQuestion);
    EXPECT_EQ(b->backs, 0);
    h.confirmAnswer = true;
    h.handler->OnReloadRequested(b, false);
    EXPECT_EQ(b->backs, 1);
    EXPECT_TRUE(b->retries.empty());
    EXPECT_EQ(b->reloads, 0);

    // A page a form made asks before a reload too, and a crash does not reload it.
    h.handler->OnLoadStart(b, url);
    h.handler->OnPageShown(b, url, true);
    h.confirmAnswer = false;
    h.handler->OnReloadRequested(b, false);
    EXPECT_EQ(h.confirms.size(), 3u);
    EXPECT_EQ(h.confirms[2], kResubmitQuestion);
    EXPECT_EQ(b->reloads, 0);
    h.confirmAnswer = true;
    h.handler->OnReloadRequested(b, false);
    EXPECT_EQ(b->reloads, 1);
    h.handler->OnRenderProcessCrashed(b);
    EXPECT_EQ(b->reloads, 1);
    EXPECT_EQ(h.warnings.size(), 1u);

    // A plain page reloads without a question.
    h.handler->OnLoadStart(b, "http://a/list");
    h.handler->OnPageShown(b, "http://a/list", false);
    h.handler->OnReloadRequested(b, false);
    EXPECT_EQ(b->reloads, 2);
    EXPECT_EQ(h.confirms.size(), 4u);
}
