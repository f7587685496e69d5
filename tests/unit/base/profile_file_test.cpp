#include "base/profile_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <chrono>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}
}  // namespace

TEST(ProfileFile, LookupFollowsTheProfileRules)
{
    const QByteArray file =
        "; comment line\r\n"
        "[Other]\r\n"
        "loginurl=WRONG\r\n"
        "  [ system ]  \r\n"
        "name = value with spaces   \r\n"
        "LoginURL =  ABCD  \r\n"
        "[Next]\r\n"
        "loginurl=LATER\r\n";
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"System", "loginurl", "ABCD"},        // names case-insensitive and trimmed
        {"SYSTEM", "LOGINURL", "ABCD"},
        {"System", "name", "value with spaces"},
        {"Other", "loginurl", "WRONG"},
        {"Next", "loginurl", "LATER"},
        {"System", "missing", "(default)"},    // missing key
        {"Missing", "loginurl", "(default)"},  // missing section
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProfileLookup(file, QString::fromLatin1(c.section), QString::fromLatin1(c.key),
                                QStringLiteral("(default)")),
                  QString::fromLatin1(c.expected))
            << c.section << "/" << c.key;

    // LF-only files, lone CR line breaks and a leading byte order mark read the
    // same; reads are cut at 259 characters.
    EXPECT_EQ(ProfileLookup("[System]\nloginurl=XY\n", "System", "loginurl", ""), "XY");
    EXPECT_EQ(ProfileLookup("[Other]\rloginurl=NO\r[System]\rloginurl=XY\r", "System", "loginurl", ""), "XY");
    EXPECT_EQ(ProfileLookup("\xEF\xBB\xBF[System]\r\nloginurl=XY\r\n", "System", "loginurl", ""), "XY");
    const QByteArray longValue = "[System]\nloginurl=" + QByteArray(400, 'Q') + "\n";
    EXPECT_EQ(ProfileLookup(longValue, "System", "loginurl", "").size(), 259);
}

TEST(ProfileFile, UpdateChangesOnlyItsKeyAndKeepsEveryOtherByte)
{
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"new file", "", "[System]\r\nloginurl=NEW\r\n"},
        {"replace, CRLF kept",
         "; keep me\r\n[System]\r\nfoo = bar \r\nLOGINURL = OLD\r\n\r\n[Other]\r\nx=1\r\n",
         "; keep me\r\n[System]\r\nfoo = bar \r\nloginurl=NEW\r\n\r\n[Other]\r\nx=1\r\n"},
        {"replace, LF kept", "[system]\nloginurl=OLD\n", "[system]\nloginurl=NEW\n"},
        {"key added after the section's last line", "[System]\nfoo=1\n\n[Other]\nx=1\n",
         "[System]\nfoo=1\nloginurl=NEW\n\n[Other]\nx=1\n"},
        {"section appended", "[Other]\r\nx=1", "[Other]\r\nx=1\r\n[System]\r\nloginurl=NEW\r\n"},
        {"last line without line break", "[System]\nfoo=1", "[System]\nfoo=1\nloginurl=NEW\n"},
        {"replace, lone CR kept", "[System]\rloginurl=OLD\r[Other]\rx=1\r", "[System]\rloginurl=NEW\r[Other]\rx=1\r"},
        {"key added, lone CR kept", "[System]\rfoo=1\r[Other]\r", "[System]\rfoo=1\rloginurl=NEW\r[Other]\r"},
        {"section appended after a lone CR", "[Other]\rx=1\r", "[Other]\rx=1\r[System]\rloginurl=NEW\r"},
        {"replace after a byte order mark", "\xEF\xBB\xBF[System]\r\nloginurl=OLD\r\n",
         "\xEF\xBB\xBF[System]\r\nloginurl=NEW\r\n"},
        {"only a byte order mark", "\xEF\xBB\xBF", "\xEF\xBB\xBF[System]\r\nloginurl=NEW\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProfileUpdate(c.before, "System", "loginurl", "NEW"), c.after) << c.name;
}

