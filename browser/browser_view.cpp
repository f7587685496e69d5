#include "browser/browser_view.h"

#include "browser/browser_page.h"
#include "browser/find_bar.h"
#include "browser/browser_runtime.h"
#include "browser/page_dialog.h"
#include "client/page_zoom.h"
#include "client/print_choices.h"
#include "client/network_watcher.h"

#include <QChildEvent>
#include <QCloseEvent>
#include <QWebEngineScript>
#include <QWheelEvent>
#include <QContextMenuEvent>
#include <QAction>
#include <QMenu>
#include <QPrintDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPointer>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEngineFrame>
#endif
#include <QWebEngineHistory>

namespace {

// The handler's view of a browser; outlives the widget safely.
class ViewBrowser : public Browser {
public:
    explicit ViewBrowser(BrowserView* view) : m_view(view) {}
    void CloseBrowser() override
    {
        if (m_view)
            m_view->CloseBrowser();
    }
    void LoadURL(const QString& url) override
    {
        if (m_view)
            m_view->load(QUrl(url));
    }
    void SetWindowTitle(const QString& title) override
    {
        if (m_view)
            m_view->setWindowTitle(title);
    }
    void Reload(bool bypassCache) override
    {
        if (m_view)
            m_view->triggerPageAction(bypassCache ? QWebEnginePage::ReloadAndBypassCache : QWebEnginePage::Reload);
    }
    void RetryLoad(const QString& url) override
    {
        // A failed load leaves no entry of its own, so this is a new load;
        // while it runs, our page about the failure stays as it is.
        if (m_view)
            m_view->load(QUrl(url));
    }
    void GoBack() override
    {
        if (m_view)
            m_view->GoBack();
    }
    void ScheduleRetry(qint64 delayMs) override
    {
        if (m_view)
            m_view->ScheduleRetry(delayMs);
    }
    QWidget* Window() const override { return m_view ? m_view->window() : nullptr; }

private:
    QPointer<BrowserView> m_view;
};

class MenuModel : public ContextMenuModel {
public:
    explicit MenuModel(QMenu* menu) : m_menu(menu) {}
    int GetCount() const override { return int(m_menu->actions().size()); }
    void Clear() override { m_menu->clear(); }

private:
    QMenu* m_menu;
};

}  // namespace

BrowserView::BrowserView(BrowserRuntime& runtime, std::shared_ptr<SimpleHandler> handler, QWidget* parent,
                         const std::shared_ptr<Browser>& opener)
    : QWebEngineView(parent), m_runtime(runtime), m_handler(std::move(handler)),
      m_ref(std::make_shared<ViewBrowser>(this))
{
    m_handler->OnAfterCreated(m_ref, opener);
    setPage(new BrowserPage(*this));
    connect(page(), &QWebEnginePage::titleChanged, this,
            [this](const QString& title) { m_handler->OnTitleChange(m_ref, title); });
    connect(page(), &QWebEnginePage::windowCloseRequested, this, [this] {
        if (m_handler->MayScriptClose(m_ref))
            CloseBrowser();
    });
    connect(this, &QWebEngineView::printRequested, this, [this] { PrintPage(PrintAsked::ByPage); });
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Since Qt 6.8 a frame's window.print() comes on a signal of its own; it
    // prints the page, as it always did.
    connect(this, &QWebEngineView::printRequestedByFrame, this,
            [this](QWebEngineFrame) { PrintPage(PrintAsked::ByPage); });
#endif
    auto* print = new QAction(this);
    print->setShortcut(QKeySequence::Print);
    print->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(print, &QAction::triggered, this, [this] { PrintPage(PrintAsked::ByUser); });
    addAction(print);

    // The keys of every browser: reload (the failed address on our page about
    // a failure), reload past the cache, back and forward.
    AddKeys({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)},
            [this] { m_handler->OnReloadRequested(m_ref, false); });
    AddKeys({QKeySequence(Qt::CTRL | Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
            [this] { m_handler->OnReloadRequested(m_ref, true); });
    AddKeys({QKeySequence(Qt::ALT | Qt::Key_Left)}, [this] { GoBack(); });
    AddKeys({QKeySequence(Qt::ALT | Qt::Key_Right)}, [this] { GoForward(); });
    AddKeys({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus)}, [this] { ZoomBy(1); });
    AddKeys({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { ZoomBy(-1); });
    AddKeys({QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { ZoomBy(0); });
    m_findBar = new FindBar(*this);
    AddKeys({QKeySequence::Find}, [this] { m_findBar->Open(); });
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { m_handler->OnRetryDue(m_ref); });
    connect(runtime.Network(), &NetworkWatcher::changed, this, [this] { m_handler->OnNetworkChanged(m_ref); });

    connect(page(), &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                // Leave the engine's signal first; the notice is a modal box.
                QTimer::singleShot(0, this, [this] { m_handler->OnRenderProcessCrashed(m_ref); });
            });
}

