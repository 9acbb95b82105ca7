// The driver entry points the virtual dosimeter implements: device list, driver
// table, handle, configuration, interface, pipe policies and the three pipe calls.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drivers/vdosim/virtual_device.h"
#include "usblink/frames.h"
#include "usblink/usbk_api.h"
#include "usblink/usbk_library.h"

namespace vt::sim {

namespace {

constexpr INT kDriverIdLibusbK = 0;  // the driver the entry claims to be bound to
constexpr INT kHighestDriverId = 3;  // libusbK, libusb0, WinUSB, libusb0 filter
constexpr UCHAR kConfigurationValue = 1;
constexpr INT kBusNumber = 1;
constexpr INT kDeviceAddress = 4;
constexpr uint32_t kHandleMagic = 0x564B5548;  // "HUKV"
constexpr uint32_t kListMagic = 0x564B534C;    // "LSKV"

struct HandleObject {
    uint32_t magic = kHandleMagic;
    uint32_t generation = 0;
    UINT outTimeoutMs = 0;  // 0: no time-out, as in the driver
    UINT inTimeoutMs = 0;
    bool claimed = false;
};

struct ListObject {
    uint32_t magic = kListMagic;
    std::vector<KLST_DEVINFO> entries;
    std::size_t cursor = 0;  // index of the next MoveNext result; past the end: size() + 1
};

void copyText(char *dst, const std::string &src) { std::snprintf(dst, KLST_STRING_MAX_LEN, "%s", src.c_str()); }

KLST_DEVINFO makeEntry(const VirtualDevice &d) {
    KLST_DEVINFO e{};
    e.Common.Vid = kVendorId;
    e.Common.Pid = kProductId;
    e.Common.MI = -1;
    std::snprintf(e.Common.InstanceID, sizeof e.Common.InstanceID, "USB\\VID_%04X&PID_%04X\\%s", kVendorId, kProductId,
                  d.serial.c_str());
    e.DriverID = kDriverIdLibusbK;
    copyText(e.DeviceInterfaceGUID, "{6c696276-7464-6f73-696d-000000000001}");
    copyText(e.DeviceID, e.Common.InstanceID);
    copyText(e.ClassGUID, "{ecfb0cfd-74c4-4f52-bbf7-343461cd72ac}");
    copyText(e.Mfg, "VtConf");
    copyText(e.DeviceDesc, d.description);
    copyText(e.Service, "libusbK");
    // The place in the set, for UsbK_Init, and the plug-in.
    std::snprintf(e.SymbolicLink, sizeof e.SymbolicLink, "vdosim:%d:%u", d.index, d.generation);
    copyText(e.DevicePath, e.SymbolicLink);
    e.Connected = d.connectedFlag ? 1 : 0;
    e.BusNumber = kBusNumber;
    e.DeviceAddress = kDeviceAddress;
    copyText(e.SerialNumber, d.serial);
    return e;
}

// Caller holds set.m.
ListObject *liveList(DeviceSet &set, KLST_HANDLE h) {
    auto *l = static_cast<ListObject *>(h);
    return h && set.lists.count(h) && l->magic == kListMagic ? l : nullptr;
}
HandleObject *liveHandle(VirtualDevice &d, KUSB_HANDLE h) {
    auto *u = static_cast<HandleObject *>(h);
    return h && d.handles.count(h) && u->magic == kHandleMagic ? u : nullptr;
}
// A handle that can still move data: open, and the device it was opened on is
// still plugged in.
HandleObject *workingHandle(VirtualDevice &d, KUSB_HANDLE h) {
    HandleObject *u = liveHandle(d, h);
    return u && d.plugged && u->generation == d.generation ? u : nullptr;
}

void setCount(PUINT out, UINT n) {
    if (out) *out = n;
}

// The time-out a pipe keeps to: its policy, within the test's cap.
UINT effectiveTimeout(const VirtualDevice &d, UINT policyMs) {
    if (d.timeoutCapMs <= 0) return policyMs;
    const UINT cap = UINT(d.timeoutCapMs);
    return policyMs == 0 ? cap : std::min(policyMs, cap);
}

// One read's waits: without the device lock, ended early by an abort of the
// IN pipe or an unplug that comes after the read began.
class ReadWait {
public:
    ReadWait(VirtualDevice &d, std::unique_lock<std::mutex> &lock)
        : d_(d), lock_(lock), aborts_(d.inAborts), generation_(d.generation) {
        ++d_.readsInProgress;
    }
    ~ReadWait() { --d_.readsInProgress; }  // the lock is held again by then
    ReadWait(const ReadWait &) = delete;
    ReadWait &operator=(const ReadWait &) = delete;

