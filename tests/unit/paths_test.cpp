#include "app/paths/paths.h"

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

TEST(Paths, CacheFolderIsMyCacheInTheUsersDataFolderNeverRootOrRelative)
{
    struct Case {
        CacheFolderInputs in;
        const char* expected;
    } cases[] = {
        {{"/home/u/.data", "/home/u", "/home/u", "/tmp", 1000}, "/home/u/.data/MyCache"},
        {{"", "/home/u", "/home/p", "/tmp", 1000}, "/home/u/.local/share/MyCache"},
        {{"relative/data", "/home/u/", "", "/tmp", 1000}, "/home/u/.local/share/MyCache"},
        {{"", "", "/home/p", "/tmp", 1000}, "/home/p/.local/share/MyCache"},
        {{"", "/", "/", "/var/tmp", 1000}, "/var/tmp/vantor-1000/MyCache"},
        {{"/", "", "", "", 7}, "/tmp/vantor-7/MyCache"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CacheFolderFor(c.in), QString::fromLatin1(c.expected)) << c.expected;
}

TEST(Paths, TheTemporaryFallbackIsUsedOnlyWhenItIsThisUsersPrivateFolder)
{
    EXPECT_TRUE(NeedsTemporaryFolder({"", "/", "", "/tmp", 1}));
    EXPECT_FALSE(NeedsTemporaryFolder({"", "/home/u", "", "/tmp", 1}));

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
        {"ours but open to others", [](const QString& p) { mkdir(p.toLocal8Bit().constData(), 0700); chmod(p.toLocal8Bit().constData(), 0755); }, false},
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
