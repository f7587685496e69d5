#include "server/name_lookup.h"
#include "server/proxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {
using namespace std::chrono_literals;

// A resolver whose answers the test releases, counting what it was asked.
struct HeldResolver {
    std::mutex mutex;
    std::condition_variable released;
    std::map<std::string, int> asked;
    int running = 0;
    int mostAtOnce = 0;
    bool open = false;

    LookUpName Function()
    {
        return [this](const std::string& name) {
            std::unique_lock lock(mutex);
            ++asked[name];
            mostAtOnce = std::max(mostAtOnce, ++running);
            released.wait(lock, [this] { return open; });
            --running;
            return name == "gone.example" ? std::vector<std::string>{}
                                          : std::vector<std::string>{"192.0.2.7", "2001:db8::7"};
        };
    }
    void Release()
    {
        std::lock_guard lock(mutex);
        open = true;
        released.notify_all();
    }
};
}  // namespace

TEST(NameLookups, EachNameOnceAllAtOnceAndAnswersSharedByEveryRequest)
{
    auto resolver = std::make_shared<HeldResolver>();
    NameLookups lookups(resolver->Function(), 60s);
    for (const char* name : {"a.example", "b.example", "A.EXAMPLE", "gone.example"})
        lookups.Start(name);
    // All of them under way before any has an answer.
    for (;;) {
        std::lock_guard lock(resolver->mutex);
        if (resolver->running == 3)
            break;
    }
    resolver->Release();
    EXPECT_EQ(lookups.Addresses("a.example"), (std::vector<std::string>{"192.0.2.7", "2001:db8::7"}));
    EXPECT_EQ(lookups.Addresses("a.Example"), (std::vector<std::string>{"192.0.2.7", "2001:db8::7"}));
    EXPECT_EQ(lookups.Addresses("gone.example"), std::vector<std::string>{});
    // A name nobody started is looked up when asked for.
    EXPECT_EQ(lookups.Addresses("c.example")->size(), 2u);
    EXPECT_EQ(resolver->asked, (std::map<std::string, int>{
                                   {"a.example", 1}, {"b.example", 1}, {"c.example", 1}, {"gone.example", 1}}));
    EXPECT_EQ(resolver->mostAtOnce, 3);
}

TEST(NameLookups, ALookUpThatOutlivesItsBudgetGivesNothingAndHoldsUpNoOther)
{
    auto resolver = std::make_shared<HeldResolver>();
    {
        NameLookups lookups(resolver->Function(), 50ms);
        lookups.Start("slow.example");
        EXPECT_EQ(lookups.Addresses("slow.example"), std::nullopt);
        // Asked again, the same look-up is not started twice, and still gives nothing.
        EXPECT_EQ(lookups.Addresses("slow.example"), std::nullopt);
        EXPECT_EQ(resolver->asked["slow.example"], 1);
    }
    // The look-up ends by itself after its object has gone.
    resolver->Release();
}
