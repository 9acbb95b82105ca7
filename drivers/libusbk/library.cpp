// The library's shared state, the texts of a device and the open-error report.
#include <cstdio>
#include <type_traits>

#include "drivers/libusbk/usbk_internal.h"
#include "drivers/libusbk/usbk_texts.h"
#include "drivers/libusbk/vt_usbk_ext.h"
#include "usblink/frames.h"

namespace vt::usbk {

namespace {
constexpr uint16_t kLangEnglishUs = 0x0409;
constexpr int kDescriptorBytes = 255;
constexpr uint8_t kStringDescriptorType = LIBUSB_DT_STRING;

std::string stringText(libusb_device_handle *usb, uint8_t index, uint16_t lang) {
    if (index == 0) return {};
    uint8_t d[kDescriptorBytes] = {};
    const int r = libusb_get_string_descriptor(usb, index, lang, d, sizeof d);
    if (r < 2 || d[1] != kStringDescriptorType) return {};
    const int length = d[0] < r ? d[0] : r;
    return length > 2 ? descriptorText(d + 2, std::size_t(length - 2)) : std::string{};
}
}  // namespace

bool serves(uint16_t vendor, uint16_t product) { return vendor == kVendorId && product == kProductId; }

Library &Library::instance() {
    static Library library;
    return library;
}

Library::~Library() {
    // Whatever the program left open goes before the context does.
    for (auto &[raw, handle] : handles) {
        for (int number : handle->claimed) libusb_release_interface(handle->usb, number);
        libusb_close(handle->usb);
    }
    handles.clear();
    for (DeviceList *list : lists) {
        for (auto &e : list->entries) {
            if (e->parked) libusb_close(e->parked);
            libusb_unref_device(e->device);
        }
        delete list;
    }
    lists.clear();
    if (ctx_) libusb_exit(ctx_);
}

libusb_context *Library::context() {
    if (!initTried_) {
        initTried_ = true;
        if (libusb_init(&ctx_) != 0) ctx_ = nullptr;
    }
    return ctx_;
}

bool Library::handleOpenOn(const DeviceKey &key) const {
    for (const auto &[raw, handle] : handles)
        if (handle->key == key) return true;
    return false;
}

std::shared_ptr<Handle> Library::find(KUSB_HANDLE h) {
    std::lock_guard lock(m);
    auto it = handles.find(static_cast<Handle *>(h));
    return it == handles.end() ? nullptr : it->second;
}

ListEntry *Library::findEntry(KLST_DEVINFO_HANDLE info) {
    for (DeviceList *list : lists)
        for (auto &e : list->entries)
            if (&e->info == info) return e.get();
    return nullptr;
}

PipeState &Handle::pipe(uint8_t id) {
    std::lock_guard lock(m);
    auto &p = pipes[id];
    if (!p) p = std::make_unique<PipeState>();
    return *p;
}

DeviceTexts readTexts(libusb_device_handle *usb, const libusb_device_descriptor &d) {
    DeviceTexts t;
    uint8_t langs[kDescriptorBytes] = {};
    uint16_t lang = kLangEnglishUs;
    if (libusb_get_string_descriptor(usb, 0, 0, langs, sizeof langs) >= 4) lang = uint16_t(langs[2] | langs[3] << 8);
    t.description = stringText(usb, d.iProduct, lang);
    t.serial = stringText(usb, d.iSerialNumber, lang);
    t.manufacturer = stringText(usb, d.iManufacturer, lang);
    t.known = true;
    return t;
}

void applyTexts(KLST_DEVINFO &info, const DeviceTexts &t) {
    copyField(info.DeviceDesc, sizeof info.DeviceDesc, t.description);
    copyField(info.SerialNumber, sizeof info.SerialNumber, t.serial);
    copyField(info.Mfg, sizeof info.Mfg, t.manufacturer);
    char id[KLST_STRING_MAX_LEN];
    std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X\\%s", unsigned(info.Common.Vid), unsigned(info.Common.Pid),
                  t.serial.empty() ? "" : t.serial.c_str());
    copyField(info.Common.InstanceID, sizeof info.Common.InstanceID, id);
    copyField(info.DeviceID, sizeof info.DeviceID, id);
}

int openErrorCode(int libusbError) {
    switch (libusbError) {
    case LIBUSB_SUCCESS: return VTUSBK_OPEN_OK;
    case LIBUSB_ERROR_ACCESS: return VTUSBK_OPEN_ACCESS_DENIED;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND: return VTUSBK_OPEN_NO_DEVICE;
    default: return VTUSBK_OPEN_OTHER;
    }
}

}  // namespace vt::usbk

extern "C" KUSB_EXPORT int VtUsbK_LastOpenError(int *BusNumber, int *DeviceAddress) {
    auto &lib = vt::usbk::Library::instance();
    std::lock_guard lock(lib.m);
    const auto &f = lib.lastOpenFailure;
    if (BusNumber) *BusNumber = f.code ? f.key.bus : 0;
    if (DeviceAddress) *DeviceAddress = f.code ? f.key.address : 0;
    return f.code;
}

static_assert(std::is_same_v<decltype(&VtUsbK_LastOpenError), VtUsbK_LastOpenError_t>);
