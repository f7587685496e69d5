#include "window/vantor_dlg.h"

#include "base/profile_file.h"
#include "browser/download_manager.h"
#include "client/simple_handler.h"
#include "vantor_config.h"
#include "window/about_dlg.h"
#include "window/download_bar.h"
#include "window/window_manager.h"
#include "window/message_boxes.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>
#include <cwctype>

namespace {
constexpr unsigned kAboutCommand = 0x0010;

// The window manager's frame is in the screen's pixels, widget geometry in
// Qt's scaled ones; at a fractional scale the window can then be a pixel off.
QMargins LogicalMargins(const QMargins& device, qreal ratio)
{
    return QMargins(qRound(device.left() / ratio), qRound(device.top() / ratio), qRound(device.right() / ratio),
                    qRound(device.bottom() / ratio));
}
// The window manager answers a frame request at once; without an answer in
// this time the window is placed again once it is framed.
constexpr int kFrameAnswerMs = 200;

const QString kPlaceSection = QStringLiteral("Window");
const QString kPlaceKey = QStringLiteral("Place");

bool OnX11()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("xcb"));
}
bool OnWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The locale's white space (iswspace), as a typed address has always been
// trimmed: QString::trimmed would also strip the no-break space (U+00A0),
// which is part of an address here.
QString TrimWhiteSpace(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && std::iswspace(wint_t(text[begin].unicode())))
        ++begin;
    while (end > begin && std::iswspace(wint_t(text[end - 1].unicode())))
        --end;
    return text.mid(begin, end - begin);
}
}  // namespace

namespace {

// The main window is a dialog to Qt and was one to a screen reader, which
// then reads it as a passing question: it is the program's window, named by
// its caption.
QAccessibleInterface* MainWindowAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("CVantorDlg") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

}  // namespace

CVantorDlg::CVantorDlg(DownloadManager* downloads, QString placeFile, QWidget* parent)
    : QDialog(parent), m_warn(ShowWarningBox), m_hIcon(QStringLiteral(":/res/vantor.png")),
      m_placeFile(std::move(placeFile))
{
    static const bool accessible = (QAccessible::installFactory(MainWindowAccessible), true);
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("mainWindow"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowTitle(Caption());
    setWindowIcon(m_hIcon);
    setSizeGripEnabled(false);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("addressEdit"));
    m_edit->setGeometry(5, 9, 293, 21);
    m_edit->setVisible(false);
    m_go = new QPushButton(QStringLiteral("go"), this);
    m_go->setObjectName(QStringLiteral("goButton"));
    m_go->setGeometry(308, 8, 75, 21);
    m_go->setAutoDefault(false);
    m_go->setDefault(false);
    m_go->setVisible(false);
    connect(m_go, &QPushButton::clicked, this, &CVantorDlg::OnBnClickedGo);

    m_downloadBar = new DownloadBar(this);
    connect(m_downloadBar, &DownloadBar::visibilityChanged, this, &CVantorDlg::OnSize);
    if (downloads) {
        connect(downloads, &DownloadManager::started, m_downloadBar, &DownloadBar::OnStarted);
        connect(downloads, &DownloadManager::progress, m_downloadBar, &DownloadBar::OnProgress);
        connect(downloads, &DownloadManager::finished, m_downloadBar, &DownloadBar::OnFinished);
    }

    // The About box has no menu entry; this key combination opens it.
    auto* about = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F1")), this);
    about->setContext(Qt::WindowShortcut);
    connect(about, &QShortcut::activated, this, [this] { OnSysCommand(kAboutCommand); });
}

CVantorDlg::~CVantorDlg() = default;

QString CVantorDlg::Caption()
{
    return QString::fromUtf8(vantor_config::kServiceName) + QLatin1Char('(') +
           QString::fromUtf8(vantor_config::kServiceUrl) + QLatin1Char(')') + QStringLiteral("      客服电话：") +
           QString::fromUtf8(vantor_config::kServicePhone);
}

bool CVantorDlg::OnInitDialog()
{
    // Only X11 lets a program choose its monitor; a Wayland compositor puts
    // the window where the user is.
    if (OnX11() && !m_placeFile.isEmpty())
        m_kept = WindowPlaceFrom(ReadProfileString(m_placeFile, kPlaceSection, kPlaceKey, QString()));
    m_screen = OpeningScreen();
    PlaceOnWorkArea();
    // Wayland lets no client place its windows: the window asks to be
    // maximised before its first frame, so the compositor's first
    // configuration already gives it the work area.
    if (OnWayland() || (m_kept && m_kept->maximised))
        setWindowState(Qt::WindowMaximized);
    return true;
}

QScreen* CVantorDlg::OpeningScreen() const
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QStringList names;
    for (const QScreen* s : screens)
        names << s->name();
    const int at = ScreenToOpenOn(m_kept, names, int(screens.indexOf(QGuiApplication::primaryScreen())));
    return at >= 0 && at < screens.size() ? screens[at] : QGuiApplication::primaryScreen();
}

