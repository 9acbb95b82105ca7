// The single-instance guard of the running program (window or command line).
#include "platform/instance_guard.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace vt {

namespace {
std::unique_ptr<platform::InstanceLock> g_instanceMutex;
std::string g_holderName = "VtConf";
bool g_deviceLocks = false;
constexpr std::size_t kPlainSerialMax = 64;
}  // namespace

bool acquireInstanceMutex() {
    bool heldElsewhere = false;
    g_instanceMutex = platform::InstanceLock::tryAcquire(kInstanceMutexName, &heldElsewhere);
    if (g_instanceMutex || heldElsewhere) return g_instanceMutex != nullptr;
    // No lock could be made (no usable runtime directory): the program runs
    // unguarded rather than claim another instance that does not exist.
    platform::debugOutput("VtConf: single-instance lock unavailable\n");
    return true;
}

void closeInstanceMutex() { g_instanceMutex.reset(); }

std::string deviceLockName(std::string_view serial) {
    bool plain = !serial.empty() && serial.size() <= kPlainSerialMax;
    for (char c : serial) plain = plain && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    if (plain) return "VtConfDevice-" + std::string(serial);
    // FNV-1a, 64 bits: a name of fixed length and plain characters.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : serial) hash = (hash ^ c) * 0x100000001b3ull;
    char text[40];
    std::snprintf(text, sizeof text, "VtConfDevice-x%016llx", static_cast<unsigned long long>(hash));
    return text;
}

void useDeviceLocks(bool on) { g_deviceLocks = on; }
bool deviceLocksInUse() { return g_deviceLocks; }

void setDeviceLockHolderName(std::string name) { g_holderName = std::move(name); }

DeviceClaim claimDevice(std::string_view serial) {
    DeviceClaim claim;
    const std::string name = deviceLockName(serial);
    bool heldElsewhere = false;
    claim.lock = platform::InstanceLock::tryAcquire(name, &heldElsewhere);
    if (claim.lock) {
        claim.lock->setHolder(g_holderName + " (pid " + std::to_string(platform::processId()) + ")");
    } else if (heldElsewhere) {
        claim.refused = true;
        claim.holder = platform::InstanceLock::holderOf(name);
    }
    return claim;
}

}  // namespace vt
