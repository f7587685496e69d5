// The main window's own controls, in a real (offscreen) window.
#include "browser/browser_runtime.h"
#include "client/simple_handler.h"
#include "window/message_boxes.h"
#include "window/vantor_dlg.h"
#include "window/window_manager.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QRegularExpression>
#include <QTimer>
#include <clocale>
#include <gtest/gtest.h>

namespace {

struct RecordingBrowser : Browser {
    std::vector<QString> loads;
    void CloseBrowser() override {}
    void LoadURL(const QString& url) override { loads.push_back(url); }
    void SetWindowTitle(const QString&) override {}
    void Reload(bool) override {}
    void RetryLoad(const QString&) override {}
    void GoBack() override {}
    void ScheduleRetry(qint64) override {}
};

// Made in main, before the application, and removed after it: the engine
// writes the profile's last files as the application ends.
QTemporaryDir* profileFolder = nullptr;

class MainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        runtime = new BrowserRuntime(profileFolder->path(), profileFolder->path(), [](QWidget*, const QString&, NotificationPermissions::Reply reply) { reply(false); });
    }
    static void TearDownTestSuite() { delete runtime; }
    void SetUp() override
    {
        dlg = std::make_unique<CVantorDlg>(runtime->Downloads());
        dlg->m_warn = [this](const QString& text) { warnings.push_back(text); };
        HandlerServices s;
        s.alertBox = [](QWidget*, const QString&, bool*) {};
        s.confirmBox = [](QWidget*, const QString&, bool*) { return false; };
        dlg->m_handler = std::make_shared<SimpleHandler>(s);
        edit = dlg->findChild<QLineEdit*>("addressEdit");
        go = dlg->findChild<QPushButton*>("goButton");
        ASSERT_TRUE(edit && go);
    }

    static BrowserRuntime* runtime;
    std::unique_ptr<CVantorDlg> dlg;
    std::vector<QString> warnings;
    QLineEdit* edit = nullptr;
    QPushButton* go = nullptr;
};
BrowserRuntime* MainWindow::runtime = nullptr;

}  // namespace

TEST_F(MainWindow, GoTrimsWhiteSpaceAndLoadsTheTextUnchanged)
{
    auto browser = std::make_shared<RecordingBrowser>();
    dlg->m_handler->OnAfterCreated(browser);
    struct Case {
        QString typed;
        QString loaded;  // empty: nothing loaded, the notice shown
    } cases[] = {
        {"  http://a.example/x  ", "http://a.example/x"},
        {"\t\r\nhttp://a.example/x\n\t", "http://a.example/x"},
        {QStringLiteral("\u3000http://a.example/x y\u00A0 "), QStringLiteral("http://a.example/x y\u00A0")},
        {"www.vantor.example/运单 page", QStringLiteral("www.vantor.example/运单 page")},
        {"   \t\r\n ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        browser->loads.clear();
        warnings.clear();
        edit->setText(c.typed);
        go->click();
        if (c.loaded.isEmpty()) {
            EXPECT_TRUE(browser->loads.empty()) << c.typed.toStdString();
            EXPECT_EQ(warnings, std::vector<QString>{QStringLiteral("请输入网址")});
        } else {
            EXPECT_EQ(browser->loads, std::vector<QString>{c.loaded}) << c.typed.toStdString();
            EXPECT_TRUE(warnings.empty());
        }
        EXPECT_EQ(edit->text(), c.typed);  // the edit box keeps what was typed
    }
    EXPECT_FALSE(edit->isVisible());
    EXPECT_FALSE(go->isVisible());
}

TEST_F(MainWindow, GoWithoutABrowserLoadsNothingAndSaysNothing)
{
    edit->setText("http://a.example/");
    go->click();
    EXPECT_TRUE(warnings.empty());
    dlg->m_handler.reset();
    go->click();
    EXPECT_TRUE(warnings.empty());
}

TEST_F(MainWindow, EnterAndEscapeNeitherPressAButtonNorEndTheDialog)
{
    auto browser = std::make_shared<RecordingBrowser>();
    dlg->m_handler->OnAfterCreated(browser);
    edit->setText("http://a.example/");
    dlg->open();
    ASSERT_TRUE(dlg->isVisible());
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(dlg.get(), key);
        EXPECT_TRUE(dlg->isVisible()) << key;
    }
    EXPECT_TRUE(browser->loads.empty());
    EXPECT_EQ(dlg->result(), 0);
}