void CVantorDlg::RememberPlace()
{
    if (m_placeFile.isEmpty() || !OnX11() || !isVisible() || isMinimized() || !windowHandle())
        return;
    const QScreen* screen = windowHandle()->screen();
    if (!screen)
        return;
    const WindowPlace place{screen->name(), isMaximized()};
    // Written when it changes, and only what would be read back.
    if (m_kept == place || !WindowPlaceFrom(WindowPlaceText(place)))
        return;
    m_kept = place;
    WriteProfileString(m_placeFile, kPlaceSection, kPlaceKey, WindowPlaceText(place));
}

void CVantorDlg::KeepWithinWorkArea()
{
    // A Wayland compositor tells no work area, and Qt draws the window's
    // frame itself: the size it restores after maximised is the window's
    // first, which counted no frame, and ended off the screen's bottom. The
    // maximised window's frame is the work area.
    if (!OnWayland() || !windowHandle() || isMinimized() || isFullScreen())
        return;
    const QMargins frame = windowHandle()->frameMargins();
    const QSize frameSize = size().grownBy(frame);
    if (isMaximized()) {
        m_maximisedFrame = frameSize;
        return;
    }
    if (const std::optional<QSize> fitted = FittedSize(frameSize, m_maximisedFrame, frame)) {
        // After the compositor's configuration has been taken whole.
        QTimer::singleShot(0, this, [this, size = *fitted] {
            if (!isMaximized() && !isMinimized() && !isFullScreen())
                resize(size);
        });
    }
}

void CVantorDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        RememberPlace();
        KeepWithinWorkArea();
    }
}

void CVantorDlg::SetBrowser(QWidget* browser)
{
    browser->setParent(this);
    m_browserWidget = browser;
    browser->setGeometry(BrowserArea());
}

void CVantorDlg::PlaceOnWorkArea()
{
    const QScreen* screen = m_screen ? m_screen.data() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    // The frame's top-left corner goes to the work area's (on Windows (0, 0),
    // which puts the caption under a panel at the top or left) and the whole
    // window, frame included, gets the work area's size. Before the first
    // show the window manager is asked what frame it will give, so the window
    // is placed once and never seen elsewhere.
    QMargins frame;
    if (windowHandle() && isVisible())
        frame = windowHandle()->frameMargins();
    else if (const std::optional<QMargins> asked = RequestFrameExtents(windowFlags(), kFrameAnswerMs))
        frame = LogicalMargins(*asked, screen->devicePixelRatio());
    m_placedFrame = frame;
    setGeometry(work.x() + frame.left(), work.y() + frame.top(), work.width() - frame.left() - frame.right(),
                work.height() - frame.top() - frame.bottom());
}

void CVantorDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (windowHandle())
        connect(windowHandle(), &QWindow::screenChanged, this, &CVantorDlg::RememberPlace, Qt::UniqueConnection);
    m_placementTries = 0;
    // Wait (briefly) for the window manager's frame, then fit the frame to the work area.
    auto* timer = new QTimer(this);
    timer->setInterval(50);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        const bool framed = windowHandle() && !windowHandle()->frameMargins().isNull();
        if (framed || ++m_placementTries >= 40) {
            timer->deleteLater();
            // Placed right already unless the window manager gave another
            // frame than it said. Only the frame counts: the window may have
            // been moved meanwhile, by the user, and stays where they put it.
            if (framed && !isMaximized() && !isMinimized() && windowHandle()->frameMargins() != m_placedFrame)
                PlaceOnWorkArea();
        }
    });
    timer->start();
}

void CVantorDlg::OnSize()
{
    if (!m_handler || !m_browserWidget)
        return;
    if (!m_handler->FirstBrowser())
        return;
    m_browserWidget->setGeometry(BrowserArea());
}

QRect CVantorDlg::BrowserArea() const
{
    // The whole client area, less the download strip while it shows.
    QRect area = rect();
    if (m_downloadBar && m_downloadBar->isVisible()) {
        area.setBottom(area.bottom() - DownloadBar::kHeight);
        m_downloadBar->setGeometry(0, area.bottom() + 1, width(), DownloadBar::kHeight);
    }
    return area;
}

void CVantorDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    OnSize();
    KeepWithinWorkArea();
}

void CVantorDlg::OnSysCommand(unsigned nID)
{
    if ((nID & 0xFFF0) == kAboutCommand) {
        CAboutDlg about(this);
        about.exec();
    }
}

void CVantorDlg::OnBnClickedGo()
{
    const QString address = TrimWhiteSpace(m_edit->text());
    if (address.isEmpty()) {
        m_warn(QStringLiteral("请输入网址"));
        return;
    }
    if (!m_handler)
        return;
    if (const BrowserRef browser = m_handler->FirstBrowser())
        browser->LoadURL(address);
}

void CVantorDlg::OnClose()
{
    // The program ends: its end closes the browsers, this window's included.
    emit closeRequested();
}

void CVantorDlg::closeEvent(QCloseEvent* event)
{
    // The process ends; the dialog itself never just goes away.
    event->ignore();
    OnClose();
}

void CVantorDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Never a default button, never the end of the dialog.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
