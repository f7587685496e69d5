#pragma once
#include <functional>

// The browser engine's sandbox stays on wherever it can work. It cannot run
// as root (the engine refuses to start), nor where the kernel refuses an
// unprivileged user namespace, which the sandbox is built on.
struct SandboxChecks {
    std::function<bool()> runningAsRoot;
    std::function<bool()> userNamespacesWork;
};

bool SandboxMustBeOff(const SandboxChecks& checks);
SandboxChecks SystemSandboxChecks();
