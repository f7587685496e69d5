#include "window/message_boxes.h"

#include "window/window_manager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEventLoop>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Ctrl+C copies the caption, the text and the buttons, as message boxes do on
// Windows, so that a user can paste a message into a support request.
class CopyableMessageBox : public QMessageBox {
public:
    CopyableMessageBox(Icon icon, const QString& text, StandardButtons buttons)
        : QMessageBox(icon, kBoxCaption, text, buttons)
    {
        setTextFormat(Qt::PlainText);
        setWindowModality(Qt::ApplicationModal);
    }

    // A page's box over its window: on Wayland the compositor alone places
    // it, and is told to centre it as it would a dialog (a new surface at
    // each showing).
    void setVisible(bool visible) override
    {
        const bool was = isVisible();
        QMessageBox::setVisible(visible);
        if (visible && !was && parentWidget() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            AskWaylandToCentreOnParent(windowHandle());
    }

protected:
    // Qt sizes a box to its text, and a short alert (about 100 px) left
    // no room in the title bar for the caption beside the window manager's
    // buttons. The box sizes itself from its layout as it shows: a strut in
    // the layout's last row makes it wide enough for both.
    void showEvent(QShowEvent* event) override
    {
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (grid && !m_strut) {
            const int least = fontMetrics().horizontalAdvance(windowTitle()) + kTitleBarRoom;
            m_strut = new QSpacerItem(std::max(kLeastWidth, least), 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
            grid->addItem(m_strut, grid->rowCount(), 0, 1, grid->columnCount());
        }
        QMessageBox::showEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            const QString rule = QStringLiteral("---------------------------\n");
            QStringList names;
            for (QAbstractButton* b : buttons())
                names << b->text().remove(QLatin1Char('&'));
            const QString option = checkBox() ? checkBox()->text() + QLatin1Char('\n') : QString();
            QGuiApplication::clipboard()->setText(rule + windowTitle() + QLatin1Char('\n') + rule + text() +
                                                  QLatin1Char('\n') + option + rule + names.join(QLatin1Char(' ')) +
                                                  QLatin1Char('\n') + rule);
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

private:
    static constexpr int kLeastWidth = 320;
    static constexpr int kTitleBarRoom = 160;  // an icon and three buttons
    QSpacerItem* m_strut = nullptr;            // the layout's
};

// Not application-modal: a box that blocked every window would also block the
// main window's close, and a page raising box after box would lock the user
// out. The page that asked takes no input meanwhile (its view sees to that).
// The box belongs to the page's window (centred on it, above it, also after a
// click on the page) and goes with it.
QMessageBox::StandardButton RunPageBox(QWidget* window, const QString& text, QMessageBox::StandardButtons buttons,
                                       bool* stopDialogs)
{
    QPointer<CopyableMessageBox> box = new CopyableMessageBox(QMessageBox::NoIcon, text, buttons);
    if (window)
        box->setParent(window, box->windowFlags());
    box->setWindowModality(Qt::NonModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (buttons & QMessageBox::Cancel)
        box->setEscapeButton(QMessageBox::Cancel);
    if (stopDialogs)
        box->setCheckBox(new QCheckBox(QStringLiteral("禁止此页面再显示对话框")));
    QEventLoop loop;
    QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    // The user is in another program: the box must not take the keys they
    // are typing there (an Enter would answer it unseen). On X11 it comes up
    // without the focus and the page's windows ask for attention, as a box
    // on Windows flashes the taskbar. A Wayland compositor decides the focus
    // itself: there the windows ask for attention and the box shows once the
    // user is back.
    const bool userElsewhere = !QApplication::activeWindow();
    const bool x11 = QGuiApplication::platformName().startsWith(QLatin1String("xcb"));
    if (userElsewhere && window) {
        AskForAttention(window->window());
    } else if (userElsewhere) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows) {
            if (w->isVisible())
                AskForAttention(w);
        }
    }
    if (userElsewhere && !x11) {
        // Back is when one of the program's windows has the focus again. The
        // application's state is no measure of it: Qt can leave it active
        // after its only active window has gone (the splash, shown while a
        // server is looked for) and then never tell of the next activation.
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, box, [box](QWindow* focused) {
            if (focused && !box->isVisible())
                box->show();
        });
    } else {
        box->setAttribute(Qt::WA_ShowWithoutActivating, userElsewhere);
        box->show();
    }
    // Closing the main window leaves every event loop, this one included.
    loop.exec();
    if (!box)
        return QMessageBox::Cancel;  // gone with its window
    if (stopDialogs)
        *stopDialogs = box->checkBox()->isChecked();
    const QMessageBox::StandardButton answer =
        box->clickedButton() ? box->standardButton(box->clickedButton()) : QMessageBox::Cancel;
    delete box;
    return answer;
}

}  // namespace

void ShowWarningBox(const QString& text)
{
    CopyableMessageBox box(QMessageBox::Warning, text, QMessageBox::Ok);
    box.exec();
}

void ShowPageAlert(QWidget* window, const QString& text, bool* stopDialogs)
{
    RunPageBox(window, text, QMessageBox::Ok, stopDialogs);
}

bool ShowPageConfirm(QWidget* window, const QString& text, bool* stopDialogs)
{
    return RunPageBox(window, text, QMessageBox::Ok | QMessageBox::Cancel, stopDialogs) == QMessageBox::Ok;
}

void ShowPageNotice(const QString& text)
{
    auto* box = new CopyableMessageBox(QMessageBox::Warning, text, QMessageBox::Ok);
    box->setWindowModality(Qt::NonModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box->setAttribute(Qt::WA_DeleteOnClose, true);
    box->show();
}

void AskPageQuestion(QWidget* window, const QString& text, std::function<void(std::optional<bool>)> reply)
{
    auto* box = new CopyableMessageBox(QMessageBox::NoIcon, text, QMessageBox::Ok | QMessageBox::Cancel);
    box->setParent(window, box->windowFlags());
    box->setWindowModality(Qt::NonModal);
    box->setEscapeButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose, true);
    // One answer at most: a click, or nothing when the box goes with its window.
    auto once = std::make_shared<std::function<void(std::optional<bool>)>>(std::move(reply));
    QObject::connect(box, &QDialog::finished, box, [box, once](int) {
        const auto answer = std::exchange(*once, nullptr);
        if (answer)
            answer(box->clickedButton() && box->standardButton(box->clickedButton()) == QMessageBox::Ok);
    });
    QObject::connect(box, &QObject::destroyed, [once] {
        if (const auto answer = std::exchange(*once, nullptr))
            answer(std::nullopt);
    });
    box->show();
}