    bool interrupted() const { return d_.inAborts != aborts_ || d_.generation != generation_ || !d_.plugged; }

    // Waits `ms` (none when not above 0); true when interrupted.
    bool sleep(long ms) {
        if (ms <= 0) return interrupted();
        return d_.wake.wait_for(lock_, std::chrono::milliseconds(ms), [this] { return interrupted(); });
    }

    // A device that does not answer: waits for the time-out (0: none), an
    // interruption or the fault being cleared; true when the read ends empty.
    bool silence(UINT timeoutMs) {
        auto over = [this] { return interrupted() || !d_.stopsAnswering; };
        if (timeoutMs == 0)
            d_.wake.wait(lock_, over);
        else
            d_.wake.wait_for(lock_, std::chrono::milliseconds(timeoutMs), over);
        return interrupted() || d_.stopsAnswering;
    }

private:
    VirtualDevice &d_;
    std::unique_lock<std::mutex> &lock_;
    const uint64_t aborts_;
    const uint32_t generation_;
};
// The program loads this library with no test around it: these variables put
// a calibrator on the virtual microphone (level in dB) and make that
// microphone read high or low (dB), so a calibration can be tried by hand.
void soundFromEnvironment(DosimeterModel &model) {
    if (const char *level = std::getenv("VDOSIM_CALIBRATOR_DB")) model.setCalibrator(std::atof(level));
    if (const char *error = std::getenv("VDOSIM_SENSITIVITY_ERROR_DB")) model.setSensitivityError(std::atof(error));
}

// VDOSIM_DEVICES=N presents N dosimeters; VDOSIM_STATE=FILE keeps their state
// in FILE between processes (its device count when VDOSIM_DEVICES is not set).
void configureFromEnvironment(DeviceSet &set) {
    if (const char *file = std::getenv("VDOSIM_STATE"); file && *file) {
        set.stateFile = file;
        loadStateFile(set);  // an unusable file is written afresh
    }
    if (const char *n = std::getenv("VDOSIM_DEVICES"); n && *n) set.count = std::clamp(std::atoi(n), 1, kMaxDevices);
}

}  // namespace

KLST_DEVINFO listEntry(const VirtualDevice &d) { return makeEntry(d); }

int entryIndex(const KLST_DEVINFO &entry) {
    int index = -1;
    unsigned generation = 0;
    if (std::sscanf(entry.SymbolicLink, "vdosim:%d:%u", &index, &generation) != 2) return -1;
    return index >= 0 && index < kMaxDevices ? index : -1;
}

VirtualDevice &DeviceSet::at(int index) {
    std::unique_ptr<VirtualDevice> &slot = devices[std::size_t(index)];
    if (!slot) {
        slot = std::make_unique<VirtualDevice>(index);
        std::lock_guard lock(slot->m);
        slot->resetLocked();
        soundFromEnvironment(slot->model);
    }
    return *slot;
}

DeviceSet &deviceSet() {
    static DeviceSet set;
    static const bool configured = (configureFromEnvironment(set), true);
    (void)configured;
    return set;
}

VirtualDevice &device() {
    DeviceSet &set = deviceSet();
    std::lock_guard lock(set.m);
    return set.at(set.selected);
}

VirtualDevice *handleOwner(const void *handle) {
    DeviceSet &set = deviceSet();
    std::lock_guard lock(set.m);
    auto it = set.handleOwners.find(handle);
    return it == set.handleOwners.end() ? nullptr : it->second;
}

void VirtualDevice::resetLocked() {
    model.reset();
    // Each device of a set has its own serial number, battery charge and
    // microphone error; the first one is the single device of old.
    if (index > 0) {
        model.setBatteryRaw(uint16_t(kDefaultBatteryRaw - 8 * (index % 5)));
        model.setSensitivityError(double(index * 37 % 11 - 5) / 10.0);
    }
    plugged = true;
    connectedFlag = true;
    description = kDefaultDescription;
    char text[16];
    std::snprintf(text, sizeof text, "S%06d", kFirstSerialNumber + index);
    serial = text;
    armed.fill(false);
    failing.fill(false);
    readDelayMs = 0;
    stopsAnswering = false;
    timeoutCapMs = 0;
    wake.notify_all();
    inRest.clear();
    inPos = 0;
    log.clear();
    opens = closes = 0;
}

void VirtualDevice::logTransfer(int kind, uint8_t pipe, uint32_t requested, const uint8_t *data, uint32_t transferred) {
    vdosim_transfer t{};
    t.kind = kind;
    t.pipe = pipe;
    t.requested = requested;
    t.transferred = transferred;
    t.data_len = data ? std::min<uint32_t>(transferred, VDOSIM_LOG_DATA_MAX) : 0;
    if (t.data_len) std::memcpy(t.data, data, t.data_len);
    if (log.size() == kLogCapacity) log.pop_front();
    log.push_back(t);
}

bool VirtualDevice::takeFault(int fault) {
    if (fault <= 0 || fault >= kFaultKinds || !armed[fault]) return false;
    armed[fault] = false;
    return true;
}

}  // namespace vt::sim

