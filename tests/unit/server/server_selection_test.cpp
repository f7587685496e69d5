#include "base/profile_file.h"
#include "server/scramble.h"
#include "server/server_selector.h"
#include "server/service_request.h"
#include "vantor_config.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <stdexcept>

namespace {

// A world for the selection: which hosts answer, what happened, no waiting.
struct FakeWorld {
    std::set<QString> up;
    std::map<QString, QString> replies;  // a host's reply other than TestOK
    bool network = true;
    bool throwOnRequest = false;
    std::vector<QString> probed;
    std::vector<QString> lookedUp;  // ahead of the probes
    size_t probesBefore = 0;        // made before the selection began
    std::vector<int> sleeps;
    std::vector<unsigned> seeds;
    std::mt19937 rng{12345};

    SelectionServices Services()
    {
        SelectionServices s;
        s.request = [this](const QString& host, const QString& object, const QString& body, const QString& token) {
            EXPECT_EQ(object, QLatin1String(kHealthObject));
            EXPECT_TRUE(body.isEmpty());
            EXPECT_EQ(token, "0");
            probed.push_back(host);
            if (throwOnRequest)
                throw std::runtime_error("boom");
            if (replies.count(host))
                return replies[host];
            return up.count(host) ? QStringLiteral("TestOK") : ServiceErrorText("Couldn't connect to server");
        };
        s.lookUpAhead = [this](const QString& host) {
            EXPECT_EQ(probed.size(), probesBefore) << "looked up after a probe: " << host.toStdString();
            lookedUp.push_back(host);
        };
        s.networkAvailable = [this] { return network ? 1 : 0; };
        s.now = [] { return std::time_t(1700000000); };
        s.seed = [this](unsigned seed) { seeds.push_back(seed); };
        s.random = [this] { return int(rng() & 0x7FFF); };
        s.sleep = [this](int ms) { sleeps.push_back(ms); };
        return s;
    }
};

QString Host(int i) { return QString::fromUtf8(vantor_config::kHosts[i]); }

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class Selection : public ::testing::Test {
protected:
    // 1 when a host answered (then in `host`), 0 when none did.
    int Select()
    {
        ServerSelector selector({Host(0), Host(1), Host(2)}, readPath.isEmpty() ? path : readPath, path, world.Services(),
                                preset);
        world.probesBefore = world.probed.size();
        world.lookedUp.clear();
        const ServerChoice choice = selector.Select();
        result = choice.result;
        host = choice.host;
        return result == SelectionResult::Found ? 1 : 0;
    }
    void Remember(const QString& remembered)
    {
        ASSERT_TRUE(WriteProfileString(path, "System", "loginurl", ScrambleText(remembered, kConfigScrambleKey)));
    }
    QTemporaryDir dir;
    QString path = dir.filePath("qzcfg.dat");  // the file written
    QString readPath;                          // the file read, when another
    QString preset;                            // the administrator's host
    FakeWorld world;
    SelectionResult result = SelectionResult::NoneAnswered;
    QString host;
};

}  // namespace

TEST_F(Selection, NoFileAndAWorkingDrawWritesTheScrambledHost)
{
    world.up = {Host(0), Host(1), Host(2)};
    EXPECT_EQ(Select(), 1);
    ASSERT_EQ(world.probed.size(), 1u);
    EXPECT_EQ(host, world.probed[0]);
    const QString stored = ReadProfileString(path, "System", "loginurl", "");
    EXPECT_EQ(stored.size(), 2 * host.size());
    EXPECT_EQ(UnscrambleText(stored, kConfigScrambleKey), host);
    EXPECT_TRUE(world.sleeps.empty());
}

TEST_F(Selection, RememberedHostThatAnswersIsProbedOnceAndTheFileStaysByteForByte)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("; site file\n[System]\nloginurl=" + ScrambleText("backup.vantor.example", kConfigScrambleKey).toLatin1() +
            "\n[Other]\nkey=1\n");
    f.close();
    const QByteArray before = ReadAll(path);
    world.up = {"backup.vantor.example"};
    EXPECT_EQ(Select(), 1);
    EXPECT_EQ(world.probed, std::vector<QString>{"backup.vantor.example"});
    EXPECT_EQ(host, "backup.vantor.example");
    EXPECT_EQ(ReadAll(path), before);
}

