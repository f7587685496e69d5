#include "browser/browser_page.h"

#include "browser/proxy_login_box.h"

#include "browser/browser_runtime.h"
#include "browser/browser_view.h"
#include "client/notification_permissions.h"
#include "client/page_zoom.h"
#include "client/popup_placement.h"
#include "browser/page_dialog.h"

#include <QAuthenticator>
#include <QInputDialog>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif
#include <QWebEngineUrlRequestInterceptor>
#include <utility>

// Sees each request of this page for a main-frame document; the engine calls
// it on the GUI thread.
class BrowserPage::DocumentRequests : public QWebEngineUrlRequestInterceptor {
public:
    explicit DocumentRequests(BrowserPage& page) : QWebEngineUrlRequestInterceptor(&page), m_page(page) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            return;
        m_page.m_lastDocumentUrl = info.requestUrl();
        m_page.m_lastDocumentPost = info.requestMethod() == "POST";
    }

private:
    BrowserPage& m_page;
};

BrowserPage::BrowserPage(BrowserView& view)
    : QWebEnginePage(view.Runtime().Profile(), &view), m_view(view)
{
    m_requests = new DocumentRequests(*this);
    setUrlRequestInterceptor(m_requests);
    connect(this, &QWebEnginePage::loadingChanged, this, &BrowserPage::OnLoadingChanged);
    // The engine keeps a level per frame host and, when a navigation moves
    // the page to a new one whose renderer is still starting, does not carry
    // the level over (Qt re-applies it only for a renderer already running):
    // it is set again as the new document commits. Qt 6.8 loses it so too,
    // less often.
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) { ApplyZoomFor(url); });
    // Notifications are the one permission a page may ask for; the user
    // answers once per site. The question does not hold up the page, and
    // the page may be gone by the time it is answered. Everything else
    // (camera, location …) is refused at once rather than left waiting.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    connect(this, &QWebEnginePage::permissionRequested, this, [this](QWebEnginePermission permission) {
        if (permission.permissionType() != QWebEnginePermission::PermissionType::Notifications) {
            permission.deny();
            return;
        }
        QPointer<BrowserPage> page(this);
        m_view.Runtime().NotificationAnswers().Ask(
            permission.origin().toString(), m_view.Runtime().AskUser(m_view.window()),
            [page, permission](bool yes) mutable {
                if (!page || !permission.isValid())
                    return;
                if (yes)
                    permission.grant();
                else
                    permission.deny();
            });
    });
#else
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
        if (feature != Notifications) {
            setFeaturePermission(origin, feature, PermissionDeniedByUser);
            return;
        }
        QPointer<BrowserPage> page(this);
        m_view.Runtime().NotificationAnswers().Ask(
            origin.toString(), m_view.Runtime().AskUser(m_view.window()), [page, origin](bool yes) {
                if (page)
                    page->setFeaturePermission(origin, Notifications,
                                               yes ? PermissionGrantedByUser : PermissionDeniedByUser);
            });
    });
#endif
    // The platform's servers are reached whatever their certificates say;
    // any other site's refusal stands, and its page is our page about it.
    connect(this, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError& error) {
        QWebEngineCertificateError e = error;
        if (m_view.Handler()->OnCertificateError(error.url().toString(QUrl::FullyEncoded)))
            e.acceptCertificate();
        else
            e.rejectCertificate();
    });
    connect(this, &QWebEnginePage::newWindowRequested, this, &BrowserPage::OpenPopup);
    // The engine takes the proxy from its switches but not the user name and
    // password written in its address; left unanswered, Qt answers with an
    // empty name, again and again, until the engine gives up.
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl&, QAuthenticator* login, const QString& proxyHost) {
                ProxyLogins& logins = m_view.Runtime().ProxyAnswers();
                ProxyLogins::Answer answer = logins.Challenge(proxyHost);
                if (answer.what == ProxyLogins::Do::AskUser) {
                    // The engine waits for the answer; the box may outlive
                    // the page's window, and the login then goes unused.
                    QPointer<BrowserPage> alive(this);
                    logins.Typed(proxyHost, AskProxyLogin(m_view.window(), proxyHost, answer.again));
                    answer = logins.Challenge(proxyHost);
                    if (!alive)
                        return;
                }
                if (answer.what == ProxyLogins::Do::Give) {
                    login->setUser(answer.user);
                    login->setPassword(answer.password);
                    return;
                }
                // A null answer cancels; the proxy's refusal then ends the
                // load, and our page says why.
                *login = QAuthenticator();
                m_proxyRefusal = answer.why;
            });
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    // The engine hands an address it cannot show to the desktop once this
    // accepts it, from a frame as from the page itself.
    const QString address = url.toString(QUrl::FullyEncoded);
    if (!isMainFrame)
        return !m_view.Handler()->OnBeforeFrameBrowse(m_view.Ref(), address);
    return !m_view.Handler()->OnBeforeBrowse(m_view.Ref(), address);
}