TEST_F(MainWindow, CtrlShiftF1OpensTheAboutBoxAndEscapeOrOkClosesIt)
{
    dlg->show();
    for (const bool byEscape : {true, false}) {
        // The key combination is the window's: it has the focus again once the box is gone.
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        QString title;
        QStringList lines;
        bool closed = false;
        // The box runs its own loop: it is read and answered from inside it.
        QTimer::singleShot(0, [&] {
            auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!about)
                return;
            title = about->windowTitle();
            for (const QLabel* label : about->findChildren<QLabel*>()) {
                if (!label->text().isEmpty())
                    lines << label->text();
            }
            if (byEscape) {
                QTest::keyClick(about, Qt::Key_Escape);
            } else {
                for (QPushButton* button : about->findChildren<QPushButton*>()) {
                    if (button->text() == QStringLiteral("确定"))
                        button->click();
                }
            }
            closed = !about->isVisible();
        });
        QTest::keyClick(dlg.get(), Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(title, QStringLiteral("关于 Vantor")) << byEscape;
        // The engine's line names the engine and its Chromium, e.g.
        // "Qt WebEngine 6.4.2 (Chromium 102.0.5005.177)".
        const QRegularExpression engine(QStringLiteral("^Qt WebEngine 6\\.\\d+\\.\\d+ \\(Chromium \\d+\\.\\d+\\.\\d+\\.\\d+\\)$"));
        ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(engine.match(lines.value(2)).hasMatch()) << lines.value(2).toStdString();
        lines.removeAt(2);
        EXPECT_EQ(lines, (QStringList{QStringLiteral("Vantor，1.0 版"), QStringLiteral("版本 1.0.0.1"),
                                      QStringLiteral("Copyright (C) 2026 Vantor")}))
            << byEscape;
        EXPECT_TRUE(closed) << byEscape;
        EXPECT_FALSE(QApplication::activeModalWidget());
    }
}

TEST_F(MainWindow, APageBoxAskedWhileTheUserIsElsewhereShowsOnceAWindowOfTheProgramHasTheFocus)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("xcb")))
        GTEST_SKIP() << "on X11 the box shows at once, without the focus";
    // A window that had the focus and went (the splash does, as a server is
    // found) leaves the program without an active window: the user is
    // elsewhere when the page asks.
    {
        QWidget splash;
        splash.show();
        splash.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&splash));
    }
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    bool shownBeforeBack = true, shownOnceBack = false;
    QTimer::singleShot(0, [&] {
        const auto box = [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                    return b;
            }
            return static_cast<QMessageBox*>(nullptr);
        };
        shownBeforeBack = box() != nullptr;
        // The user comes back to the window.
        dlg->show();
        dlg->activateWindow();
        shownOnceBack = QTest::qWaitFor([&] { return box() != nullptr; }, 5000);
        // Answered, shown or not, so that the page's wait ends either way.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* b = qobject_cast<QMessageBox*>(w))
                b->accept();
        }
    });
    ShowPageAlert(dlg.get(), QStringLiteral("运单已保存"));
    EXPECT_FALSE(shownBeforeBack);
    EXPECT_TRUE(shownOnceBack);
}

TEST_F(MainWindow, CaptionIsBuiltFromItsFourParts)
{
    EXPECT_EQ(CVantorDlg::Caption(), QString::fromUtf8(SERVICE_NAME "(" SERVICE_URL ")      客服电话：" SERVICE_PHONE));
    EXPECT_EQ(dlg->windowTitle(), CVantorDlg::Caption());
}

int main(int argc, char** argv)
{
    QTemporaryDir storage, runtimeFolder;
    profileFolder = &storage;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.path()));  // else Qt makes one in /tmp
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_ALL, "C.UTF-8");  // what counts as white space depends on it
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

TEST(WindowManager, AStartupIdGivesTheTimeOfTheUsersClick)
{
    const std::pair<const char*, quint32> cases[] = {
        {"desk-2161-4_TIME2081537", 2081537},
        {"gnome-shell-2161-desk-vantor-4_TIME0", 0},
        {"_TIME_TIME42", 42},
        {"desk-2161", 0},
        {"desk_TIME12x", 0},
        {"desk_TIME99999999999", 0},  // more than a timestamp holds
        {"", 0},
    };
    for (const auto& [id, time] : cases)
        EXPECT_EQ(StartupIdTime(id), time) << id;
}
