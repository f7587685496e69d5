#pragma once
#include "client/simple_handler.h"

#include <QWebEnginePage>

class BrowserView;

// The page of one browser: pop-ups, the page's dialogs, load errors,
// certificate errors and console messages go through here to the handler.
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit BrowserPage(BrowserView& view);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    void OpenPopup(class QWebEngineNewWindowRequest& request);
    bool RunDialog(JSDialogType type, const QString& msg);
    void OnLoadingChanged(const class QWebEngineLoadingInfo& info);
    bool WasPost(const QUrl& url) const;
    void ApplyZoomFor(const QUrl& url);
    void ConfirmZoom(const QUrl& url, int tries);

    BrowserView& m_view;
    // The last request for the main frame's document and its method: whether a
    // page came from a form sent with POST.
    QUrl m_lastDocumentUrl;
    bool m_lastDocumentPost = false;
    // Why the last proxy question was cancelled, for the page that failed.
    QString m_proxyRefusal;
    class DocumentRequests;
    DocumentRequests* m_requests = nullptr;
};
