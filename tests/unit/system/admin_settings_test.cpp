/*
 * Turns the contents, owner and mode of administrators' files into settings and checks which
 * values take effect. Most cases pass made-up ProfileFileBytes to AdminSettingsFrom, so a file
 * owned by root can be tried without having one. A value counts only if its file was read and
 * nobody but root may write it, and if the value is within its length limit; hosts are checked one
 * by one as well. What is refused leaves the default, or the value of an earlier file, since
 * several files are merged key by key in the order given.
 */
#include "system/admin_settings.h"
#include "server/host_name.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(AdminSettings, OddContentsAreUnset)
{
    // Section names, keys and true or false values ignore case, and a line starting with a
    // semicolon is a comment. Lists are split at semicolons, entries are trimmed and empty ones
    // dropped, so the stray ";;" adds nothing.
    struct Case {
        const char* contents;
        QStringList trusted;
        bool openOthers;
    } cases[] = {
        {"", {}, true},
        {"[Sites]\nTrusted=sso.partner.example; *.portal.example.net ;;\nOpenOthersInBrowser=false\n",
         {"sso.partner.example", "*.portal.example.net"}, false},
        {"; Trusted=commented.example\n[Sites]\n;OpenOthersInBrowser=false\n", {}, true},
        {"[sites]\r\ntrusted = a.example\r\nopenothersinbrowser = FALSE\r\n", {"a.example"}, false},
        {"[Sites]\nOpenOthersInBrowser=flase\n", {}, true},  // a typing error keeps the safe rule
        {"[Sites]\nOpenOthersInBrowser=0\n", {}, false},
        {"[Servers]\nTrusted=a.example\n", {}, true},        // another section's key
        {"\xff\xfe[\0S\0", {}, true},
    };
    for (const Case& c : cases) {
        // Owner and mode are left at their defaults, which have to pass the ownership check or no
        // case here could set anything.
        const AdminSettings s = AdminSettingsFrom({ProfileFileState::Read, QByteArray(c.contents)});
        EXPECT_EQ(s.trustedSites, c.trusted) << c.contents;
        EXPECT_EQ(s.openOthersInBrowser, c.openOthers) << c.contents;
    }
    // A long list is read whole, well past a configuration value's limit.
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many << QStringLiteral("host%1.partner.example").arg(i);
    // The names and their separators come to 4689 characters, so this also fails if
    // kAdminValueLimit is set lower than that.
    const AdminSettings longList =
        AdminSettingsFrom({ProfileFileState::Read, "[Sites]\nTrusted=" + many.join(';').toUtf8() + "\n"});
    EXPECT_EQ(longList.trustedSites, many);
    // The servers: one to three hosts, each refused entry named by its place
    // (never quoted: it may hold a password); a preset host only if it is one.
    const std::array<QString, 3> builtIn = BuiltInHosts();
    // The result has three hosts whatever the file lists: the last accepted one fills the free
    // places, so "a;b" gives a, b, b. A refused entry is dropped and later ones move up, so a,
    // bad, c gives a, c, c. A list of more than three, or one with no usable entry, gives way to
    // the built-in hosts. "::1" shows that the colons of a bare IPv6 address are not taken for a
    // port.
    struct ServersCase {
        const char* contents;
        std::array<QString, 3> hosts;
        QString preset;
        QStringList refused;
    } servers[] = {
        {"[Servers]\nHosts=a.corp.example; b.corp2.example ;10.0.0.9\nRememberedHost=a.corp.example\n",
         {"a.corp.example", "b.corp2.example", "10.0.0.9"}, "a.corp.example", {}},
        {"[Servers]\nHosts=own.logistics.example\n", {"own.logistics.example", "own.logistics.example",
                                                       "own.logistics.example"}, "", {}},
        {"[Servers]\nHosts=a.corp.example;b.corp2.example\n", {"a.corp.example", "b.corp2.example", "b.corp2.example"},
         "", {}},
        {"[Servers]\nHosts=a.example;b.example;c.example;d.example\n", builtIn, "", {"Hosts: 4 hosts, at most 3"}},
        {"[Servers]\nHosts=a.example;user:pw@b.example;c.example\n", {"a.example", "c.example", "c.example"}, "",
         {"Hosts entry 2: has a user name or password"}},
        {"[Servers]\nHosts=a.example;b.example:8080;c.example\n", {"a.example", "c.example", "c.example"}, "",
         {"Hosts entry 2: has a port (the client asks port 80 only)"}},
        {"[Servers]\nHosts=a.example;;c.example\n", {"a.example", "c.example", "c.example"}, "", {}},
        {"[Servers]\nHosts=http://a.example/;127.1\n", builtIn, "",
         {"Hosts entry 1: is an address, not a host name", "Hosts entry 2: is not a host name or IP address"}},
        {"[Servers]\nRememberedHost=http://a.example/\n", builtIn, "",
         {"RememberedHost: is an address, not a host name"}},
        {"[Servers]\nRememberedHost=127.1\n", builtIn, "", {"RememberedHost: is not a host name or IP address"}},
        {"[Servers]\nRememberedHost=::1\n", builtIn, "::1", {}},
    };
    for (const ServersCase& c : servers) {
        const AdminSettings s = AdminSettingsFrom({ProfileFileState::Read, QByteArray(c.contents)});
        EXPECT_EQ(s.candidateHosts, c.hosts) << c.contents;
        EXPECT_EQ(s.rememberedHost, c.preset) << c.contents;
        EXPECT_EQ(s.refused, c.refused) << c.contents;
    }
    // The built-in hosts are whatever the build was configured with.
    for (const QString& host : builtIn)
        EXPECT_TRUE(IsAcceptableHost(host)) << host.toStdString();

    // The contents would parse, but the state decides: a file that could not be read properly sets
    // nothing, just like one that does not exist.
    const AdminSettings unusable =
        AdminSettingsFrom({ProfileFileState::Unusable, "[Sites]\nOpenOthersInBrowser=false\n"});
    EXPECT_TRUE(unusable.openOthersInBrowser);
    EXPECT_TRUE(ReadAdminSettings(QStringLiteral("/nonexistent/vantor.ini")).openOthersInBrowser);
}

