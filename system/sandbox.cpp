#include "system/sandbox.h"

bool SandboxMustBeOff(const SandboxChecks& checks)
{
    // The namespace check starts a process: it is made only when it decides.
    return checks.runningAsRoot() || !checks.userNamespacesWork();
}