bool BrowserPage::WasPost(const QUrl& url) const
{
    return m_lastDocumentPost && m_lastDocumentUrl == url;
}

void BrowserPage::OnLoadingChanged(const QWebEngineLoadingInfo& info)
{
    const BrowserRef& ref = m_view.Ref();
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // Qt before 6.6 drops a page's interceptor when the page takes over
        // a pop-up's contents from the engine, and a pop-up's form would then
        // be sent again without asking. A navigation starts before its
        // request does, so setting it again here is in time.
        setUrlRequestInterceptor(m_requests);
        ApplyZoomFor(info.url());
        m_view.Handler()->OnLoadStart(ref, info.url().toString());
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        return;  // a stopped load is left as it is
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        // And again here: a pop-up's first page on Qt 6.8 starts before the
        // client sees it. Then the page is asked what it shows.
        ApplyZoomFor(info.url());
        ConfirmZoom(info.url(), 0);
        m_view.Handler()->OnPageShown(ref, info.url().toString(), WasPost(info.url()));
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        break;
    }
    // A proxy's refusal is no page of the site's: ours says what it wants.
    constexpr int kProxyAuthenticationRequired = 407;
    constexpr int kErrProxyAuthRequested = -127;
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain
        && info.errorCode() == kProxyAuthenticationRequired) {
        const QString why = m_proxyRefusal.isEmpty() ? QStringLiteral("the proxy needs a user name and password")
                                                     : std::exchange(m_proxyRefusal, QString());
        m_view.Handler()->OnLoadError(ref, kErrProxyAuthRequested, why, info.url().toString(), WasPost(info.url()));
        return;
    }
    // An HTTP error status comes with the server's own page, which shows.
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        m_view.Handler()->OnPageShown(ref, info.url().toString(), WasPost(info.url()));
        return;
    }
    // Our own page never gets a page about itself, so a failure to show it
    // cannot turn into an endless loop.
    if (info.url().scheme() == QLatin1String("data"))
        return;
    m_view.Handler()->OnLoadError(ref, info.errorCode(), info.errorString(), info.url().toString(),
                                  WasPost(info.url()));
}

void BrowserPage::ApplyZoomFor(const QUrl& url)
{
    // The new page's host's level, set as its navigation starts, so the
    // page's first paint is usually at that level already; our own pages
    // keep the level they have.
    const QString host = ZoomHostKey(url.toString());
    if (host.isEmpty())
        return;
    const double factor = m_view.Runtime().ZoomLevels().For(host);
    if (!qFuzzyCompare(factor, zoomFactor()))
        setZoomFactor(factor);
}

void BrowserPage::ConfirmZoom(const QUrl& url, int tries)
{
    // While a navigation is pending the engine sends the renderer the
    // host's default level, not the page's, and a level set then (as Qt
    // does itself when a pop-up's first page moves to its own renderer) is
    // recorded but never sent: the engine reports the level and the page
    // shows 100 %. Asked in a world of the client's own, so the page's
    // script cannot answer for it.
    runJavaScript(QStringLiteral("window.devicePixelRatio"), QWebEngineScript::ApplicationWorld,
                  [this, url, tries](const QVariant& shown) {
                      // No answer: the page is going, or moved on to a load of its own.
                      if (!shown.isValid() || url != this->url() || isLoading())
                          return;
                      const double factor = zoomFactor();
                      const std::optional<int> again =
                          NextZoomCheckMs(shown.toDouble(), m_view.devicePixelRatioF(), factor, tries);
                      if (!again)
                          return;
                      // The engine sends only a change.
                      setZoomFactor(factor > 1.0 ? factor * 0.999 : factor * 1.001);
                      setZoomFactor(factor);
                      QTimer::singleShot(*again, this, [this, url, tries] { ConfirmZoom(url, tries + 1); });
                  });
}