TEST(AdminSettings, OnlyTheAdministratorsOwnFileIsObeyedAndNoValueIsCut)
{
    // Both values differ from the defaults, so each shows whether the file was obeyed.
    const QByteArray contents = "[Sites]\nOpenOthersInBrowser=false\nTrusted=a.example\n";
    // Beyond the owner, what counts is the write bits for group (020) and others (002): 0664 has
    // the first, 0646 the second. Other bits make no difference, so 04644 and the read-only 0444
    // pass, while a file of user 1000 is refused even at 0600.
    struct Case {
        unsigned owner;
        unsigned mode;
        bool obeyed;
    } cases[] = {
        {0, 0644, true},
        {0, 0600, true},
        {0, 0444, true},
        {0, 04644, true},
        {1000, 0644, false},  // another user's (or a link to one)
        {1000, 0600, false},
        {0, 0664, false},     // the group may write it
        {0, 0646, false},     // anyone may
        {0, 0666, false},
    };
    for (const Case& c : cases) {
        const ProfileFileBytes file{ProfileFileState::Read, contents, c.owner, c.mode};
        EXPECT_EQ(AdminFileDistrust(file).isEmpty(), c.obeyed) << c.owner << " " << std::oct << c.mode;
        // AdminSettingsFrom has to apply the same check itself; a caller does not ask
        // AdminFileDistrust first.
        const AdminSettings s = AdminSettingsFrom(file);
        EXPECT_EQ(s.openOthersInBrowser, !c.obeyed) << c.owner << " " << std::oct << c.mode;
        EXPECT_EQ(s.trustedSites.size(), c.obeyed ? 1 : 0);
    }

    // A value past its limit is no value at all, never a shorter one.
    const QString pad = QString(QLatin1Char('a')).repeated(63);
    QStringList sites;
    const QString entry = pad + QStringLiteral(".example.com");
    // Builds the longest list that fits. An entry has 75 characters, so n entries with their
    // separators take 76n - 1, and the loop stops when one more would pass the limit.
    while ((sites.join(';') + QLatin1Char(';') + entry).size() <= kAdminValueLimit)
        sites << entry;
    const QString fits = sites.join(';');
    // Cut at the limit, the last pattern would have been another domain.
    const QString over = fits + QStringLiteral(";*.") + entry;
    // These two guard the test itself: the lists have to lie on either side of the limit for the
    // checks below to mean anything.
    ASSERT_LE(fits.size(), kAdminValueLimit);
    ASSERT_GT(over.size(), kAdminValueLimit);
    EXPECT_EQ(AdminSettingsFrom({ProfileFileState::Read, "[Sites]\nTrusted=" + fits.toUtf8()}).trustedSites, sites);
    EXPECT_TRUE(AdminSettingsFrom({ProfileFileState::Read, "[Sites]\nTrusted=" + over.toUtf8()}).trustedSites.isEmpty());
    // Three hosts of 253 characters each are read whole (a value was cut at 259).
    const QString label = QString(QLatin1Char('b')).repeated(63);
    // Three labels of 63, one of 53, "example" and four dots: 189 + 53 + 7 + 4 = 253, the longest
    // name DNS allows. Three of them with two separators make a value of 761 characters.
    const QString longHost = QStringList{label, label, label, label.left(53), QStringLiteral("example")}.join('.');
    ASSERT_EQ(longHost.size(), 253);
    const QString hosts = QStringList{longHost, longHost, longHost}.join(';');
    const AdminSettings s = AdminSettingsFrom({ProfileFileState::Read, "[Servers]\nHosts=" + hosts.toUtf8()});
    EXPECT_EQ(s.candidateHosts, (std::array<QString, 3>{longHost, longHost, longHost}));
}

