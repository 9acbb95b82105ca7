// The driver entry points the virtual dosimeter implements: device list, driver
// table, handle, configuration, interface, pipe policies and the three pipe calls.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "drivers/vdosim/VirtualDevice.h"
#include "usblink/frames.h"
#include "usblink/usbk_api.h"

namespace vt::sim {

namespace {

constexpr INT kDriverIdLibusbK = 0;  // the driver the entry claims to be bound to
constexpr INT kHighestDriverId = 3;  // libusbK, libusb0, WinUSB, libusb0 filter
constexpr INT kDriverApiSlots = 39;  // function members of KUSB_DRIVER_API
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
    std::size_t cursor = 0;  // index of the next MoveNext result
};

void copyText(char *dst, const std::string &src) {
    std::snprintf(dst, KLST_STRING_MAX_LEN, "%s", src.c_str());
}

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
    std::snprintf(e.SymbolicLink, sizeof e.SymbolicLink, "vdosim:%u", d.generation);
    copyText(e.DevicePath, e.SymbolicLink);
    e.Connected = d.connectedFlag ? 1 : 0;
    e.BusNumber = kBusNumber;
    e.DeviceAddress = kDeviceAddress;
    copyText(e.SerialNumber, d.serial);
    return e;
}

// Caller holds d.m.
ListObject *liveList(VirtualDevice &d, KLST_HANDLE h) {
    auto *l = static_cast<ListObject *>(h);
    return h && d.lists.count(h) && l->magic == kListMagic ? l : nullptr;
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

// Waits for the reply the model is still producing (a format), within the
// pipe time-out. Runs without the device lock.
void waitForReply(VirtualDevice &d, UINT timeoutMs) {
    long ms = d.model.msUntilInTransfer();
    if (ms <= 0) return;
    if (timeoutMs != 0) ms = std::min<long>(ms, long(timeoutMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The program loads this library with no test around it: these variables put
// a calibrator on the virtual microphone (level in dB) and make that
// microphone read high or low (dB), so a calibration can be tried by hand.
void soundFromEnvironment(DosimeterModel &model) {
    if (const char *level = std::getenv("VDOSIM_CALIBRATOR_DB")) model.setCalibrator(std::atof(level));
    if (const char *error = std::getenv("VDOSIM_SENSITIVITY_ERROR_DB")) model.setSensitivityError(std::atof(error));
}

}  // namespace

VirtualDevice &device() {
    static VirtualDevice d;
    static const bool configured = (soundFromEnvironment(d.model), true);
    (void)configured;
    return d;
}

void VirtualDevice::resetLocked() {
    model.reset();
    plugged = true;
    connectedFlag = true;
    description = kDefaultDescription;
    serial = kDefaultSerial;
    armed.fill(false);
    failing.fill(false);
    readDelayMs = 0;
    inRest.clear();
    inPos = 0;
    log.clear();
    opens = closes = 0;
}

void VirtualDevice::logTransfer(int kind, uint8_t pipe, uint32_t requested, const uint8_t *data,
                                uint32_t transferred) {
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
using vt::sim::ListObject;
using vt::sim::HandleObject;
using vt::sim::VirtualDevice;

// ---- device list ----

extern "C" KUSB_EXPORT BOOL KUSB_API LstK_Init(KLST_HANDLE *DeviceList, KLST_FLAG) {
    if (!DeviceList) return 0;
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    auto *l = new ListObject;
    if (d.plugged) l->entries.push_back(vt::sim::makeEntry(d));
    d.lists.insert(l);
    *DeviceList = l;
    return 1;
}

extern "C" KUSB_EXPORT BOOL KUSB_API LstK_Free(KLST_HANDLE DeviceList) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    ListObject *l = vt::sim::liveList(d, DeviceList);
    if (!l) return 0;
    d.lists.erase(l);
    l->magic = 0;
    delete l;
    return 1;
}

extern "C" KUSB_EXPORT BOOL KUSB_API LstK_FindByVidPid(KLST_HANDLE DeviceList, INT Vid, INT Pid,
                                                       KLST_DEVINFO_HANDLE *DeviceInfo) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    ListObject *l = vt::sim::liveList(d, DeviceList);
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
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    ListObject *l = vt::sim::liveList(d, DeviceList);
    if (!l || !Count) return 0;
    *Count = UINT(l->entries.size());
    return 1;
}

extern "C" KUSB_EXPORT BOOL KUSB_API LstK_MoveNext(KLST_HANDLE DeviceList, KLST_DEVINFO_HANDLE *DeviceInfo) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    ListObject *l = vt::sim::liveList(d, DeviceList);
    if (DeviceInfo) *DeviceInfo = nullptr;
    if (!l || l->cursor >= l->entries.size()) return 0;
    if (DeviceInfo) *DeviceInfo = &l->entries[l->cursor];
    ++l->cursor;
    return 1;
}

extern "C" KUSB_EXPORT BOOL KUSB_API LstK_Current(KLST_HANDLE DeviceList, KLST_DEVINFO_HANDLE *DeviceInfo) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    ListObject *l = vt::sim::liveList(d, DeviceList);
    if (DeviceInfo) *DeviceInfo = nullptr;
    if (!l || !DeviceInfo || l->cursor == 0 || l->cursor > l->entries.size()) return 0;
    *DeviceInfo = &l->entries[l->cursor - 1];
    return 1;
}

