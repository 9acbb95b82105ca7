// The single-instance guard of the running program (window or command line).
#include "platform/instance_guard.h"

#include <memory>

#include "platform/platform.h"

namespace vt {

namespace {
std::unique_ptr<platform::InstanceLock> g_instanceMutex;
}

bool AcquireInstanceMutex() {
    bool heldElsewhere = false;
    g_instanceMutex = platform::InstanceLock::tryAcquire(kInstanceMutexName, &heldElsewhere);
    if (g_instanceMutex || heldElsewhere) return g_instanceMutex != nullptr;
    // No lock could be made (no usable runtime directory): the program runs
    // unguarded rather than claim another instance that does not exist.
    platform::debugOutput("VtConf: single-instance lock unavailable\n");
    return true;
}

void CloseInstanceMutex() { g_instanceMutex.reset(); }

}  // namespace vt
