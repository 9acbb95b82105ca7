// The one virtual dosimeter of the library as the driver entry points and the
// control functions share it: the model plus attachment, faults and the log.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "drivers/vdosim/DosimeterModel.h"
#include "drivers/vdosim/vdosim_control.h"
#include "usblink/usbk_api.h"

namespace vt::sim {

inline constexpr const char *kDefaultDescription = "Dozymetr VT-40";
inline constexpr const char *kDefaultSerial = "S012345";
inline constexpr std::size_t kLogCapacity = 4096;  // the oldest entries go first
inline constexpr int kFaultKinds = VDOSIM_FAULT_OVERSIZED_REPLY + 1;
inline constexpr int kFailOps = VDOSIM_FAIL_CLAIM_INTERFACE + 1;

struct VirtualDevice {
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
    std::string serial = kDefaultSerial;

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
    std::set<const void *> lists;    // live device lists

    void resetLocked();
    void logTransfer(int kind, uint8_t pipe, uint32_t requested, const uint8_t *data, uint32_t transferred);
    bool takeFault(int fault);  // disarms it; true when it was armed
};

VirtualDevice &device();

// The device's list entry as LstK_Init gives it (call with d.m held).
KLST_DEVINFO listEntry(const VirtualDevice &d);
// Tells every hot-plug handle of an arrival or a removal. Call without d.m held.
void notifyHotPlug(const KLST_DEVINFO &entry, bool arrived);

}  // namespace vt::sim
