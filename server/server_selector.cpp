/*
 * Finds a server whose health page answers and stores a newly found one, scrambled, in a
 * configuration file. Select starts the look-ups for the hosts it may ask, probes the remembered
 * or preset host, then draws the three candidates in shuffled rounds. Probe turns each reply into
 * one of four results: Failed moves on to the next host, the other three end the selection.
 * Network, clock and pauses are reached through SelectionServices; the configuration file is
 * accessed directly.
 */
#include "server/server_selector.h"

#include "server/host_name.h"
#include "server/name_lookup.h"
#include "server/network_status.h"
#include "base/profile_file.h"
#include "server/scramble.h"
#include "server/service_request.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

namespace {

// With the first host's probe these tries make the 11 requests and 10 pauses that the time budget
// beside ServiceRequestLimits counts, so a change here changes that sum. Ten tries are three full
// rounds and one host of a fourth.
constexpr int kRandomTries = 10;
constexpr int kPauseAfterFailedTryMs = 500;
const QString kSection = QStringLiteral("System");
const QString kKey = QStringLiteral("loginurl");

}  // namespace

SelectionServices SystemSelectionServices(const TypedProxyLogin& typed)
{
    SelectionServices s;
    // Each name is looked up once per start, all of them at once.
    auto lookups = std::make_shared<NameLookups>();
    // Both closures hold the same NameLookups, so a look-up begun by lookUpAhead serves the later
    // request, and the object lives as long as any copy of them. The typed login is captured by
    // value because the caller's reference may end sooner.
    s.request = [lookups, typed](const QString& host, const QString& object, const QString& body, const QString&) {
        return SendServiceRequestWith(ServiceRequestLimits{}, *lookups, host, object, body, typed);
    };
    s.lookUpAhead = [lookups](const QString& host) { LookUpAheadFor(*lookups, host); };
    s.networkAvailable = IsNetworkAvailable;
    s.now = [] { return std::time(nullptr); };
    s.seed = [](unsigned seed) { std::srand(seed); };
    s.random = [] { return std::rand(); };
    s.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    return s;
}

ServerSelector::ServerSelector(std::array<QString, 3> candidates, QString readPath, QString writePath,
                               SelectionServices services, QString presetHost)
    : m_candidates(std::move(candidates)), m_readPath(std::move(readPath)), m_writePath(std::move(writePath)),
      m_services(std::move(services)), m_presetHost(std::move(presetHost))
{
}

ProbeResult ServerSelector::Probe(const QString& host)
{
    if (!m_services.networkAvailable())
        return ProbeResult::NoNetwork;
    // A remembered host that is no bare host name counts as a host that did
    // not answer, so a built-in candidate takes its place.
    if (!IsAcceptableHost(host))
        return ProbeResult::Failed;
    QString reply;
    try {
        reply = m_services.request(host, QString::fromLatin1(kHealthObject), QString(), QStringLiteral("0"));
    } catch (...) {
        reply = QStringLiteral("Error");
    }
    // Compares the whole error text, so this and SendServiceRequestWith must build it from the
    // same constant through the same function.
    if (reply == ServiceErrorText(QString::fromLatin1(kProxyWantsLogin)))
        return ProbeResult::ProxyRefused;
    return reply == QLatin1String(kHealthReply) ? ProbeResult::Passed : ProbeResult::Failed;
}

QString RememberedHost(const QString& path)
{
    const QString remembered = ReadProfileString(path, kSection, kKey, QString());
    return remembered.isEmpty() ? QString() : UnscrambleText(remembered, kConfigScrambleKey);
}

namespace {

// Without a remembered host, the administrator's preset plays its part.
QString FirstHost(const QString& readPath, const QString& presetHost)
{
    const QString remembered = RememberedHost(readPath);
    return !remembered.isEmpty() ? remembered : presetHost;
}

QStringList HostsToAsk(const QString& firstHost, const std::array<QString, 3>& candidates)
{
    QStringList hosts;
    for (const QString& host : {firstHost, candidates[0], candidates[1], candidates[2]}) {
        // The comparison is case-sensitive and the first occurrence keeps its place: a remembered
        // host that is also a candidate is listed once, at the front.
        if (IsAcceptableHost(host) && !hosts.contains(host))
            hosts << host;
    }
    return hosts;
}

}  // namespace

QStringList HostsASelectionMayAsk(const QString& readPath, const QString& presetHost,
                                  const std::array<QString, 3>& candidates)
{
    return HostsToAsk(FirstHost(readPath, presetHost), candidates);
}

ServerChoice ServerSelector::Select()
{
    const QString rememberedHost = FirstHost(m_readPath, m_presetHost);
    // This service may be left unset, and calling an empty std::function would throw. The clock,
    // seed, random, sleep and network services are called without such a check.
    if (m_services.lookUpAhead) {
        for (const QString& host : HostsToAsk(rememberedHost, m_candidates))
            m_services.lookUpAhead(host);
    }
    QString host;
    if (!rememberedHost.isEmpty()) {
        host = rememberedHost;
        switch (Probe(host)) {
        case ProbeResult::Passed:
            // Nothing is written here: this host is either remembered already or the preset, which
            // stays out of the file.
            return {SelectionResult::Found, host};
        case ProbeResult::NoNetwork:
            return {SelectionResult::NoNetwork, host};
        case ProbeResult::ProxyRefused:
            return {SelectionResult::ProxyRefused, host};
        case ProbeResult::Failed:
            break;
        }
    }

    // Seeded once, and drawn in rounds: each round tries the three candidates
    // in a fresh random order, so no candidate is tried twice before every
    // candidate has been tried once.
    m_services.seed(static_cast<unsigned>(m_services.now()));
    std::array<int, 3> order{0, 1, 2};
    for (int attempt = 0; attempt < kRandomTries; ++attempt) {
        if (attempt % 3 == 0) {
            // A Fisher-Yates shuffle that goes on from the previous round's order. From {0, 1, 2},
            // draws of 4 and 1 swap places 2 and 1 (4 % 3 = 1), then leave place 1 alone (1 % 2 =
            // 1), giving {0, 2, 1}. A draw must not be negative, or the index would leave the
            // array.
            for (int i = 2; i > 0; --i)
                std::swap(order[size_t(i)], order[size_t(m_services.random() % (i + 1))]);
        }
        host = m_candidates[size_t(order[size_t(attempt % 3)])];
        switch (Probe(host)) {
        case ProbeResult::Passed:
            try {
                WriteProfileString(m_writePath, kSection, kKey, ScrambleText(host, kConfigScrambleKey));
            } catch (...) {
                // Not remembering the host only costs a few probes at the next start.
            }
            return {SelectionResult::Found, host};
        case ProbeResult::NoNetwork:
            return {SelectionResult::NoNetwork, host};
        case ProbeResult::ProxyRefused:
            return {SelectionResult::ProxyRefused, host};
        case ProbeResult::Failed:
            break;
        }
        m_services.sleep(kPauseAfterFailedTryMs);
    }
    return {SelectionResult::NoneAnswered, host};
}
