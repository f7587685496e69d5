#include "app/system/display_connection.h"
#include "app/system/drawing.h"
#include "app/system/input_method.h"
#include "app/system/outside_programs.h"
#include "app/system/paths.h"
#include "app/system/sandbox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(Paths, ConfigFileSitsBesideTheExecutable)
{
    EXPECT_EQ(ConfigPathFor("/opt/vantor/bin/vantor"), "/opt/vantor/bin/qzcfg.dat");
    EXPECT_EQ(ConfigPathFor("/vantor"), "/qzcfg.dat");
    EXPECT_TRUE(ExecutablePath().endsWith("vantor_unit_tests"));
}

TEST(Paths, AnInstalledProgramReadsTheUsersFileOnceItExistsAndWritesOnlyThat)
{
    struct Case {
        ConfigFileInputs in;
        bool userFileExists;
        const char* read;
        const char* write;
    } cases[] = {
        // A build tree or a copy in the user's own folder: beside the executable.
        {{"/home/u/vantor/vantor", 1000, true, 1000, "/home/u/.cfg", "/home/u"}, true, "/home/u/vantor/qzcfg.dat",
         "/home/u/vantor/qzcfg.dat"},
        // Installed: the administrator's file until the user has one.
        {{"/usr/lib/vantor/vantor", 0, false, 1000, "", "/home/u"}, false, "/usr/lib/vantor/qzcfg.dat",
         "/home/u/.config/vantor/qzcfg.dat"},
        {{"/usr/lib/vantor/vantor", 0, false, 1000, "", "/home/u/"}, true, "/home/u/.config/vantor/qzcfg.dat",
         "/home/u/.config/vantor/qzcfg.dat"},
        {{"/usr/lib/vantor/vantor", 0, false, 1000, "/home/u/.cfg", "/home/u"}, true, "/home/u/.cfg/vantor/qzcfg.dat",
         "/home/u/.cfg/vantor/qzcfg.dat"},
        // Root may write the installed folder; it is still the administrator's.
        {{"/usr/lib/vantor/vantor", 0, true, 0, "", "/root"}, false, "/usr/lib/vantor/qzcfg.dat",
         "/root/.config/vantor/qzcfg.dat"},
        // A folder another user owns, even one this user may write, is not this user's copy.
        {{"/srv/shared/vantor", 1001, true, 1000, "", "/home/u"}, false, "/srv/shared/qzcfg.dat",
         "/home/u/.config/vantor/qzcfg.dat"},
        // A relative XDG_CONFIG_HOME is ignored, as the base-directory rules say.
        {{"/usr/lib/vantor/vantor", 0, false, 1000, "cfg", "/home/u"}, false, "/usr/lib/vantor/qzcfg.dat",
         "/home/u/.config/vantor/qzcfg.dat"},
        // No home at all: the preset is read, and nothing is written.
        {{"/usr/lib/vantor/vantor", 0, true, 0, "", "/"}, false, "/usr/lib/vantor/qzcfg.dat", ""},
    };
    for (const Case& c : cases) {
        const ConfigFiles files = ConfigFilesFor(c.in, c.userFileExists);
        EXPECT_EQ(files.read, QString::fromLatin1(c.read)) << c.in.executablePath.toStdString() << " uid " << c.in.uid;
        EXPECT_EQ(files.write, QString::fromLatin1(c.write)) << c.in.executablePath.toStdString() << " uid " << c.in.uid;
    }
}

TEST(Paths, TheProfileIsTheProgramsOwnInTheUsersDataFolderNeverRootOrRelative)
{
    // (inputs, profile, older versions' profile, disk cache)
    struct Case {
        CacheFolderInputs in;
        const char* profile;
        const char* legacy;
        const char* cache;
    } cases[] = {
        {{"/home/u/.data", "/home/u", "/home/u", "/tmp", 1000, "/home/u/.c"}, "/home/u/.data/vantor/profile",
         "/home/u/.data/MyCache", "/home/u/.c/vantor"},
        {{"", "/home/u", "/home/p", "/tmp", 1000, ""}, "/home/u/.local/share/vantor/profile",
         "/home/u/.local/share/MyCache", "/home/u/.cache/vantor"},
        {{"relative/data", "/home/u/", "", "/tmp", 1000, "relative"}, "/home/u/.local/share/vantor/profile",
         "/home/u/.local/share/MyCache", "/home/u/.cache/vantor"},
        {{"", "", "/home/p", "/tmp", 1000, ""}, "/home/p/.local/share/vantor/profile", "/home/p/.local/share/MyCache",
         "/home/p/.cache/vantor"},
        {{"", "/", "/", "/var/tmp", 1000, ""}, "/var/tmp/vantor-1000/profile", "", ""},
        {{"/", "", "", "", 7, "/"}, "/tmp/vantor-7/profile", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CacheFolderFor(c.in), QString::fromLatin1(c.profile)) << c.profile;
        EXPECT_EQ(LegacyCacheFolderFor(c.in), QString::fromLatin1(c.legacy)) << c.profile;
        EXPECT_EQ(HttpCacheFolderFor(c.in), QString::fromLatin1(c.cache)) << c.profile;
    }
    const CacheFolderInputs home{"", "/home/u", "/home/u", "/tmp", 1000, ""};
    EXPECT_EQ(EngineFolderFor(home), "/home/u/.local/share/vantor/QtWebEngine");
    EXPECT_EQ(LegacyEngineFolderFor(home), QStringLiteral("/home/u/.local/share/提示/QtWebEngine"));
}

