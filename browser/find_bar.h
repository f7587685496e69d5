#pragma once
#include <QFrame>

class QLabel;
class QLineEdit;
class QWebEngineFindTextResult;
class QWebEngineView;

// Find in page, in a browser's manner: a bar over the top right of the view.
// Ctrl+F opens it with its text selected; typing finds as it goes, Enter
// and Shift+Enter go to the next and previous match, Esc closes it and
// leaves the match selected in the page. Built on the engine's own find,
// which counts the matches and scrolls the active one into view.
class FindBar : public QFrame {
    Q_OBJECT
public:
    explicit FindBar(QWebEngineView& view);

    void Open();
    void Close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Find(bool backward);
    void ShowResult(const QWebEngineFindTextResult& result);
    void Place();

    QWebEngineView& m_view;
    QLineEdit* m_text = nullptr;
    QLabel* m_count = nullptr;
};
