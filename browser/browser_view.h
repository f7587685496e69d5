#pragma once
#include "client/simple_handler.h"

#include <QPointer>
#include <QTimer>
#include <QWebEngineView>
#include <memory>

class BrowserPage;
class BrowserRuntime;

// One browser: the main one inside the main window, or a pop-up in a window of
// its own. It reports its life to the handler.
class BrowserView : public QWebEngineView {
    Q_OBJECT
public:
    // The view reports its browser to the handler, once as it is made (with
    // the browser that opened it, if any) and once as it goes.
    BrowserView(BrowserRuntime& runtime, std::shared_ptr<SimpleHandler> handler, QWidget* parent,
                const std::shared_ptr<Browser>& opener = nullptr);
    ~BrowserView() override;

    const BrowserRef& Ref() const { return m_ref; }
    BrowserRuntime& Runtime() const { return m_runtime; }
    const std::shared_ptr<SimpleHandler>& Handler() const { return m_handler; }

    // Asks the handler, then closes and destroys this browser.
    void CloseBrowser();
    // A pop-up's window shows, unless its page closed it meanwhile.
    void ShowUnlessClosing();
    // While a box or dialog of this page is up: the page takes no input, and
    // a close of the browser waits until the box is gone, so that nothing a
    // box returns to has been deleted under it.
    class DialogScope {
    public:
        explicit DialogScope(BrowserView& view);
        ~DialogScope();
        DialogScope(const DialogScope&) = delete;
        DialogScope& operator=(const DialogScope&) = delete;

    private:
        QPointer<BrowserView> m_view;
    };
    // The system's print dialog for this page; printing goes on in the background.
    enum class PrintAsked { ByUser, ByPage };
    void PrintPage(PrintAsked asked);
    void ScheduleRetry(qint64 delayMs);
    // Back and forward past our pages about failures, which are entries of
    // their own in the history.
    void GoBack();
    void GoForward();
    // Zoom `steps` steps in (out when negative; 0 resets), kept for the page's host.
    void ZoomBy(int steps);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BeginDialog();
    void EndDialog();
    void SetPageInput(bool on);
    void AddKeys(const QList<QKeySequence>& keys, const std::function<void()>& action);
    void GoBy(int step);
    // The wheel filter on a widget the engine adds and on everything below it.
    void WatchWidgets(QObject* widget);

    BrowserRuntime& m_runtime;
    std::shared_ptr<SimpleHandler> m_handler;
    BrowserRef m_ref;
    bool m_closing = false;
    bool m_printing = false;
    int m_dialogDepth = 0;
    int m_wheelZoom = 0;  // Ctrl+wheel turned short of a whole step
    QTimer m_retryTimer;
    class FindBar* m_findBar = nullptr;
};