TEST_F(Selection, TheAdministratorsPresetStandsInForARememberedHostAndIsNeverWritten)
{
    preset = "desk.corp.example";
    // No host of the user's own: the preset is tried first and, answering,
    // is used without being written.
    world.up = {"desk.corp.example", Host(0)};
    EXPECT_EQ(Select(), 1);
    EXPECT_EQ(world.probed, std::vector<QString>{"desk.corp.example"});
    EXPECT_EQ(ReadAll(path), "<missing>");
    // A preset that fails gives way to the candidates, and the one found is
    // the user's own from then on, ahead of the preset.
    world.up = {Host(1)};
    world.probed.clear();
    EXPECT_EQ(Select(), 1);
    EXPECT_EQ(world.probed.front(), "desk.corp.example");
    EXPECT_EQ(host, Host(1));
    world.up = {"desk.corp.example", Host(1)};
    world.probed.clear();
    EXPECT_EQ(Select(), 1);
    EXPECT_EQ(world.probed, std::vector<QString>{Host(1)});
}

TEST_F(Selection, RememberedHostThatFailsIsReplacedWithoutAPauseBeforeTheDraws)
{
    Remember("gone.vantor.example");
    world.up = {Host(2)};
    EXPECT_EQ(Select(), 1);
    // Every name is looked up at the start, the remembered host's first.
    EXPECT_EQ(world.lookedUp, (std::vector<QString>{"gone.vantor.example", Host(0), Host(1), Host(2)}));
    // The engine looks up the same names, each once, from a file like it.
    const QString before = dir.filePath("before.dat");
    ASSERT_TRUE(WriteProfileString(before, "System", "loginurl", ScrambleText("gone.vantor.example", kConfigScrambleKey)));
    EXPECT_EQ(HostsASelectionMayAsk(before, QString(), {Host(0), Host(1), Host(2)}),
              (QStringList{"gone.vantor.example", Host(0), Host(1), Host(2)}));
    EXPECT_EQ(HostsASelectionMayAsk(before, QString(), {Host(0), Host(0), "bad host"}),
              (QStringList{"gone.vantor.example", Host(0)}));
    EXPECT_EQ(HostsASelectionMayAsk(dir.filePath("none.dat"), "preset.vantor.example", {Host(0), Host(1), Host(2)}),
              (QStringList{"preset.vantor.example", Host(0), Host(1), Host(2)}));
    EXPECT_EQ(world.probed.front(), "gone.vantor.example");
    EXPECT_EQ(host, Host(2));
    // One pause per failed random try, none after the remembered host.
    EXPECT_EQ(world.sleeps.size(), world.probed.size() - 2);
    EXPECT_EQ(UnscrambleText(ReadProfileString(path, "System", "loginurl", ""), kConfigScrambleKey),
              Host(2));
}

TEST_F(Selection, AllHostsDownGivesTenProbesTenPausesAndLeavesTheFileAlone)
{
    for (bool remembered : {false, true}) {
        world.probed.clear();
        world.sleeps.clear();
        if (remembered)
            Remember("old.vantor.example");
        const QByteArray before = ReadAll(path);
        EXPECT_EQ(Select(), 0);
        EXPECT_EQ(world.probed.size(), remembered ? 11u : 10u);
        EXPECT_EQ(world.sleeps, std::vector<int>(10, 500));
        EXPECT_EQ(host, world.probed.back());
        EXPECT_EQ(ReadAll(path), before);
    }
}

TEST_F(Selection, EveryRoundOfThreeTriesCoversTheThreeHosts)
{
    for (std::uint32_t seed : {1u, 2u, 3u, 99u, 4242u}) {
        world.probed.clear();
        world.rng.seed(seed);
        EXPECT_EQ(Select(), 0);
        ASSERT_EQ(world.probed.size(), 10u);
        for (size_t round = 0; round < 9; round += 3) {
            const std::set<QString> hosts(world.probed.begin() + long(round), world.probed.begin() + long(round) + 3);
            EXPECT_EQ(hosts.size(), 3u) << "seed " << seed << " round " << round / 3;
        }
    }
    // Seeded once per selection, from the clock.
    EXPECT_EQ(world.seeds, std::vector<unsigned>(5, 1700000000u));
}

TEST_F(Selection, OnlyTheExactTextTestOKIsAccepted)
{
    const QString refused[] = {"TestOK ", "testok", "Error", QStringLiteral("\uFEFFTestOK"), "TESTOK", ""};
    for (const QString& reply : refused) {
        world.probed.clear();
        for (int i = 0; i < 3; ++i)
            world.replies[Host(i)] = reply;
        EXPECT_EQ(Select(), 0) << reply.toStdString();
    }
    world.replies.clear();
    world.throwOnRequest = true;  // an exception in the request counts as "Error"
    EXPECT_EQ(Select(), 0);
}