extern "C" KUSB_EXPORT VOID KUSB_API LstK_MoveReset(KLST_HANDLE DeviceList) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    if (ListObject *l = vt::sim::liveList(d, DeviceList)) l->cursor = 0;
}

// ---- handle, configuration, interface ----

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_Init(KUSB_HANDLE *InterfaceHandle, KLST_DEVINFO_HANDLE DevInfo) {
    if (InterfaceHandle) *InterfaceHandle = nullptr;
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    if (!InterfaceHandle || !DevInfo || d.failing[VDOSIM_FAIL_USB_INIT] || !d.plugged || !d.connectedFlag) return 0;
    if (DevInfo->Common.Vid != vt::kVendorId || DevInfo->Common.Pid != vt::kProductId) return 0;
    auto *h = new HandleObject;
    h->generation = d.generation;
    d.handles.insert(h);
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
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    HandleObject *h = vt::sim::liveHandle(d, InterfaceHandle);
    if (!h) return 0;
    d.handles.erase(h);
    h->magic = 0;
    delete h;
    ++d.closes;
    return 1;
}

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_GetConfiguration(KUSB_HANDLE InterfaceHandle, PUCHAR ConfigurationNumber) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    if (!ConfigurationNumber || d.failing[VDOSIM_FAIL_GET_CONFIGURATION] || !vt::sim::workingHandle(d, InterfaceHandle))
        return 0;
    *ConfigurationNumber = vt::sim::kConfigurationValue;
    return 1;
}

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_SetConfiguration(KUSB_HANDLE InterfaceHandle, UCHAR ConfigurationNumber) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    return !d.failing[VDOSIM_FAIL_SET_CONFIGURATION] && vt::sim::workingHandle(d, InterfaceHandle) &&
           ConfigurationNumber == vt::sim::kConfigurationValue;
}

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_ClaimInterface(KUSB_HANDLE InterfaceHandle, UCHAR NumberOrIndex, BOOL) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    HandleObject *h = vt::sim::workingHandle(d, InterfaceHandle);
    if (!h || d.failing[VDOSIM_FAIL_CLAIM_INTERFACE] || NumberOrIndex != vt::kInterfaceNumber) return 0;
    h->claimed = true;
    return 1;
}

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_ReleaseInterface(KUSB_HANDLE InterfaceHandle, UCHAR NumberOrIndex, BOOL) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    HandleObject *h = vt::sim::liveHandle(d, InterfaceHandle);
    if (!h || NumberOrIndex != vt::kInterfaceNumber || !h->claimed) return 0;
    h->claimed = false;
    return 1;
}

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_SetPipePolicy(KUSB_HANDLE InterfaceHandle, UCHAR PipeID, UINT PolicyType,
                                                        UINT ValueLength, PVOID Value) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    HandleObject *h = vt::sim::workingHandle(d, InterfaceHandle);
    if (!h || !Value || (PipeID != vt::kPipeOut && PipeID != vt::kPipeIn)) return 0;
    switch (PolicyType) {
    case KUSB_POLICY_AUTO_CLEAR_STALL:
        return ValueLength >= 1;  // nothing ever stalls here
    case KUSB_POLICY_PIPE_TRANSFER_TIMEOUT: {
        if (ValueLength < sizeof(UINT)) return 0;
        UINT ms;
        std::memcpy(&ms, Value, sizeof ms);
        (PipeID == vt::kPipeOut ? h->outTimeoutMs : h->inTimeoutMs) = ms;
        return 1;
    }
    default:
        return 0;
    }
}