using vt::sim::device;
using vt::sim::DeviceSet;
using vt::sim::deviceSet;
using vt::sim::HandleObject;
using vt::sim::ListObject;
using vt::sim::VirtualDevice;

namespace {
// The device a handle was opened on; for a handle that is not open, the
// selected device (whose log then records the refused call).
VirtualDevice &deviceOf(KUSB_HANDLE handle) {
    VirtualDevice *owner = vt::sim::handleOwner(handle);
    return owner ? *owner : device();
}
}  // namespace

// ---- device list ----

extern "C" KUSB_EXPORT BOOL KUSB_API LstK_Init(KLST_HANDLE *DeviceList, KLST_FLAG) {
    if (!DeviceList) return 0;
    // What other processes did to their devices meanwhile.
    vt::sim::refreshFromStateFile();
    DeviceSet &set = deviceSet();
    std::lock_guard lock(set.m);
    auto *l = new ListObject;
    for (int i = 0; i < set.count; ++i) {
        VirtualDevice &d = set.at(i);
        std::lock_guard deviceLock(d.m);
        if (d.plugged) l->entries.push_back(vt::sim::makeEntry(d));
    }
    set.lists.insert(l);
    *DeviceList = l;
    return 1;
}

extern "C" KUSB_EXPORT BOOL KUSB_API LstK_Free(KLST_HANDLE DeviceList) {
    DeviceSet &set = deviceSet();
    std::lock_guard lock(set.m);
    ListObject *l = vt::sim::liveList(set, DeviceList);
    if (!l) return 0;
    set.lists.erase(l);
    l->magic = 0;
    delete l;
    return 1;
}

extern "C" KUSB_EXPORT BOOL KUSB_API LstK_FindByVidPid(KLST_HANDLE DeviceList, INT Vid, INT Pid,
                                                       KLST_DEVINFO_HANDLE *DeviceInfo) {
    DeviceSet &set = deviceSet();
    std::lock_guard lock(set.m);
    ListObject *l = vt::sim::liveList(set, DeviceList);
    if (DeviceInfo) *DeviceInfo = nullptr;
    if (!l || !DeviceInfo) return 0;
    for (KLST_DEVINFO &e : l->entries) {
        if (e.Common.Vid == Vid && e.Common.Pid == Pid) {
            *DeviceInfo = &e;
            return 1;
        }
    }
    return 0;
}

extern "C" KUSB_EXPORT BOOL KUSB_API LstK_Count(KLST_HANDLE DeviceList, PUINT Count) {
    DeviceSet &set = deviceSet();
    std::lock_guard lock(set.m);
    ListObject *l = vt::sim::liveList(set, DeviceList);
    if (!l || !Count) return 0;
    *Count = UINT(l->entries.size());
    return 1;
}

extern "C" KUSB_EXPORT BOOL KUSB_API LstK_MoveNext(KLST_HANDLE DeviceList, KLST_DEVINFO_HANDLE *DeviceInfo) {
    DeviceSet &set = deviceSet();
    std::lock_guard lock(set.m);
    ListObject *l = vt::sim::liveList(set, DeviceList);
    if (DeviceInfo) *DeviceInfo = nullptr;
    if (!l) return 0;
    if (l->cursor >= l->entries.size()) {
        l->cursor = l->entries.size() + 1;  // past the end: no current entry
        return vt::usbk::noMoreEntries(DeviceInfo);
    }
    if (DeviceInfo) *DeviceInfo = &l->entries[l->cursor];
    ++l->cursor;
    return 1;
}

