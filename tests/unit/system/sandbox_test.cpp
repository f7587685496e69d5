#include "system/sandbox.h"

#include <gtest/gtest.h>

TEST(Sandbox, IsOffOnlyForRootOrWithoutUserNamespaces)
{
    struct Case {
        bool root;
        bool namespaces;
        bool off;
    } cases[] = {{false, true, false}, {true, true, true}, {false, false, true}, {true, false, true}};
    for (const Case& c : cases) {
        int namespaceChecks = 0;
        const SandboxChecks checks{[&] { return c.root; }, [&] { ++namespaceChecks; return c.namespaces; }};
        EXPECT_EQ(SandboxMustBeOff(checks), c.off) << c.root << c.namespaces;
        EXPECT_EQ(namespaceChecks, c.root ? 0 : 1);  // root needs no child process
    }
    // The real check answers, whatever it finds here.
    const SandboxChecks system = SystemSandboxChecks();
    EXPECT_EQ(system.runningAsRoot(), geteuid() == 0);
    (void)system.userNamespacesWork();
}
