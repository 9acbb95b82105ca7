// The per-user single-instance guard, shared by the window and the
// command-line tool: whichever comes second finds it taken.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vt {

inline constexpr const char *kInstanceMutexName = "VtConfAppMutex";

// Takes the single-instance guard; false only when another instance holds it.
// Without a usable lock (no runtime directory) the program runs unguarded.
bool acquireInstanceMutex();
// Closes the single-instance guard (FormClose); harmless when not held.
void closeInstanceMutex();

// ---- one lock per dosimeter ----
// A program drives a dosimeter only while it holds that device's lock, so two
// programs may work on two dosimeters at once but never on the same one. The
// window takes it for the device it opens, vtconf-cli for each device it uses.

// The lock's name for a serial number: the serial itself when it is short and
// plain (letters and digits), otherwise a hash of it, so that no serial can
// name a path. Two serials that share a hash share a lock, never the reverse.
std::string deviceLockName(std::string_view serial);

// Whether ports take device locks at all: the programs switch it on at start
// (the window and vtconf-cli); tests of the port and the window that do not
// are left out of it.
void useDeviceLocks(bool on);
bool deviceLocksInUse();

// How this program names itself to a program it refuses a device ("VtConf"
// unless set); the process id is added.
void setDeviceLockHolderName(std::string name);

struct DeviceClaim {
    std::unique_ptr<platform::InstanceLock> lock;  // null when refused or unguarded
    bool refused = false;                          // another program holds the device
    std::string holder;                            // who, when it said so
};
// Takes the device's lock. Without a usable lock (no runtime directory) the
// device is used unguarded, as the single-instance guard does.
DeviceClaim claimDevice(std::string_view serial);

}  // namespace vt