extern "C" KUSB_EXPORT BOOL KUSB_API LstK_Current(KLST_HANDLE DeviceList, KLST_DEVINFO_HANDLE *DeviceInfo) {
    DeviceSet &set = deviceSet();
    std::lock_guard lock(set.m);
    ListObject *l = vt::sim::liveList(set, DeviceList);
    if (DeviceInfo) *DeviceInfo = nullptr;
    if (!l || !DeviceInfo || l->cursor == 0 || l->cursor > l->entries.size()) return 0;
    *DeviceInfo = &l->entries[l->cursor - 1];
    return 1;
}

extern "C" KUSB_EXPORT VOID KUSB_API LstK_MoveReset(KLST_HANDLE DeviceList) {
    DeviceSet &set = deviceSet();
    std::lock_guard lock(set.m);
    if (ListObject *l = vt::sim::liveList(set, DeviceList)) l->cursor = 0;
}

// ---- handle, configuration, interface ----

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_Init(KUSB_HANDLE *InterfaceHandle, KLST_DEVINFO_HANDLE DevInfo) {
    if (InterfaceHandle) *InterfaceHandle = nullptr;
    if (!InterfaceHandle || !DevInfo) return 0;
    const int index = vt::sim::entryIndex(*DevInfo);
    DeviceSet &set = deviceSet();
    std::lock_guard setLock(set.m);
    if (index < 0 || index >= set.count) return 0;
    VirtualDevice &d = set.at(index);
    std::lock_guard lock(d.m);
    if (d.failing[VDOSIM_FAIL_USB_INIT] || !d.plugged || !d.connectedFlag) return 0;
    if (DevInfo->Common.Vid != vt::kVendorId || DevInfo->Common.Pid != vt::kProductId) return 0;
    auto *h = new HandleObject;
    h->generation = d.generation;
    d.handles.insert(h);
    set.handleOwners[h] = &d;
    ++d.opens;
    // A new session starts with empty pipes.
    d.inRest.clear();
    d.inPos = 0;
    d.model.discardPartialCommand();
    d.model.discardInTransfers();
    *InterfaceHandle = h;
    return 1;
}

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_Free(KUSB_HANDLE InterfaceHandle) {
    DeviceSet &set = deviceSet();
    std::lock_guard setLock(set.m);
    auto owner = set.handleOwners.find(InterfaceHandle);
    if (owner == set.handleOwners.end()) return 0;
    VirtualDevice &d = *owner->second;
    std::lock_guard lock(d.m);
    HandleObject *h = vt::sim::liveHandle(d, InterfaceHandle);
    if (!h) return 0;
    set.handleOwners.erase(owner);
    d.handles.erase(h);
    h->magic = 0;
    delete h;
    ++d.closes;
    return 1;
}

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_GetConfiguration(KUSB_HANDLE InterfaceHandle, PUCHAR ConfigurationNumber) {
    VirtualDevice &d = deviceOf(InterfaceHandle);
    std::lock_guard lock(d.m);
    if (!ConfigurationNumber || d.failing[VDOSIM_FAIL_GET_CONFIGURATION] || !vt::sim::workingHandle(d, InterfaceHandle))
        return 0;
    *ConfigurationNumber = vt::sim::kConfigurationValue;
    return 1;
}

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_SetConfiguration(KUSB_HANDLE InterfaceHandle, UCHAR ConfigurationNumber) {
    VirtualDevice &d = deviceOf(InterfaceHandle);
    std::lock_guard lock(d.m);
    return !d.failing[VDOSIM_FAIL_SET_CONFIGURATION] && vt::sim::workingHandle(d, InterfaceHandle) &&
           ConfigurationNumber == vt::sim::kConfigurationValue;
}

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_ClaimInterface(KUSB_HANDLE InterfaceHandle, UCHAR NumberOrIndex, BOOL) {
    VirtualDevice &d = deviceOf(InterfaceHandle);
    std::lock_guard lock(d.m);
    HandleObject *h = vt::sim::workingHandle(d, InterfaceHandle);
    if (!h || d.failing[VDOSIM_FAIL_CLAIM_INTERFACE] || NumberOrIndex != vt::kInterfaceNumber) return 0;
    h->claimed = true;
    return 1;
}

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_ReleaseInterface(KUSB_HANDLE InterfaceHandle, UCHAR NumberOrIndex, BOOL) {
    VirtualDevice &d = deviceOf(InterfaceHandle);
    std::lock_guard lock(d.m);
    HandleObject *h = vt::sim::liveHandle(d, InterfaceHandle);
    if (!h || NumberOrIndex != vt::kInterfaceNumber || !h->claimed) return 0;
    h->claimed = false;
    return 1;
}

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_SetPipePolicy(KUSB_HANDLE InterfaceHandle, UCHAR PipeID, UINT PolicyType,
                                                        UINT ValueLength, PVOID Value) {
    VirtualDevice &d = deviceOf(InterfaceHandle);
    std::lock_guard lock(d.m);
    HandleObject *h = vt::sim::workingHandle(d, InterfaceHandle);
    if (!h || !Value || (PipeID != vt::kPipeOut && PipeID != vt::kPipeIn)) return 0;
    switch (PolicyType) {
    case KUSB_POLICY_AUTO_CLEAR_STALL: return ValueLength >= 1;  // nothing ever stalls here
    case KUSB_POLICY_PIPE_TRANSFER_TIMEOUT: {
        if (ValueLength < sizeof(UINT)) return 0;
        UINT ms;
        std::memcpy(&ms, Value, sizeof ms);
        (PipeID == vt::kPipeOut ? h->outTimeoutMs : h->inTimeoutMs) = ms;
        return 1;
    }
    default: return 0;
    }
}