TEST_F(Selection, NoNetworkEndsTheSelectionBeforeAnyRequest)
{
    for (bool remembered : {false, true}) {
        if (remembered)
            Remember(Host(0));
        world.network = false;
        world.up = {Host(0), Host(1), Host(2)};
        EXPECT_EQ(Select(), 0);
        EXPECT_EQ(result, SelectionResult::NoNetwork);
        EXPECT_TRUE(world.probed.empty());
        EXPECT_TRUE(world.sleeps.empty());
    }
}

TEST_F(Selection, AProxyThatWantsALoginEndsTheSelectionWithItsOwnResult)
{
    // Every host goes through the proxy: asking the next one with the same
    // (missing or refused) login is no use, and "no server" would send the
    // user to the wrong person.
    for (bool remembered : {false, true}) {
        if (remembered)
            Remember(Host(0));
        for (int i = 0; i < 3; ++i)
            world.replies[Host(i)] = ServiceErrorText(kProxyWantsLogin);
        world.probed.clear();
        EXPECT_EQ(Select(), 0);
        EXPECT_EQ(result, SelectionResult::ProxyRefused);
        EXPECT_EQ(world.probed.size(), 1u);
        EXPECT_TRUE(world.sleeps.empty());
    }
}

TEST_F(Selection, AFailedWriteIsIgnored)
{
    path = dir.filePath("no-such-folder/qzcfg.dat");
    world.up = {Host(0), Host(1), Host(2)};
    EXPECT_EQ(Select(), 1);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Selection, DamagedEntriesLeadToRandomTries)
{
    world.up = {Host(1)};
    const QByteArray damaged[] = {"ABC", "dbdl", QByteArray("\x01\x02\xff\xfe", 4), QByteArray(10000, 'Z')};
    for (const QByteArray& value : damaged) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[System]\r\nloginurl=" + value + "\r\n");
        f.close();
        world.probed.clear();
        EXPECT_EQ(Select(), 1);
        EXPECT_EQ(host, Host(1));
        // A damaged entry that still unscrambles to a host name is probed first;
        // either way the draws find the working candidate.
        ASSERT_FALSE(world.probed.empty());
        EXPECT_EQ(world.probed.back(), Host(1));
    }
}

TEST_F(Selection, RememberedTextThatIsNoBareHostIsNeverRequestedAndIsReplaced)
{
    for (const QString& bad : {QStringLiteral("user@backup.vantor.example"), QStringLiteral("backup.vantor.example:8080"),
                              QStringLiteral("backup.vantor.example/x"), QString::fromUtf8("backup\0.evil", 12)}) {
        Remember(bad);
        world.probed.clear();
        world.up = {bad, Host(0), Host(1), Host(2)};
        EXPECT_EQ(Select(), 1);
        ASSERT_EQ(world.probed.size(), 1u) << bad.toStdString();
        EXPECT_NE(world.probed[0], bad);
        EXPECT_EQ(std::count(world.lookedUp.begin(), world.lookedUp.end(), bad), 0) << bad.toStdString();
        EXPECT_EQ(UnscrambleText(ReadProfileString(path, "System", "loginurl", ""), kConfigScrambleKey),
                  world.probed[0]);
    }
}

TEST_F(Selection, AnAdministratorsFileIsReadAndOnlyTheUsersOwnIsWritten)
{
    // Installed for everyone: the file beside the executable is read until the
    // user has a file of their own, and only that one is ever written.
    readPath = dir.filePath("system-qzcfg.dat");
    path = dir.filePath("user/qzcfg.dat");
    ASSERT_TRUE(QDir(dir.path()).mkdir("user"));
    ASSERT_TRUE(WriteProfileString(readPath, "System", "loginurl", ScrambleText(Host(2), kConfigScrambleKey)));
    const QByteArray preset = ReadAll(readPath);

    world.up = {Host(2)};
    EXPECT_EQ(Select(), 1);
    EXPECT_EQ(world.probed, std::vector<QString>{Host(2)});
    EXPECT_FALSE(QFile::exists(path));  // a remembered host that answers is never written

    world.up = {Host(0)};
    world.probed.clear();
    EXPECT_EQ(Select(), 1);
    EXPECT_EQ(host, Host(0));
    EXPECT_EQ(UnscrambleText(ReadProfileString(path, "System", "loginurl", ""), kConfigScrambleKey), Host(0));
    EXPECT_EQ(ReadAll(readPath), preset);
}
