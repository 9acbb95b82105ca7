// Device handles: open, configuration, interface claim, pipe policies and the
// pipe transfers, over libusb-1.0. A pipe call blocks its caller as the
// driver's synchronous calls do, but runs as an asynchronous libusb transfer,
// so that UsbK_AbortPipe can cancel it from another thread.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "drivers/libusbk/usbk_internal.h"
#include "drivers/libusbk/vt_usbk_ext.h"
#include "usblink/usbk_library.h"

using namespace vt::usbk;

namespace {

constexpr UINT kPolicyValueByte = 1;
constexpr UINT kPolicyValueUint = 4;
constexpr uint8_t kTransferTypeMask = 0x03;
// A transfer's wait looks at its completion flag at least this often (a
// completion handled by another thread may wake it only then).
constexpr long kEventSliceUs = 10000;

// Endpoint types of the active configuration; no device I/O (libusb caches the
// descriptors).
void readEndpointTypes(Handle &h, libusb_device *dev) {
    libusb_config_descriptor *config = nullptr;
    if (libusb_get_active_config_descriptor(dev, &config) != 0 || !config) return;
    for (int i = 0; i < config->bNumInterfaces; ++i)
        for (int a = 0; a < config->interface[i].num_altsetting; ++a) {
            const libusb_interface_descriptor &alt = config->interface[i].altsetting[a];
            for (int e = 0; e < alt.bNumEndpoints; ++e)
                h.endpointTypes[alt.endpoint[e].bEndpointAddress] = alt.endpoint[e].bmAttributes & kTransferTypeMask;
        }
    libusb_free_config_descriptor(config);
}

int interfaceNumber(Handle &h, UCHAR numberOrIndex, BOOL isIndex) {
    if (!isIndex) return numberOrIndex;
    libusb_config_descriptor *config = nullptr;
    if (libusb_get_active_config_descriptor(libusb_get_device(h.usb), &config) != 0 || !config) return -1;
    int number = -1;
    if (numberOrIndex < config->bNumInterfaces && config->interface[numberOrIndex].num_altsetting > 0)
        number = config->interface[numberOrIndex].altsetting[0].bInterfaceNumber;
    libusb_free_config_descriptor(config);
    return number;
}

void noteResult(Handle &h, int r) {
    if (r == LIBUSB_ERROR_NO_DEVICE) h.gone = true;
}

// The callback may run on another thread that handles events (the hot-plug
// thread): the flag is published with release and read with acquire.
void LIBUSB_CALL markCompleted(libusb_transfer *t) {
    static_cast<std::atomic<bool> *>(t->user_data)->store(true, std::memory_order_release);
}

int transferError(const libusb_transfer &t) {
    switch (t.status) {
    case LIBUSB_TRANSFER_COMPLETED: return 0;
    case LIBUSB_TRANSFER_TIMED_OUT: return LIBUSB_ERROR_TIMEOUT;
    case LIBUSB_TRANSFER_STALL: return LIBUSB_ERROR_PIPE;
    case LIBUSB_TRANSFER_NO_DEVICE: return LIBUSB_ERROR_NO_DEVICE;
    case LIBUSB_TRANSFER_OVERFLOW: return LIBUSB_ERROR_OVERFLOW;
    case LIBUSB_TRANSFER_CANCELLED: return LIBUSB_ERROR_INTERRUPTED;
    default: return LIBUSB_ERROR_IO;
    }
}

// One bulk or interrupt transfer, waited for on this thread as libusb's own
// synchronous calls do; published in the pipe's state while in flight.
int submitAndWait(Handle &h, PipeState &p, uint8_t pipe, uint8_t type, uint8_t *buf, int len, int *moved) {
    *moved = 0;
    libusb_transfer *t = libusb_alloc_transfer(0);
    if (!t) return LIBUSB_ERROR_NO_MEM;
    std::atomic<bool> completed{false};
    if (type == LIBUSB_TRANSFER_TYPE_INTERRUPT)
        libusb_fill_interrupt_transfer(t, h.usb, pipe, buf, len, markCompleted, &completed, p.timeoutMs);
    else
        libusb_fill_bulk_transfer(t, h.usb, pipe, buf, len, markCompleted, &completed, p.timeoutMs);
    int r;
    {
        std::lock_guard lock(p.flightMutex);
        r = libusb_submit_transfer(t);
        if (r == 0) p.inFlight = t;
    }
    if (r == 0) {
        while (!completed.load(std::memory_order_acquire)) {
            // Returns when events were handled here or by another thread, or
            // after the slice; the flag is looked at again each time.
            timeval slice{0, kEventSliceUs};
            const int e = libusb_handle_events_timeout_completed(h.ctx, &slice, nullptr);
            if (e < 0) {
                // Event handling failed: take the transfer back before its memory goes.
                if (e != LIBUSB_ERROR_INTERRUPTED) libusb_cancel_transfer(t);
                continue;
            }
            if (!t->dev_handle) {  // completed after the handle was closed
                t->status = LIBUSB_TRANSFER_NO_DEVICE;
                completed.store(true, std::memory_order_relaxed);
            }
        }
        {
            std::lock_guard lock(p.flightMutex);
            p.inFlight = nullptr;
        }
        *moved = t->actual_length;
        r = transferError(*t);
    }
    libusb_free_transfer(t);
    return r;
}

// One transfer on a pipe with its policies: a stall is cleared and the transfer
// tried once more when AUTO_CLEAR_STALL is on. Called with the pipe's lock held.
int transfer(Handle &h, uint8_t pipe, PipeState &p, uint8_t *buffer, int length, int *moved) {
    *moved = 0;
    if (h.gone) return LIBUSB_ERROR_NO_DEVICE;
    uint8_t type = LIBUSB_TRANSFER_TYPE_BULK;
    {
        std::lock_guard lock(h.m);
        auto it = h.endpointTypes.find(pipe);
        if (it != h.endpointTypes.end()) type = it->second;
    }
    auto once = [&](uint8_t *buf, int len, int *got) { return submitAndWait(h, p, pipe, type, buf, len, got); };
    int r = once(buffer, length, moved);
    if (r == LIBUSB_ERROR_PIPE && p.autoClearStall) {
        const int cleared = libusb_clear_halt(h.usb, pipe);
        noteResult(h, cleared);
        if (cleared == 0) {
            int more = 0;
            r = once(buffer + *moved, length - *moved, &more);
            *moved += more;
        }
    }
    noteResult(h, r);
    return r;
}

}  // namespace

