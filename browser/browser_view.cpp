#include "browser/browser_view.h"

#include "browser/browser_page.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QAction>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPointer>
#include <QTimer>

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
    void Reload() override
    {
        if (m_view)
            m_view->reload();
    }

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

BrowserView::BrowserView(BrowserRuntime& runtime, std::shared_ptr<SimpleHandler> handler, QWidget* parent)
    : QWebEngineView(parent), m_runtime(runtime), m_handler(std::move(handler)),
      m_ref(std::make_shared<ViewBrowser>(this))
{
    setPage(new BrowserPage(*this));
    connect(page(), &QWebEnginePage::titleChanged, this,
            [this](const QString& title) { m_handler->OnTitleChange(m_ref, title); });
    connect(page(), &QWebEnginePage::windowCloseRequested, this, [this] {
        if (m_handler->MayScriptClose(m_ref))
            CloseBrowser();
    });
    connect(this, &QWebEngineView::printRequested, this, &BrowserView::PrintPage);
    auto* print = new QAction(this);
    print->setShortcut(QKeySequence::Print);
    print->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(print, &QAction::triggered, this, &BrowserView::PrintPage);
    addAction(print);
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

void BrowserView::BeginDialog()
{
    if (m_dialogDepth++ == 0)
        setEnabled(false);
}

void BrowserView::EndDialog()
{
    if (--m_dialogDepth > 0)
        return;
    if (m_closing) {
        deleteLater();
        return;
    }
    setEnabled(true);
    if (window()->isActiveWindow())
        setFocus();
}

void BrowserView::PrintPage()
{
    if (m_printing)
        return;
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setDocName(title());
    QPrintDialog dialog(printer, window());
    dialog.setWindowTitle(QStringLiteral("打印"));
    if (dialog.exec() != QDialog::Accepted) {
        delete printer;
        return;
    }
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        // Printing to a file: the engine's own PDF keeps the text (searchable,
        // small) where rendering through the printer would give page images.
        page()->printToPdf(printer->outputFileName(), printer->pageLayout());
        delete printer;
        return;
    }
    m_printing = true;
    // The engine renders the pages asynchronously; the printer lives until it is done.
    connect(this, &QWebEngineView::printFinished, this, [this, printer](bool) {
        m_printing = false;
        delete printer;
    }, Qt::SingleShotConnection);
    print(printer);
}

void BrowserView::closeEvent(QCloseEvent* event)
{
    // A pop-up closed by its window's close box.
    event->accept();
    if (!m_closing) {
        m_closing = true;
        m_handler->DoClose(m_ref);
        if (m_dialogDepth == 0)
            deleteLater();
    }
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
