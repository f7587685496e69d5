#pragma once
#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "window/window_place.h"

class DownloadBar;
class DownloadManager;
class QLineEdit;
class QPushButton;
class QScreen;
class SimpleHandler;

// The main window: covers the work area, holds the browser over its whole
// client area, and asks for the end of the program when it is closed.
class CVantorDlg : public QDialog {
    Q_OBJECT
public:
    // Downloads, when given, show in a strip at the bottom. Where the user
    // leaves the window is kept in `placeFile` for the next start (none
    // when empty).
    explicit CVantorDlg(DownloadManager* downloads, QString placeFile = QString(), QWidget* parent = nullptr);
    ~CVantorDlg() override;

    // Runs before the window is first shown: places it over the work area,
    // on the monitor the user left it on.
    bool OnInitDialog();
    // The main browser, a child of this window, laid over its client area.
    void SetBrowser(QWidget* browser);
    void OnSysCommand(unsigned nID);
    void OnBnClickedGo();
    void OnSize();
    void OnClose();

    static QString Caption();

    std::shared_ptr<SimpleHandler> m_handler;
    // The notice for an empty address; a test may replace it.
    std::function<void(const QString&)> m_warn;

signals:
    // The user closed the window: the program ends.
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PlaceOnWorkArea();
    QScreen* OpeningScreen() const;
    void RememberPlace();
    void KeepWithinWorkArea();
    QRect BrowserArea() const;

    QIcon m_hIcon;
    QLineEdit* m_edit = nullptr;       // the hidden address bar (control 1000)
    QPushButton* m_go = nullptr;       // and its hidden "go" button (control 1001)
    QPointer<QWidget> m_browserWidget;  // gone when the page closed its own window
    DownloadBar* m_downloadBar = nullptr;
    int m_placementTries = 0;
    QMargins m_placedFrame;  // the frame the window was placed for
    QString m_placeFile;
    std::optional<WindowPlace> m_kept;  // as last read or written
    QPointer<QScreen> m_screen;         // the monitor it opened on
    QSize m_maximisedFrame;             // on Wayland, the work area as the compositor gave it
};