extern "C" {

KUSB_EXPORT BOOL KUSB_API UsbK_Init(KUSB_HANDLE *InterfaceHandle, KLST_DEVINFO_HANDLE DevInfo) {
    if (InterfaceHandle) *InterfaceHandle = nullptr;
    if (!InterfaceHandle || !DevInfo) return 0;
    Library &lib = Library::instance();
    std::lock_guard lock(lib.m);
    libusb_context *ctx = lib.context();
    if (!ctx) return 0;

    // The entry of a live list, or else the device at the entry's bus/address.
    libusb_device *dev = nullptr;
    libusb_device_handle *usb = nullptr;
    int r = 0;
    DeviceKey key;
    if (ListEntry *e = lib.findEntry(DevInfo)) {
        dev = libusb_ref_device(e->device);
        key = e->key;
        usb = std::exchange(e->parked, nullptr);
        r = std::exchange(e->openError, 0);  // this probe tried already: one open per probe
    } else {
        libusb_device **devices = nullptr;
        const ssize_t count = libusb_get_device_list(ctx, &devices);
        for (ssize_t i = 0; i < count && !dev; ++i) {
            libusb_device_descriptor d;
            if (libusb_get_bus_number(devices[i]) == DevInfo->BusNumber &&
                libusb_get_device_address(devices[i]) == DevInfo->DeviceAddress &&
                libusb_get_device_descriptor(devices[i], &d) == 0 && d.idVendor == DevInfo->Common.Vid &&
                d.idProduct == DevInfo->Common.Pid) {
                dev = libusb_ref_device(devices[i]);
                key = {uint8_t(DevInfo->BusNumber), uint8_t(DevInfo->DeviceAddress), d.idVendor, d.idProduct};
            }
        }
        if (count >= 0) libusb_free_device_list(devices, 1);
        if (!dev) {
            lib.lastOpenFailure = {VTUSBK_OPEN_NO_DEVICE,
                                   {uint8_t(DevInfo->BusNumber), uint8_t(DevInfo->DeviceAddress),
                                    uint16_t(DevInfo->Common.Vid), uint16_t(DevInfo->Common.Pid)}};
            return 0;
        }
    }
    if (!usb && r == 0) r = libusb_open(dev, &usb);
    if (r != 0 || !usb) {
        lib.lastOpenFailure = {openErrorCode(r ? r : LIBUSB_ERROR_OTHER), key};
        libusb_unref_device(dev);
        return 0;
    }

    // Texts the list could not read (no permission then) come with the open.
    DeviceTexts &texts = lib.texts[key];
    if (!texts.known) {
        libusb_device_descriptor d;
        if (libusb_get_device_descriptor(dev, &d) == 0) texts = readTexts(usb, d);
        texts.known = true;
    }
    applyTexts(*DevInfo, texts);

    libusb_set_auto_detach_kernel_driver(usb, 1);
    auto handle = std::make_shared<Handle>();
    handle->usb = usb;
    handle->ctx = ctx;
    handle->key = key;
    readEndpointTypes(*handle, dev);
    libusb_unref_device(dev);  // the open handle keeps its own reference
    lib.handles[handle.get()] = handle;
    lib.lastOpenFailure = {};
    *InterfaceHandle = handle.get();
    return 1;
}

KUSB_EXPORT BOOL KUSB_API UsbK_Free(KUSB_HANDLE InterfaceHandle) {
    Library &lib = Library::instance();
    std::shared_ptr<Handle> h;
    {
        std::lock_guard lock(lib.m);
        auto it = lib.handles.find(static_cast<Handle *>(InterfaceHandle));
        if (it == lib.handles.end()) return 0;
        h = it->second;
        lib.handles.erase(it);
    }
    for (int number : h->claimed) libusb_release_interface(h->usb, number);
    libusb_close(h->usb);
    return 1;
}

KUSB_EXPORT BOOL KUSB_API UsbK_GetConfiguration(KUSB_HANDLE InterfaceHandle, PUCHAR ConfigurationNumber) {
    auto h = Library::instance().find(InterfaceHandle);
    if (!h || !ConfigurationNumber) return 0;
    int value = 0;
    const int r = libusb_get_configuration(h->usb, &value);
    noteResult(*h, r);
    if (r != 0) return 0;
    *ConfigurationNumber = UCHAR(value);
    return 1;
}

KUSB_EXPORT BOOL KUSB_API UsbK_SetConfiguration(KUSB_HANDLE InterfaceHandle, UCHAR ConfigurationNumber) {
    auto h = Library::instance().find(InterfaceHandle);
    if (!h) return 0;
    // Selecting the active configuration again makes Linux reset the device.
    int active = -1;
    if (libusb_get_configuration(h->usb, &active) == 0 && active == ConfigurationNumber) return 1;
    const int r = libusb_set_configuration(h->usb, ConfigurationNumber);
    noteResult(*h, r);
    return r == 0;
}

KUSB_EXPORT BOOL KUSB_API UsbK_ClaimInterface(KUSB_HANDLE InterfaceHandle, UCHAR NumberOrIndex, BOOL IsIndex) {
    auto h = Library::instance().find(InterfaceHandle);
    if (!h) return 0;
    const int number = interfaceNumber(*h, NumberOrIndex, IsIndex);
    if (number < 0) return 0;
    const int r = libusb_claim_interface(h->usb, number);  // detaches a kernel driver first
    noteResult(*h, r);
    if (r != 0) return 0;
    std::lock_guard lock(h->m);
    h->claimed.insert(number);
    return 1;
}

KUSB_EXPORT BOOL KUSB_API UsbK_ReleaseInterface(KUSB_HANDLE InterfaceHandle, UCHAR NumberOrIndex, BOOL IsIndex) {
    auto h = Library::instance().find(InterfaceHandle);
    if (!h) return 0;
    const int number = interfaceNumber(*h, NumberOrIndex, IsIndex);
    if (number < 0) return 0;
    {
        std::lock_guard lock(h->m);
        if (!h->claimed.erase(number)) return 0;
    }
    const int r = libusb_release_interface(h->usb, number);
    noteResult(*h, r);
    return r == 0;
}

KUSB_EXPORT BOOL KUSB_API UsbK_SetPipePolicy(KUSB_HANDLE InterfaceHandle, UCHAR PipeID, UINT PolicyType,
                                             UINT ValueLength, PVOID Value) {
    auto h = Library::instance().find(InterfaceHandle);
    if (!h || !Value) return 0;
    PipeState &p = h->pipe(PipeID);
    std::lock_guard lock(p.m);
    switch (PolicyType) {
    case KUSB_POLICY_AUTO_CLEAR_STALL:
        if (ValueLength < kPolicyValueByte) return 0;
        p.autoClearStall = *static_cast<const UCHAR *>(Value) != 0;
        return 1;
    case KUSB_POLICY_PIPE_TRANSFER_TIMEOUT:
        if (ValueLength < kPolicyValueUint) return 0;
        std::memcpy(&p.timeoutMs, Value, sizeof p.timeoutMs);
        return 1;
    default: return 0;  // not supported here
    }
}

KUSB_EXPORT BOOL KUSB_API UsbK_WritePipe(KUSB_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, UINT BufferLength,
                                         PUINT LengthTransferred, LPOVERLAPPED Overlapped) {
    if (LengthTransferred) *LengthTransferred = 0;
    auto h = Library::instance().find(InterfaceHandle);
    if (!h || Overlapped || (PipeID & kPipeDirectionIn) || (!Buffer && BufferLength)) return 0;
    PipeState &p = h->pipe(PipeID);
    std::lock_guard lock(p.m);
    int moved = 0;
    const int r = transfer(*h, PipeID, p, Buffer, int(BufferLength), &moved);
    if (LengthTransferred) *LengthTransferred = UINT(moved);
    return r == 0 && UINT(moved) == BufferLength;
}

KUSB_EXPORT BOOL KUSB_API UsbK_ReadPipe(KUSB_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, UINT BufferLength,
                                        PUINT LengthTransferred, LPOVERLAPPED Overlapped) {
    if (LengthTransferred) *LengthTransferred = 0;
    auto h = Library::instance().find(InterfaceHandle);
    if (!h || Overlapped || !(PipeID & kPipeDirectionIn) || (!Buffer && BufferLength)) return 0;
    PipeState &p = h->pipe(PipeID);
    std::lock_guard lock(p.m);
    const InPipeBuffer::Result r = p.in.read(Buffer, BufferLength, [&](uint8_t *buf, int len, int *moved) {
        return transfer(*h, PipeID, p, buf, len, moved);
    });
    if (LengthTransferred) *LengthTransferred = UINT(r.moved);
    return r.moved == BufferLength;
}

KUSB_EXPORT BOOL KUSB_API UsbK_FlushPipe(KUSB_HANDLE InterfaceHandle, UCHAR PipeID) {
    auto h = Library::instance().find(InterfaceHandle);
    if (!h) return 0;
    PipeState &p = h->pipe(PipeID);
    std::lock_guard lock(p.m);
    p.in.flush();
    return 1;
}

// Cancels the transfer in flight on the pipe, if any; its caller gets back
// what had moved so far. Callable from any thread.
KUSB_EXPORT BOOL KUSB_API UsbK_AbortPipe(KUSB_HANDLE InterfaceHandle, UCHAR PipeID) {
    auto h = Library::instance().find(InterfaceHandle);
    if (!h) return 0;
    PipeState &p = h->pipe(PipeID);
    std::lock_guard lock(p.flightMutex);
    if (!p.inFlight) return 1;
    const int r = libusb_cancel_transfer(p.inFlight);
    noteResult(*h, r);
    return r == 0 || r == LIBUSB_ERROR_NOT_FOUND;  // not found: it completed just now
}

KUSB_EXPORT BOOL KUSB_API LibK_LoadDriverAPI(PKUSB_DRIVER_API DriverAPI, INT DriverID) {
    if (!DriverAPI || DriverID != kDriverId) return 0;
    fillDriverApi(*DriverAPI, DriverID);
    return 1;
}

}  // extern "C"
