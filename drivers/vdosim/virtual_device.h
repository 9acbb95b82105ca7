// The virtual dosimeters of the library as the driver entry points and the
// control functions share them: each one's model plus attachment, faults and
// log, and the set that lists them.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "drivers/vdosim/dosimeter_model.h"
#include "drivers/vdosim/vdosim_control.h"
#include "usblink/usbk_api.h"

namespace vt::sim {

inline constexpr const char *kDefaultDescription = "Dozymetr VT-40";
// Serial numbers "S012345", "S012346", ... in the order of the set.
inline constexpr int kFirstSerialNumber = 12345;
inline constexpr uint16_t kDefaultBatteryRaw = 760;
inline constexpr std::size_t kLogCapacity = 4096;  // the oldest entries go first
inline constexpr int kFaultKinds = VDOSIM_FAULT_OVERSIZED_REPLY + 1;
inline constexpr int kFailOps = VDOSIM_FAIL_CLAIM_INTERFACE + 1;
inline constexpr int kMaxDevices = 64;

struct VirtualDevice {
    explicit VirtualDevice(int index) : index(index) {}
    const int index;  // place in the set

    // Guards everything below except `model`, which has its own lock. Never held
    // while a transfer waits: a waiting read sleeps on `wake`.
    std::mutex m;
    // Woken by what ends a waiting read early: an abort of the IN pipe, an
    // unplug, cleared faults.
    std::condition_variable wake;
    DosimeterModel model;

    // Attachment: handles opened under an older generation are dead.
    bool plugged = true;
    bool connectedFlag = true;
    uint32_t generation = 1;
    std::string description = kDefaultDescription;
    std::string serial;  // set by resetLocked

    // Faults
    std::array<bool, kFaultKinds> armed{};
    std::array<bool, kFailOps> failing{};
    int readDelayMs = 0;
    bool stopsAnswering = false;  // VDOSIM_FAULT_STOPS_ANSWERING
    int timeoutCapMs = 0;         // 0: pipe time-outs as set
    uint64_t inAborts = 0;        // UsbK_AbortPipe calls on the IN pipe, ever
    int readsInProgress = 0;

    // Bytes of the current IN transfer not yet read by the host.
    std::vector<uint8_t> inRest;
    std::size_t inPos = 0;

    // Book-keeping for tests
    std::deque<vdosim_transfer> log;
    int opens = 0;
    int closes = 0;
    std::set<const void *> handles;  // open UsbK handles

    // What the state file last held for this device (empty: not written yet).
    std::string savedState;

    // Power-on defaults of the device at its place in the set.
    void resetLocked();
    void logTransfer(int kind, uint8_t pipe, uint32_t requested, const uint8_t *data, uint32_t transferred);
    bool takeFault(int fault);  // disarms it; true when it was armed
};

// Every device of the set (created on first use, never destroyed) and the
// device lists. Lock order: DeviceSet::m before VirtualDevice::m.
struct DeviceSet {
    std::mutex m;
    std::array<std::unique_ptr<VirtualDevice>, kMaxDevices> devices;
    int count = 1;                                         // devices 0 .. count-1 exist; the others are not listed
    int selected = 0;                                      // the device the control functions act on
    std::set<const void *> lists;                          // live device lists
    std::map<const void *, VirtualDevice *> handleOwners;  // open handles
    std::string stateFile;                                 // empty: state not kept between processes
    std::atomic<bool> keepsState{false};                   // stateFile set; read without the lock

    VirtualDevice &at(int index);  // call with m held; creates the device
};
DeviceSet &deviceSet();

// The device the control functions act on.
VirtualDevice &device();
// The device an open handle belongs to; null for a handle that is not open.
VirtualDevice *handleOwner(const void *handle);

// The device's list entry as LstK_Init gives it (call with d.m held).
KLST_DEVINFO listEntry(const VirtualDevice &d);
// The place in the set that a list entry names; -1 when it names none.
int entryIndex(const KLST_DEVINFO &entry);

// ---- the state file (vdosim_state.cpp) ----
// Writes `d` into the state file when it changed since it was last written
// (merged with the file, so that other processes' devices stay as they are).
// Call without d.m held.
void persist(VirtualDevice &d);
// Takes the state file's devices over, except those with a handle open here.
// Call with no device lock held. False when the file is there but unusable.
bool refreshFromStateFile();
// The same for a new state file, which also gives the device count. False
// when the file is there but unusable (it is then written afresh).
bool loadStateFile(DeviceSet &set);
// Tells every hot-plug handle of an arrival or a removal. Call without d.m held.
void notifyHotPlug(const KLST_DEVINFO &entry, bool arrived);

}  // namespace vt::sim
