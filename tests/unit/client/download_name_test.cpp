#include "client/download_name.h"
#include "client/open_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(DownloadName, AServersNameNeverNamesAHiddenFileAnotherFolderOrControlCharacters)
{
    const QString chinese300 = QString(100, QChar(0x8FD0));  // 300 bytes of 运
    struct Case {
        QString suggested;
        QString expected;
    } cases[] = {
        {"waybills.bin", "waybills.bin"},
        {".bashrc", "bashrc"},
        {".profile", "profile"},
        {"../../.bashrc", "bashrc"},
        {"../../.bash_login", "bash_login"},  // the decoded filename* form
        {"..\\..\\.bashrc", "_.._.bashrc"},
        {" . .hidden", "hidden"},
        {"a\x01" "b\nc\td.txt", "a_b_c_d.txt"},
        {QString::fromUtf8("a\xC2\x85" "b"), "a_b"},  // C1 control
        {"..", "download"},
        {"", "download"},
        {"   ", "download"},
        {QString::fromUtf8("运单 2026.xlsx"), QString::fromUtf8("运单 2026.xlsx")},
        {chinese300 + ".xlsx", QString(83, QChar(0x8FD0)) + ".xlsx"},  // 249 + 5 bytes
        {QString(300, 'a'), QString(255, 'a')},
        {QString(300, 'a') + "." + QString(40, 'b'), (QString(300, 'a') + "." + QString(40, 'b')).left(255)},
    };
    for (const Case& c : cases) {
        const QString got = SafeDownloadName(c.suggested);
        EXPECT_EQ(got, c.expected) << c.suggested.toStdString();
        EXPECT_LE(got.toUtf8().size(), kMaxFileNameBytes);
    }
    // A cut never splits a character outside the basic plane.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xA6");  // 4 bytes, two UTF-16 units
    const QString cut = SafeDownloadName(QString(254, 'x') + emoji);
    EXPECT_EQ(cut, QString(254, 'x'));
}

TEST(DownloadName, PartialFileNames)
{
    struct Case {
        const char* name;
        bool partial;
    } cases[] = {
        {"report.bin.download", true},
        {"report.bin (1).download", true},
        {"report.bin (12).download", true},
        {"report.bin", false},
        {"report.bin.download.txt", false},
        {"report.bin (x).download", false},
        {"report.bin ().download", false},
        {"other.bin.download", false},
        {"report.bin2.download", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPartialFileNameOf("report.bin", c.name), c.partial) << c.name;
}

TEST(DownloadName, OnlyTheFileThatWasOpenIsRemovedNeverOneInItsPlace)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).canonicalPath() + "/part.bin.download";
    QFile open(path);
    ASSERT_TRUE(open.open(QIODevice::WriteOnly));
    OpenFile found;
    for (const OpenFile& f : OpenFilesOfThisProcess()) {
        if (f.path == path)
            found = f;
    }
    ASSERT_EQ(found.path, path);
    open.close();

    // The user's own file under the same name is not the file that was open
    // (which still exists elsewhere, so its inode cannot be reused).
    ASSERT_TRUE(QFile::rename(path, path + ".moved"));
    QFile mine(path);
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();
    EXPECT_FALSE(RemoveIfStillSame(found));
    EXPECT_TRUE(QFile::exists(path));

    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::Append));
    for (const OpenFile& f : OpenFilesOfThisProcess()) {
        if (f.path == path)
            found = f;
    }
    again.close();
    EXPECT_TRUE(RemoveIfStillSame(found));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(OpenFiles, TheLoginsStoresAreHeldUntilTheirDatabasesAreClosed)
{
    const QString profile = "/home/li/.local/share/MyCache";
    struct Case {
        const char* open;
        bool holds;
    } cases[] = {
        {"/home/li/.local/share/MyCache/Cookies", true},
        {"/home/li/.local/share/MyCache/Cookies-journal", true},
        {"/home/li/.local/share/MyCache/Local Storage/leveldb/000003.log", true},
        {"/home/li/.local/share/MyCache/Local Storage/leveldb/LOCK", true},
        {"/home/li/.local/share/MyCache//Cookies", true},
        {"/home/li/.local/share/MyCache/Session Storage/000003.log", false},
        {"/home/li/.local/share/MyCache/Cache/Cache_Data/index", false},
        {"/home/li/.local/share/MyCache/Cookies.bak", false},
        {"/home/li/.local/share/MyCache-other/Cookies", false},
        {"/home/li/.local/share/MyCache/Local Storagex/leveldb/LOCK", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HoldsProfileStores({OpenFile{QString::fromUtf8(c.open)}}, profile), c.holds) << c.open;
    EXPECT_FALSE(HoldsProfileStores({}, profile));
    EXPECT_FALSE(HoldsProfileStores({OpenFile{profile + "/Cookies"}}, QString()));  // a profile in memory
}