// ---- pipes ----

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_WritePipe(KUSB_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer,
                                                    UINT BufferLength, PUINT LengthTransferred,
                                                    LPOVERLAPPED Overlapped) {
    VirtualDevice &d = device();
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

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_ReadPipe(KUSB_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer,
                                                   UINT BufferLength, PUINT LengthTransferred,
                                                   LPOVERLAPPED Overlapped) {
    VirtualDevice &d = device();
    vt::sim::setCount(LengthTransferred, 0);
    UINT timeoutMs = 0;
    int delayMs = 0;
    bool usable;
    {
        std::lock_guard lock(d.m);
        HandleObject *h = vt::sim::workingHandle(d, InterfaceHandle);
        usable = h && PipeID == vt::kPipeIn && !Overlapped && (Buffer || BufferLength == 0);
        if (!usable) {
            d.logTransfer(VDOSIM_READ, PipeID, BufferLength, nullptr, 0);
            return 0;
        }
        timeoutMs = h->inTimeoutMs;
        delayMs = d.readDelayMs;
    }
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));

    std::unique_lock lock(d.m);
    bool newTransfer = d.inPos >= d.inRest.size();
    if (newTransfer) {
        // Waiting for a reply happens without the lock, so tests can steer the
        // device meanwhile.
        lock.unlock();
        vt::sim::waitForReply(d, timeoutMs);
        lock.lock();
        newTransfer = d.inPos >= d.inRest.size();
    }
    // The device may have gone while this read waited.
    if (!vt::sim::workingHandle(d, InterfaceHandle)) {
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

extern "C" KUSB_EXPORT BOOL KUSB_API UsbK_FlushPipe(KUSB_HANDLE InterfaceHandle, UCHAR PipeID) {
    VirtualDevice &d = device();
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

// ---- driver table ----

extern "C" KUSB_EXPORT BOOL KUSB_API LibK_LoadDriverAPI(PKUSB_DRIVER_API DriverAPI, INT DriverID) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    if (!DriverAPI || DriverID < 0 || DriverID > vt::sim::kHighestDriverId || d.failing[VDOSIM_FAIL_LOAD_DRIVER_API])
        return 0;
    std::memset(DriverAPI, 0, sizeof *DriverAPI);
    DriverAPI->Info.DriverID = DriverID;
    DriverAPI->Info.FunctionCount = vt::sim::kDriverApiSlots;
    DriverAPI->Init = UsbK_Init;
    DriverAPI->Free = UsbK_Free;
    DriverAPI->ClaimInterface = UsbK_ClaimInterface;
    DriverAPI->ReleaseInterface = UsbK_ReleaseInterface;
    DriverAPI->SetConfiguration = UsbK_SetConfiguration;
    DriverAPI->GetConfiguration = UsbK_GetConfiguration;
    DriverAPI->SetPipePolicy = UsbK_SetPipePolicy;
    DriverAPI->ReadPipe = UsbK_ReadPipe;
    DriverAPI->WritePipe = UsbK_WritePipe;
    DriverAPI->FlushPipe = UsbK_FlushPipe;
    return 1;
}
