#pragma once
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Host names are looked up ahead of the requests that need them, each once
// per start, each on a thread of its own, so that one slow look-up holds up
// no other and a request's short connect time-out never has to cover one.
//
// A look-up gets a budget of its own: long enough for the C library to give
// up on a name server that never answers and ask the next one (5 s each, the
// system's default), short enough that a start with no name server answering
// at all still ends with a message.
inline constexpr std::chrono::milliseconds kNameLookupBudget{12000};

// The addresses of a name as text ("192.0.2.1", "2001:db8::1"), empty when it
// has none. The product asks the system's resolver; tests hand in fakes.
using LookUpName = std::function<std::vector<std::string>(const std::string& name)>;
std::vector<std::string> SystemLookUp(const std::string& name);

class NameLookups {
public:
    explicit NameLookups(LookUpName lookUp = SystemLookUp, std::chrono::milliseconds budget = kNameLookupBudget);
    ~NameLookups();
    NameLookups(const NameLookups&) = delete;
    NameLookups& operator=(const NameLookups&) = delete;

    // Starts looking up `name`, unless it is under way or done already.
    void Start(const QString& name);
    // Waits until `name` is looked up (starting it if need be) or its budget,
    // counted from its start, has run out. Its addresses (none when it has
    // none), or nothing when the look-up did not end in time.
    std::optional<std::vector<std::string>> Addresses(const QString& name);

private:
    struct State;
    std::shared_ptr<State> m_state;  // shared with look-ups still running
};
