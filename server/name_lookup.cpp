#include "server/name_lookup.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

struct NameLookups::State {
    struct Entry {
        std::chrono::steady_clock::time_point started;
        bool done = false;
        std::vector<std::string> addresses;
    };
    LookUpName lookUp;
    std::chrono::milliseconds budget;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<QString, Entry> entries;
};

NameLookups::NameLookups(LookUpName lookUp, std::chrono::milliseconds budget) : m_state(std::make_shared<State>())
{
    m_state->lookUp = std::move(lookUp);
    m_state->budget = budget;
}

NameLookups::~NameLookups() = default;

void NameLookups::Start(const QString& name)
{
    const QString key = name.toLower();
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->entries.count(key))
            return;
        m_state->entries[key].started = std::chrono::steady_clock::now();
    }
    // The system's resolver cannot be stopped: a look-up that outlives its
    // budget, or this object, ends by itself and its answer is dropped.
    std::thread([state = m_state, key] {
        std::vector<std::string> addresses = state->lookUp(key.toStdString());
        std::lock_guard lock(state->mutex);
        State::Entry& entry = state->entries[key];
        entry.addresses = std::move(addresses);
        entry.done = true;
        state->changed.notify_all();
    }).detach();
}

std::optional<std::vector<std::string>> NameLookups::Addresses(const QString& name)
{
    Start(name);
    const QString key = name.toLower();
    std::unique_lock lock(m_state->mutex);
    const State::Entry& entry = m_state->entries[key];
    const auto deadline = entry.started + m_state->budget;
    if (!m_state->changed.wait_until(lock, deadline, [&] { return entry.done; }))
        return std::nullopt;
    return entry.addresses;
}