TEST(AdminSettings, DropInFilesAreReadInNameOrderAndTheLastToSetAKeyWins)
{
    QTemporaryDir etc;
    ASSERT_TRUE(etc.isValid());
    // This file is never created, yet it is expected first in the list: the main path is listed
    // whether or not it exists.
    const QString main = etc.filePath(QStringLiteral("vantor.ini"));
    ASSERT_TRUE(QDir(etc.path()).mkdir(QStringLiteral("vantor.ini.d")));
    // Only *.ini counts: an editor's backup or a package manager's leftover
    // next to them sets nothing.
    for (const char* name : {"20-hosts.ini", "10-sites.ini", "30-x.ini.dpkg-old", "README", "99-z.ini~"}) {
        // The files stay empty because only their names matter here. 20 is created before 10, so
        // the expected order has to come from sorting.
        QFile f(etc.filePath(QStringLiteral("vantor.ini.d/") + QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(AdminSettingsFiles(main),
              (QStringList{main, etc.filePath(QStringLiteral("vantor.ini.d/10-sites.ini")),
                           etc.filePath(QStringLiteral("vantor.ini.d/20-hosts.ini"))}));

    // Root's file with mode 0644 unless a case says otherwise, so that it is obeyed.
    const auto file = [](const char* contents, unsigned mode = 0644) {
        return ProfileFileBytes{ProfileFileState::Read, QByteArray(contents), 0, mode};
    };
    // The position in the vector is the precedence. Trusted goes from one.example to two.example,
    // replaced and not joined; the empty value and the file anyone may write leave it there.
    // Merging is by key, not by section: the fourth file has a [Servers] section without Hosts,
    // and the hosts of the first remain.
    const AdminSettings s = AdminSettingsFrom(std::vector<ProfileFileBytes>{
        file("[Servers]\nHosts=a.example;b.example;c.example\n[Sites]\nTrusted=one.example\n"),
        {ProfileFileState::Missing, {}, 0, 0},
        file("[Sites]\nTrusted=two.example\nOpenOthersInBrowser=false\n"),
        file("[Servers]\nRememberedHost=b.example\n[Sites]\nTrusted=\n"),  // empty: not set here
        file("[Sites]\nTrusted=evil.example\n", 0666),                     // anyone could have written it
    });
    EXPECT_EQ(s.candidateHosts, (std::array<QString, 3>{"a.example", "b.example", "c.example"}));
    EXPECT_EQ(s.rememberedHost, QStringLiteral("b.example"));
    EXPECT_EQ(s.trustedSites, QStringList{QStringLiteral("two.example")});
    // Set by the third file only; later files that do not mention the key do not return it to its
    // default.
    EXPECT_FALSE(s.openOthersInBrowser);
}