TEST(Paths, APrivateFolderIsUsedMadeOrTightenedOnlyWhenItIsThisUsersAlone)
{
    using A = PrivateFolderAction;
    struct Case {
        const char* name;
        FolderFacts facts;
        A action;
    } cases[] = {
        {"missing", {false, false, 0, 0}, A::Make},
        {"ours, private", {true, true, 1000, 0700}, A::Use},
        {"ours, others may look in", {true, true, 1000, 0755}, A::Tighten},
        {"ours, the group may write", {true, true, 1000, 0770}, A::Refuse},
        {"ours, anyone may write", {true, true, 1000, 01777}, A::Refuse},
        {"another user's, private", {true, true, 1001, 0700}, A::Refuse},
        {"another user's, open to all", {true, true, 1001, 0777}, A::Refuse},
        {"root's", {true, true, 0, 0700}, A::Refuse},
        {"a link or a file", {true, false, 1000, 0777}, A::Refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrivateFolderActionFor(c.facts, 1000), c.action) << c.name;
}

TEST(Paths, TheTemporaryFallbackIsUsedOnlyWhenItIsThisUsersPrivateFolder)
{
    EXPECT_TRUE(NeedsTemporaryFolder({"", "/", "", "/tmp", 1, ""}));
    EXPECT_FALSE(NeedsTemporaryFolder({"", "/home/u", "", "/tmp", 1, ""}));

    QTemporaryDir tmp;
    const unsigned uid = getuid();
    auto mode = [](const QString& p) {
        struct stat st;
        return lstat(p.toLocal8Bit().constData(), &st) == 0 ? int(st.st_mode & (S_IFMT | 07777)) : -1;
    };
    struct Case {
        const char* name;
        std::function<void(const QString&)> plant;
        bool used;
    } cases[] = {
        {"missing: made private", [](const QString&) {}, true},
        {"ours and private", [](const QString& p) { mkdir(p.toLocal8Bit().constData(), 0700); }, true},
        {"ours, others may look in: made private", [](const QString& p) { mkdir(p.toLocal8Bit().constData(), 0700); chmod(p.toLocal8Bit().constData(), 0755); }, true},
        {"ours but open to others' writes", [](const QString& p) { mkdir(p.toLocal8Bit().constData(), 0700); chmod(p.toLocal8Bit().constData(), 0777); }, false},
        {"a link to another folder", [&](const QString& p) { QDir().mkdir(tmp.filePath("elsewhere")); QFile::link(tmp.filePath("elsewhere"), p); }, false},
        {"a file", [](const QString& p) { QFile f(p); (void)f.open(QIODevice::WriteOnly); }, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString wanted = tmp.filePath(QStringLiteral("vantor-%1-%2").arg(uid).arg(n++));
        c.plant(wanted);
        const QString got = PrivateFolder(wanted, tmp.path(), uid);
        EXPECT_EQ(got == wanted, c.used) << c.name;
        EXPECT_EQ(mode(got), S_IFDIR | 0700) << c.name;
    }
    if (geteuid() == 0) {
        // Another user's folder, private to them.
        const QString wanted = tmp.filePath("vantor-other");
        mkdir(wanted.toLocal8Bit().constData(), 0700);
        ASSERT_EQ(chown(wanted.toLocal8Bit().constData(), 65534, 65534), 0);
        EXPECT_NE(PrivateFolder(wanted, tmp.path(), uid), wanted);
    }
}

TEST(Sandbox, IsOffOnlyForRootOrWithoutUserNamespaces)
{
    struct Case {
        bool root;
        bool namespaces;
        bool off;
    } cases[] = {{false, true, false}, {true, true, true}, {false, false, true}, {true, false, true}};
    for (const Case& c : cases) {
        int namespaceChecks = 0;
        const SandboxChecks checks{[&] { return c.root; }, [&] { ++namespaceChecks; return c.namespaces; }};
        EXPECT_EQ(SandboxMustBeOff(checks), c.off) << c.root << c.namespaces;
        EXPECT_EQ(namespaceChecks, c.root ? 0 : 1);  // root needs no child process
    }
    // The real check answers, whatever it finds here.
    const SandboxChecks system = SystemSandboxChecks();
    EXPECT_EQ(system.runningAsRoot(), geteuid() == 0);
    (void)system.userNamespacesWork();
}

TEST(Drawing, WithoutARenderNodeThisUserMayUseThePagesAreDrawnWithoutOpenGL)
{
    struct Case {
        const char* variable;  // set to "1", or none
        QStringList nodes;
        QStringList usable;
        DrawingWay way;
        const char* why;
    };
    const QStringList two = {"/dev/dri/renderD128", "/dev/dri/renderD129"};
    const Case cases[] = {
        {"", {}, {}, DrawingWay::SoftwareWithoutOpenGL, "in software without OpenGL: no GPU render node"},
        {"", two, {}, DrawingWay::SoftwareWithoutOpenGL,
         "in software without OpenGL: this user may not use /dev/dri/renderD128, /dev/dri/renderD129"},
        {"", two, {"/dev/dri/renderD129"}, DrawingWay::Gpu, "OpenGL on the GPU (/dev/dri/renderD129)"},
        // The user's (or the session's) own choice stands, either way.
        {"LIBGL_ALWAYS_SOFTWARE", two, two, DrawingWay::UsersChoice, "as LIBGL_ALWAYS_SOFTWARE chooses"},
        {"QT_XCB_GL_INTEGRATION", {}, {}, DrawingWay::UsersChoice, "as QT_XCB_GL_INTEGRATION chooses"},
        {"QT_QUICK_BACKEND", {}, {}, DrawingWay::UsersChoice, "as QT_QUICK_BACKEND chooses"},
        {"QSG_RHI_BACKEND", {}, {}, DrawingWay::UsersChoice, "as QSG_RHI_BACKEND chooses"},
        {"GALLIUM_DRIVER", {}, {}, DrawingWay::UsersChoice, "as GALLIUM_DRIVER chooses"},
        {"QT_QPA_PLATFORM", {}, {}, DrawingWay::SoftwareWithoutOpenGL, "in software without OpenGL: no GPU render node"},
    };
    for (const Case& c : cases) {
        const DrawingFacts facts{
            [&](const char* name) { return QByteArray(name) == c.variable ? QByteArray("1") : QByteArray(); },
            [&] { return c.nodes; }, [&](const QString& node) { return c.usable.contains(node); }};
        const Drawing got = ChooseDrawing(facts);
        EXPECT_EQ(got.way, c.way) << c.why;
        EXPECT_EQ(got.why, QString::fromUtf8(c.why));
    }
}

TEST(InputMethod, AnInputMethodNamedOnlyForXGetsQtsModule)
{
    struct Case {
        const char* qtImModule;
        const char* qtImModules;
        const char* xmodifiers;
        const char* module;
    };
    const Case cases[] = {
        {"", "", "@im=fcitx", "fcitx"},
        {"", "", "@im=fcitx5", "fcitx"},
        {"", "", " @im=ibus\n", "ibus"},
        {"ibus", "", "@im=fcitx", ""},   // what the user said stands
        {"", "wayland;ibus", "@im=fcitx", ""},
        {"", "", "@im=SCIM", ""},        // no such module in Qt
        {"", "", "@im=../../x", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputMethodModuleFor(c.qtImModule, c.qtImModules, c.xmodifiers), QByteArray(c.module)) << c.xmodifiers;
}

TEST(OutsidePrograms, GetTheEnvironmentTheClientWasStartedWithButItsLaunchTokens)
{
    const QByteArrayList started{"HOME=/home/li", "PATH=/usr/bin", "XDG_ACTIVATION_TOKEN=abc",
                                 "DESKTOP_STARTUP_ID=desk_TIME1", "LANG=zh_CN.UTF-8", "EMPTY=", "NOEQUALS",
                                 "XDG_ACTIVATION_TOKEN_X=kept"};
    EXPECT_EQ(OutsideEnvironment(started), (QByteArrayList{"HOME=/home/li", "PATH=/usr/bin", "LANG=zh_CN.UTF-8",
                                                           "EMPTY=", "XDG_ACTIVATION_TOKEN_X=kept"}));
}

TEST(DisplayConnection, QtsLastWordsBeforeItEndsTheProcessAreRecognised)
{
    const std::pair<const char*, bool> cases[] = {
        {"The X11 connection broke (error 1). Did the X11 server die?", true},
        {"The X11 connection broke: I/O error (code 1)", true},
        {"The Wayland connection broke. Did the Wayland compositor die?", true},
        {"The Wayland connection experienced a fatal error: Broken pipe", true},
        {"Error reading events from display: Broken pipe", true},
        {"Error flushing display: Broken pipe", true},
        {"The application 'vantor' lost its connection to the display :1;\nmost likely the X server was shut down", true},
        {"vantor: Fatal IO error 11 (Resource temporarily unavailable) on X server :1.", true},
        {"The application 'vantor' is fine", false},
        {"QXcbConnection: XCB error: 3 (BadWindow)", false},
        {"qt.qpa.wayland: Wayland does not support QWindow::requestActivate()", false},
        {"", false},
        {"Warning: The X11 connection broke", false},
    };
    for (const auto& [message, gone] : cases)
        EXPECT_EQ(SaysTheDisplayIsGone(QString::fromUtf8(message)), gone) << message;
}
