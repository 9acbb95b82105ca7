// State shared by the entry points of the libusb-1.0 driver library: one libusb
// context, the texts cache, the live device lists and the open handles.
#pragma once

#include <libusb.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "drivers/libusbk/in_pipe_buffer.h"
#include "usblink/usbk_api.h"

namespace vt::usbk {

inline constexpr INT kDriverId = 0;  // the libusbK driver's id; the only one we serve
inline constexpr unsigned kStringTimeoutMs = 1000;
inline constexpr uint8_t kPipeDirectionIn = 0x80;

// The devices this library lists, opens and reports: the dosimeter only.
bool serves(uint16_t vendor, uint16_t product);

// A device as long as it stays plugged in: the kernel gives every plug-in a new
// address on its bus.
struct DeviceKey {
    uint8_t bus = 0, address = 0;
    uint16_t vendor = 0, product = 0;
    auto operator<=>(const DeviceKey &) const = default;
};

struct DeviceTexts {
    std::string description, serial, manufacturer;
    bool known = false;       // read from the device
    bool openFailed = false;  // an open for them failed: not tried again by the list
};

struct ListEntry {
    KLST_DEVINFO info{};              // the published entry; the list hands out its address
    libusb_device *device = nullptr;  // one reference
    DeviceKey key;
    libusb_device_handle *parked = nullptr;  // opened by this listing for the texts
    int openError = 0;                       // this listing's failed open, if any
};

struct DeviceList {
    std::vector<std::unique_ptr<ListEntry>> entries;
    std::size_t cursor = 0;  // 0: before the first entry
};

struct PipeState {
    std::mutex m;  // one transfer at a time on a pipe
    bool autoClearStall = false;
    unsigned timeoutMs = 0;  // 0: no time limit
    InPipeBuffer in;

    // The transfer in flight, for an abort from another thread (which must not
    // wait for `m`).
    std::mutex flightMutex;
    libusb_transfer *inFlight = nullptr;
};

struct Handle {
    libusb_device_handle *usb = nullptr;
    libusb_context *ctx = nullptr;
    DeviceKey key;
    std::atomic<bool> gone{false};  // the device went away: transfers end at once

    std::mutex m;  // guards the maps below
    std::map<uint8_t, std::unique_ptr<PipeState>> pipes;
    std::map<uint8_t, uint8_t> endpointTypes;  // address -> LIBUSB_TRANSFER_TYPE_*
    std::set<int> claimed;

    PipeState &pipe(uint8_t id);
};

struct OpenFailure {
    int code = 0;  // VtUsbKOpenError
    DeviceKey key;
};

class Library {
public:
    static Library &instance();
    ~Library();

    std::mutex m;               // guards everything below
    libusb_context *context();  // created on first use; null if libusb cannot start
    std::map<DeviceKey, DeviceTexts> texts;
    std::set<DeviceList *> lists;
    std::map<Handle *, std::shared_ptr<Handle>> handles;
    OpenFailure lastOpenFailure;

    bool handleOpenOn(const DeviceKey &key) const;
    std::shared_ptr<Handle> find(KUSB_HANDLE h);
    ListEntry *findEntry(KLST_DEVINFO_HANDLE info);

private:
    Library() = default;
    libusb_context *ctx_ = nullptr;
    bool initTried_ = false;
};

// Reads product, serial and manufacturer texts through an open handle.
DeviceTexts readTexts(libusb_device_handle *usb, const libusb_device_descriptor &d);
// Puts the texts into the published entry's fields.
void applyTexts(KLST_DEVINFO &info, const DeviceTexts &t);
int openErrorCode(int libusbError);

}  // namespace vt::usbk
