#include "system/paths.h"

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