void BrowserPage::OpenPopup(QWebEngineNewWindowRequest& request)
{
    // A request left unanswered opens nothing, and the engine closes the
    // window it had made for the page's script.
    if (m_view.Handler()->OnBeforePopup(m_view.Ref(), request.requestedUrl().toString(QUrl::FullyEncoded)))
        return;
    BrowserView* popup = m_view.Runtime().CreateBrowser(m_view.Handler(), nullptr, m_view.Ref());
    // The new page takes over the engine's contents in openIn (and on Qt 6.8
    // their first page may be under way already, so its start is never seen
    // there). A level set before is kept by Qt and given to the contents as
    // they are taken over: the level of the pop-up's host, else (an empty
    // pop-up a script writes into) its opener's.
    const QString host = ZoomHostKey(request.requestedUrl().toString());
    auto* popupPage = static_cast<BrowserPage*>(popup->page());
    popupPage->setZoomFactor(m_view.Runtime().ZoomLevels().For(host.isEmpty() ? ZoomHostKey(url().toString()) : host));
    // The contents the engine made for the page's script come without the
    // web preferences the engine keeps for every window, and the first paint
    // of a document the opener wrote into them (window.open('') and then
    // document.write) reads those: the whole client died there (Qt 6.4,
    // Chromium 102). Only a navigation makes them, and a written pop-up has
    // none. So the new page first gets contents of its own (the empty
    // script does just that), whose preferences its settings keep; the
    // settings hand them on to the contents the page takes over when they
    // are applied next, one turn of the event loop on, before the window
    // shows: a hidden page draws nothing.
    popupPage->runJavaScript(QString(), QWebEngineScript::ApplicationWorld);
    request.openIn(popupPage);
    // Applied next in any case, even for a page made earlier than this turn
    // of the event loop; the page sets no attribute of its own, so this
    // changes none.
    popupPage->settings()->resetAttribute(QWebEngineSettings::JavascriptCanOpenWindows);
    // Until its own page has a title, the pop-up is called after the page
    // that opened it (the engine's title for a page without one is its
    // address): an untitled window would show the application's name.
    popup->setWindowTitle(title());
    // At the size the page asked for, on its opener's monitor. The opener's
    // frame stands in for the pop-up's, which it has once shown. A Wayland
    // compositor places windows itself and ignores the position.
    QWidget* opener = m_view.window();
    const QRect frame = opener->frameGeometry();
    const QRect inner = opener->geometry();
    const QScreen* screen = opener->screen();
    const PopupPlacement placed =
        PlacePopup(request.requestedGeometry(), frame, screen ? screen->availableGeometry() : frame,
                   QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                            frame.bottom() - inner.bottom()));
    popup->resize(placed.size);
    popup->move(placed.position);
    // After the settings' apply, whose timer runs first.
    QTimer::singleShot(1, popup, &BrowserView::ShowUnlessClosing);
}

bool BrowserPage::RunDialog(JSDialogType type, const QString& msg)
{
    // The box is not application-modal, so that the main window can always be
    // closed; instead this page takes no input while its box is up, as a tab
    // does in a browser. The view may be closed meanwhile: it stays until the
    // box is gone.
    const BrowserRef ref = m_view.Ref();
    const std::shared_ptr<SimpleHandler> handler = m_view.Handler();
    BrowserView::DialogScope scope(m_view);
    bool answer = false;
    handler->OnJSDialog(ref, type, msg, [&answer](bool ok, const QString&) { answer = ok; });
    return answer;
}

void BrowserPage::javaScriptAlert(const QUrl&, const QString& msg)
{
    RunDialog(JSDIALOGTYPE_ALERT, msg);
}

bool BrowserPage::javaScriptConfirm(const QUrl&, const QString& msg)
{
    return RunDialog(JSDIALOGTYPE_CONFIRM, msg);
}

bool BrowserPage::javaScriptPrompt(const QUrl&, const QString& msg, const QString& defaultValue, QString* result)
{
    // The engine's own prompt is application-modal: the user could not
    // close the main window, or a pop-up, while it was up.
    BrowserView::DialogScope scope(m_view);
    auto* dialog = new QInputDialog(m_view.window());
    dialog->setWindowTitle(QStringLiteral("Javascript Prompt - %1").arg(url().toString()));
    dialog->setLabelText(msg);
    // The page's text is shown as it is, never as markup.
    for (QLabel* label : dialog->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    dialog->setTextValue(defaultValue);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QString answer;
    connect(dialog, &QInputDialog::textValueSelected, dialog, [&answer](const QString& text) { answer = text; });
    if (RunPageDialog(dialog) != QDialog::Accepted)
        return false;
    *result = answer;
    return true;
}

QStringList BrowserPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles, const QStringList&)
{
    // A cancelled choice gives an empty list, which leaves the page's input
    // empty. The page may be closed meanwhile: it stays until the dialog is gone.
    BrowserView::DialogScope scope(m_view);
    QWidget* parent = m_view.window();
    switch (mode) {
    case FileSelectOpen:
        return RunFileDialog(parent, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, QStringLiteral("选择文件"),
                             oldFiles.value(0));
    case FileSelectOpenMultiple:
        return RunFileDialog(parent, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen, QStringLiteral("选择文件"),
                             oldFiles.value(0));
    case FileSelectUploadFolder:
        return RunFileDialog(parent, QFileDialog::Directory, QFileDialog::AcceptOpen, QStringLiteral("选择文件夹"),
                             QString());
    case FileSelectSave:
        return RunFileDialog(parent, QFileDialog::AnyFile, QFileDialog::AcceptSave, QStringLiteral("保存文件"),
                             oldFiles.value(0));
    }
    return {};
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                           const QString&)
{
    // Page consoles are not logged anywhere.
}