TEST(ProfileFile, WriteCreatesReplacesAtomicallyAndKeepsPermissions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("qzcfg.dat");
    EXPECT_EQ(ReadProfileString(path, "System", "loginurl", ""), "");
    ASSERT_TRUE(WriteProfileString(path, "System", "loginurl", "ABCD"));
    EXPECT_EQ(ReadAll(path), QByteArray("[System]\r\nloginurl=ABCD\r\n"));

    ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0640), 0);
    ASSERT_TRUE(WriteProfileString(path, "System", "loginurl", "EFGH"));
    EXPECT_EQ(ReadProfileString(path, "system", "LOGINURL", ""), "EFGH");
    struct stat st;
    ASSERT_EQ(stat(path.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"qzcfg.dat"});
}

// Runs `write` as an ordinary user: root writes everywhere, so as root (CI)
// the write runs in a child that has become nobody. True when it succeeded.
bool WritesAsOrdinaryUser(const QString& folder, const std::function<bool()>& write)
{
    if (geteuid() != 0)
        return write();
    constexpr uid_t kNobody = 65534;
    if (chown(folder.toLocal8Bit().constData(), kNobody, kNobody) != 0)
        return true;  // reported as a failure by the caller
    const pid_t child = fork();
    if (child == 0) {
        const bool dropped = setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0
                             && setresuid(kNobody, kNobody, kNobody) == 0;
        _exit(!dropped ? 2 : write() ? 1 : 0);
    }
    int status = 0;
    return child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

TEST(ProfileFile, WriteFailsCleanlyInAFolderThatCannotBeWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("qzcfg.dat");
    WriteAll(path, "[System]\nloginurl=OLD\n");
    ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), 0500), 0);
    EXPECT_FALSE(WritesAsOrdinaryUser(dir.path(), [&] { return WriteProfileString(path, "System", "loginurl", "NEW"); }));
    EXPECT_EQ(ReadAll(path), QByteArray("[System]\nloginurl=OLD\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{"qzcfg.dat"});
    chmod(dir.path().toLocal8Bit().constData(), 0700);
    // Nowhere to write at all (no home for the user's own file): nothing is written.
    EXPECT_FALSE(WriteProfileString(QString(), "System", "loginurl", "NEW"));
}

TEST(ProfileFile, AnythingButASmallRegularFileReadsAsEmptyAndIsNeverReplaced)
{
    using namespace std::chrono_literals;
    QTemporaryDir dir;
    const QString target = dir.filePath("target.dat");
    WriteAll(target, "[System]\nloginurl=VIA\n");
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        bool usable;
    } cases[] = {
        {"FIFO", [](const QString& p) { ASSERT_EQ(mkfifo(p.toLocal8Bit().constData(), 0600), 0); }, false},
        {"link to /dev/zero", [](const QString& p) { ASSERT_TRUE(QFile::link("/dev/zero", p)); }, false},
        {"folder", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }, false},
        {"64 KiB + 1 of line breaks", [](const QString& p) { WriteAll(p, QByteArray(64 * 1024 + 1, '\n')); }, false},
        {"dangling link", [&](const QString& p) { ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), p)); }, false},
        {"link to a regular file", [&](const QString& p) { ASSERT_TRUE(QFile::link(target, p)); }, true},
        {"64 KiB file", [](const QString& p) { WriteAll(p, "[System]\nloginurl=BIG\n" + QByteArray(64 * 1024 - 22, ';')); }, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("case%1.dat").arg(n++));
        c.make(path);
        const QFileInfo before(path);
        const auto start = std::chrono::steady_clock::now();
        const QString value = ReadProfileString(path, "System", "loginurl", "(none)");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << c.name;
        EXPECT_EQ(value != "(none)", c.usable) << c.name;
        EXPECT_EQ(WriteProfileString(path, "System", "loginurl", "NEW"), c.usable) << c.name;
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink()) << c.name;
        EXPECT_EQ(after.isDir(), before.isDir()) << c.name;
        if (!c.usable) {
            EXPECT_EQ(after.size(), before.size()) << c.name;
        }
    }
    // The write through the link went to the linked file.
    EXPECT_EQ(ReadAll(target), QByteArray("[System]\nloginurl=NEW\n"));
}