BrowserView::~BrowserView()
{
    m_handler->OnBeforeClose(m_ref);
}

void BrowserView::AddKeys(const QList<QKeySequence>& keys, const std::function<void()>& action)
{
    auto* a = new QAction(this);
    a->setShortcuts(keys);
    // The whole window: after a history step the engine may leave the focus
    // outside the view, and the keys must still work then.
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, action);
    addAction(a);
}

void BrowserView::ScheduleRetry(qint64 delayMs)
{
    m_retryTimer.start(std::chrono::milliseconds(delayMs));
}

void BrowserView::GoBack()
{
    GoBy(-1);
}

void BrowserView::GoForward()
{
    GoBy(1);
}

void BrowserView::GoBy(int step)
{
    // Our pages about failures are data: addresses; the user goes from page
    // to page of the platform, never to a stale notice about a failure.
    QWebEngineHistory* h = history();
    for (int i = h->currentItemIndex() + step; i >= 0 && i < h->count(); i += step) {
        const QWebEngineHistoryItem item = h->itemAt(i);
        if (item.url().scheme() != QLatin1String("data")) {
            h->goToItem(item);
            return;
        }
    }
}

void BrowserView::CloseBrowser()
{
    if (m_closing)
        return;
    m_closing = true;
    m_handler->DoClose(m_ref);
    hide();
    if (m_dialogDepth == 0)
        deleteLater();
}

void BrowserView::ShowUnlessClosing()
{
    if (!m_closing)
        show();
}

BrowserView::DialogScope::DialogScope(BrowserView& view) : m_view(&view)
{
    view.BeginDialog();
}

BrowserView::DialogScope::~DialogScope()
{
    if (m_view)
        m_view->EndDialog();
}

void BrowserView::BeginDialog()
{
    if (m_dialogDepth++ == 0)
        SetPageInput(false);
}

void BrowserView::SetPageInput(bool on)
{
    // The page's widgets and keys, not the view itself: a pop-up's view is
    // its window, and a dialog over it is its child, which a disabled parent
    // would disable too. The page first loses the keyboard, as it would with
    // the view disabled: a focused widget that is disabled passes the focus
    // on, and the engine takes that as a Tab into the page (its first
    // button then had the focus, and the user's next Enter pressed it).
    if (QWidget* focus = window()->focusWidget(); !on && focus && isAncestorOf(focus))
        focus->clearFocus();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow())
            child->setEnabled(on);
    }
    for (QAction* action : actions())
        action->setEnabled(on);
}

void BrowserView::EndDialog()
{
    if (--m_dialogDepth > 0)
        return;
    if (m_closing) {
        deleteLater();
        return;
    }
    SetPageInput(true);
    if (window()->isActiveWindow())
        setFocus();
}

namespace {

// The site's last printer, paper, orientation and margins, where that
// printer is still there; else the dialog's own defaults, quietly.
void OfferLastPrint(QPrinter& printer, const std::optional<PrintChoice>& last)
{
    if (!last || !QPrinterInfo::availablePrinterNames().contains(last->printer))
        return;
    printer.setPrinterName(last->printer);
    printer.setPageSize(QPageSize(QSizeF(last->widthMm, last->heightMm), QPageSize::Millimeter, QString(),
                                  QPageSize::FuzzyMatch));
    printer.setPageOrientation(last->landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(last->leftMm, last->topMm, last->rightMm, last->bottomMm),
                           QPageLayout::Millimeter);
}

PrintChoice ChoiceOf(const QPrinter& printer)
{
    const QPageLayout layout = printer.pageLayout();
    const QSizeF paper = layout.pageSize().size(QPageSize::Millimeter);
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    PrintChoice choice;
    choice.printer = printer.printerName();
    choice.widthMm = paper.width();
    choice.heightMm = paper.height();
    choice.landscape = layout.orientation() == QPageLayout::Landscape;
    choice.leftMm = margins.left();
    choice.topMm = margins.top();
    choice.rightMm = margins.right();
    choice.bottomMm = margins.bottom();
    return choice;
}

}  // namespace