// ---- pipes ----

namespace {
BOOL writePipe(KUSB_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, UINT BufferLength, PUINT LengthTransferred,
               LPOVERLAPPED Overlapped) {
    VirtualDevice &d = deviceOf(InterfaceHandle);
    std::lock_guard lock(d.m);
    vt::sim::setCount(LengthTransferred, 0);
    const bool usable = vt::sim::workingHandle(d, InterfaceHandle) && PipeID == vt::kPipeOut && !Overlapped &&
                        (Buffer || BufferLength == 0);
    if (!usable) {
        d.logTransfer(VDOSIM_WRITE, PipeID, BufferLength, nullptr, 0);
        return 0;
    }
    const bool header = !d.model.commandInProgress();
    UINT moved = BufferLength;
    if (d.takeFault(header ? VDOSIM_FAULT_SHORT_HEADER_WRITE : VDOSIM_FAULT_SHORT_PAYLOAD_WRITE)) moved /= 2;
    d.model.hostWrite(Buffer, moved);  // what did not go out never reaches the device
    d.logTransfer(VDOSIM_WRITE, PipeID, BufferLength, Buffer, moved);
    vt::sim::setCount(LengthTransferred, moved);
    return moved == BufferLength;
}

BOOL readPipe(KUSB_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, UINT BufferLength, PUINT LengthTransferred,
              LPOVERLAPPED Overlapped) {
    VirtualDevice &d = deviceOf(InterfaceHandle);
    vt::sim::setCount(LengthTransferred, 0);
    std::unique_lock lock(d.m);
    HandleObject *h = vt::sim::workingHandle(d, InterfaceHandle);
    if (!h || PipeID != vt::kPipeIn || Overlapped || (!Buffer && BufferLength != 0)) {
        d.logTransfer(VDOSIM_READ, PipeID, BufferLength, nullptr, 0);
        return 0;
    }
    const UINT timeoutMs = vt::sim::effectiveTimeout(d, h->inTimeoutMs);
    // Every wait below lets go of the lock, so tests can steer the device meanwhile.
    vt::sim::ReadWait wait(d, lock);
    bool ended = wait.sleep(d.readDelayMs);
    if (!ended && d.stopsAnswering) ended = wait.silence(timeoutMs);
    bool newTransfer = d.inPos >= d.inRest.size();
    if (!ended && newTransfer) {
        // A reply the model is still producing (a format), within the time-out;
        // in short slices, so that a held reply released ends the wait at once.
        constexpr long kSliceMs = 5;
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            long ms = d.model.msUntilInTransfer();
            if (ms <= 0) break;
            if (timeoutMs != 0) {
                const long waited = long(
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                        .count());
                if (waited >= long(timeoutMs)) break;
                ms = std::min<long>(ms, long(timeoutMs) - waited);
            }
            if ((ended = wait.sleep(std::min(ms, kSliceMs)))) break;
        }
        newTransfer = d.inPos >= d.inRest.size();
    }
    // Aborted, or the device went while this read waited.
    if (ended || !vt::sim::workingHandle(d, InterfaceHandle)) {
        d.logTransfer(VDOSIM_READ, PipeID, BufferLength, nullptr, 0);
        return 0;
    }
    if (newTransfer) {
        d.inRest.clear();
        d.inPos = 0;
        if (!d.model.takeInTransfer(d.inRest)) {
            d.inRest.clear();  // nothing to send: a time-out, at once
            d.logTransfer(VDOSIM_READ, PipeID, BufferLength, nullptr, 0);
            return 0;
        }
    }
    UINT moved = UINT(std::min<std::size_t>(BufferLength, d.inRest.size() - d.inPos));
    if (d.takeFault(newTransfer ? VDOSIM_FAULT_SHORT_HEADER_READ : VDOSIM_FAULT_SHORT_PAYLOAD_READ)) moved /= 2;
    if (moved) std::memcpy(Buffer, d.inRest.data() + d.inPos, moved);
    d.inPos += moved;
    if (d.inPos >= d.inRest.size()) {
        d.inRest.clear();
        d.inPos = 0;
    }
    d.logTransfer(VDOSIM_READ, PipeID, BufferLength, Buffer, moved);
    vt::sim::setCount(LengthTransferred, moved);
    return moved > 0 || BufferLength == 0;
}

