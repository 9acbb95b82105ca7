// The single-instance guard of the running program.
#include <memory>

#include "platform/platform.h"
#include "shell/process.h"

namespace vt {

namespace {
std::unique_ptr<platform::InstanceLock> g_instanceMutex;
}

bool AcquireInstanceMutex() {
    g_instanceMutex = platform::InstanceLock::tryAcquire(kInstanceMutexName);
    return g_instanceMutex != nullptr;
}

void CloseInstanceMutex() { g_instanceMutex.reset(); }

}  // namespace vt