void BrowserView::PrintPage(PrintAsked asked)
{
    // One print at a time, from the dialog until the engine is done: the
    // engine does not wait for the dialog, so a page (or a frame in it) that
    // prints again would otherwise stack dialog on dialog.
    if (m_printing)
        return;
    m_printing = true;
    // The page lays itself out for paper on beforeprint and back on
    // afterprint (labels, waybills), as a browser tells it around its
    // print dialog. A page's own print() has them from the engine and the
    // profile's script (its renderer waits in print() until the dialog is
    // done: nothing sent from here would reach it in time); the user's
    // Ctrl+P, which the engine does not tell the page of, from here, from
    // the client's own world.
    const auto tell = [this, asked](const char* event) {
        if (asked == PrintAsked::ByUser)
            page()->runJavaScript(QStringLiteral("window.dispatchEvent(new Event('%1'))").arg(QLatin1String(event)),
                                  QWebEngineScript::ApplicationWorld);
    };
    tell("beforeprint");
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setDocName(title());
    const QString site = ZoomHostKey(url().toString());
    OfferLastPrint(*printer, m_runtime.LastPrints().For(site));
    auto* dialog = new QPrintDialog(printer, window());
    dialog->setWindowTitle(QStringLiteral("打印"));
    // A pop-up may close itself while its dialog is up: it then stays until
    // the dialog is gone, and prints nothing.
    bool accepted = false;
    bool closing = false;
    {
        DialogScope scope(*this);
        accepted = RunPageDialog(dialog) == QDialog::Accepted;
        closing = m_closing;
    }
    if (!accepted || closing) {
        m_printing = false;
        delete printer;
        if (!closing)
            tell("afterprint");
        return;
    }
    // A printer's, never a file's: the next print of the site offers them.
    if (printer->outputFormat() == QPrinter::NativeFormat && !printer->printerName().isEmpty())
        m_runtime.LastPrints().Remember(site, ChoiceOf(*printer));
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        // Printing to a file: the engine's own PDF keeps the text (searchable,
        // small) where rendering through the printer would give page images.
        connect(page(), &QWebEnginePage::pdfPrintingFinished, this, [tell] { tell("afterprint"); },
                Qt::SingleShotConnection);
        page()->printToPdf(printer->outputFileName(), printer->pageLayout());
        m_printing = false;
        delete printer;
        return;
    }
    // The engine renders the pages asynchronously; the printer lives until it is done.
    connect(this, &QWebEngineView::printFinished, this, [this, printer, tell](bool) {
        m_printing = false;
        delete printer;
        tell("afterprint");
    }, Qt::SingleShotConnection);
    print(printer);
}

void BrowserView::closeEvent(QCloseEvent* event)
{
    // A pop-up closed by its window's close box: the same close as any.
    event->accept();
    CloseBrowser();
}

void BrowserView::changeEvent(QEvent* event)
{
    // The window active, at first or back from a box or dialog, which had
    // the keyboard: the page gets it, as it does in a browser, unless
    // something in the window has it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_dialogDepth == 0 && isVisible() &&
        !window()->focusWidget())
        setFocus();
    QWebEngineView::changeEvent(event);
}

void BrowserView::ZoomBy(int steps)
{
    const double factor = NextZoomFactor(zoomFactor(), steps);
    setZoomFactor(factor);
    m_runtime.ZoomLevels().Set(ZoomHostKey(url().toString()), factor);
}

void BrowserView::childEvent(QChildEvent* event)
{
    // The engine draws into a widget of its own below the view (Qt 6.8 one
    // level further down than 6.4), which gets the wheel first.
    if (event->added() && event->child()->isWidgetType())
        WatchWidgets(event->child());
    QWebEngineView::childEvent(event);
}

void BrowserView::WatchWidgets(QObject* widget)
{
    // A widget can come with children of its own already in place; those
    // were added before this view could see them.
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool BrowserView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            WatchWidgets(child);
    }
    // What the user does in the page lets it hand an address to the desktop
    // for a moment (a link to another site, a mail address).
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        m_handler->OnUserInput(m_ref);
        break;
    default:
        break;
    }
    // Ctrl+wheel zooms in the same steps as the keys (the engine's own would
    // go in tenths and be forgotten); a touchpad's small turns add up.
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            m_wheelZoom += wheel->angleDelta().y();
            const int steps = m_wheelZoom / QWheelEvent::DefaultDeltasPerStep;
            m_wheelZoom %= QWheelEvent::DefaultDeltasPerStep;
            if (steps != 0)
                ZoomBy(steps);
            return true;
        }
    }
    return QWebEngineView::eventFilter(watched, event);
}

void BrowserView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    MenuModel model(menu);
    m_handler->OnBeforeContextMenu(model);
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    menu->popup(event->globalPos());
}