// A command the device ran, or a second it measured, is kept at once.
void persistAfter(KUSB_HANDLE handle) {
    if (!deviceSet().keepsState) return;  // the usual case: nothing to look up
    if (VirtualDevice *d = vt::sim::handleOwner(handle)) vt::sim::persist(*d);
}
}  // namespace

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_WritePipe(KUSB_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer,
                                                    UINT BufferLength, PUINT LengthTransferred,
                                                    LPOVERLAPPED Overlapped) {
    const BOOL r = writePipe(InterfaceHandle, PipeID, Buffer, BufferLength, LengthTransferred, Overlapped);
    persistAfter(InterfaceHandle);
    return r;
}

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_ReadPipe(KUSB_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer,
                                                   UINT BufferLength, PUINT LengthTransferred,
                                                   LPOVERLAPPED Overlapped) {
    const BOOL r = readPipe(InterfaceHandle, PipeID, Buffer, BufferLength, LengthTransferred, Overlapped);
    persistAfter(InterfaceHandle);
    return r;
}

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_FlushPipe(KUSB_HANDLE InterfaceHandle, UCHAR PipeID) {
    VirtualDevice &d = deviceOf(InterfaceHandle);
    std::lock_guard lock(d.m);
    d.logTransfer(VDOSIM_FLUSH, PipeID, 0, nullptr, 0);
    if (!vt::sim::liveHandle(d, InterfaceHandle)) return 0;
    if (PipeID == vt::kPipeIn) {
        d.inRest.clear();
        d.inPos = 0;
        d.model.discardInTransfers();
        return 1;
    }
    if (PipeID == vt::kPipeOut) {
        d.model.discardPartialCommand();
        return 1;
    }
    return 0;
}

// Ends a read that waits on the IN pipe (writes never wait here).
extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_AbortPipe(KUSB_HANDLE InterfaceHandle, UCHAR PipeID) {
    VirtualDevice &d = deviceOf(InterfaceHandle);
    std::lock_guard lock(d.m);
    d.logTransfer(VDOSIM_ABORT, PipeID, 0, nullptr, 0);
    if (!vt::sim::liveHandle(d, InterfaceHandle) || (PipeID != vt::kPipeIn && PipeID != vt::kPipeOut)) return 0;
    if (PipeID == vt::kPipeIn) {
        ++d.inAborts;
        d.wake.notify_all();
    }
    return 1;
}

// ---- driver table ----

extern "C" KUSB_EXPORT BOOL KUSB_API LibK_LoadDriverAPI(PKUSB_DRIVER_API DriverAPI, INT DriverID) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    if (!DriverAPI || DriverID < 0 || DriverID > vt::sim::kHighestDriverId || d.failing[VDOSIM_FAIL_LOAD_DRIVER_API])
        return 0;
    vt::usbk::fillDriverApi(*DriverAPI, DriverID);
    return 1;
}
