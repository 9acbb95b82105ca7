// Device list: the attached devices this library serves (the dosimeter's
// vendor and product, as the udev rule names them), with texts read once per
// plug-in. No other device is ever opened.
#include <cstdio>

#include "drivers/libusbk/usbk_internal.h"
#include "drivers/libusbk/usbk_texts.h"
#include "usblink/frames.h"
#include "usblink/usbk_library.h"

using namespace vt::usbk;

namespace {

constexpr char kServiceName[] = "usbfs";

DeviceList *liveList(Library &lib, KLST_HANDLE h) {
    auto *list = static_cast<DeviceList *>(h);
    return lib.lists.count(list) ? list : nullptr;
}

void freeList(DeviceList *list) {
    for (auto &e : list->entries) {
        if (e->parked) libusb_close(e->parked);  // opened for the texts, never taken
        libusb_unref_device(e->device);
    }
    delete list;
}

// One entry; opens the device only when its texts are not known yet and no
// handle of ours is open on it. Called with the library lock held.
std::unique_ptr<ListEntry> makeEntry(Library &lib, libusb_device *dev, const libusb_device_descriptor &d) {
    auto e = std::make_unique<ListEntry>();
    e->device = libusb_ref_device(dev);
    e->key = {libusb_get_bus_number(dev), libusb_get_device_address(dev), d.idVendor, d.idProduct};

    DeviceTexts &texts = lib.texts[e->key];
    if (!texts.known && !texts.openFailed && !lib.handleOpenOn(e->key)) {
        libusb_device_handle *usb = nullptr;
        const int r = libusb_open(dev, &usb);
        if (r == 0) {
            texts = readTexts(usb, d);
            e->parked = usb;  // UsbK_Init on this entry takes it instead of opening again
        } else {
            texts.openFailed = true;
            e->openError = r;
        }
    }

    KLST_DEVINFO &info = e->info;
    info.Common.Vid = d.idVendor;
    info.Common.Pid = d.idProduct;
    info.Common.MI = -1;  // a whole device, not one interface of it
    info.DriverID = kDriverId;
    info.Connected = 1;
    info.BusNumber = e->key.bus;
    info.DeviceAddress = e->key.address;
    copyField(info.Service, sizeof info.Service, kServiceName);
    char path[KLST_STRING_MAX_LEN];
    std::snprintf(path, sizeof path, "/dev/bus/usb/%03u/%03u", unsigned(e->key.bus), unsigned(e->key.address));
    copyField(info.DevicePath, sizeof info.DevicePath, path);
    copyField(info.SymbolicLink, sizeof info.SymbolicLink, path);
    applyTexts(info, texts);
    return e;
}

}  // namespace

extern "C" {

KUSB_EXPORT BOOL KUSB_API LstK_Init(KLST_HANDLE *DeviceList, KLST_FLAG Flags) {
    (void)Flags;  // no optional entries: every listed device is connected
    if (!DeviceList) return 0;
    *DeviceList = nullptr;
    Library &lib = Library::instance();
    std::lock_guard lock(lib.m);
    libusb_context *ctx = lib.context();
    if (!ctx) return 0;

    libusb_device **devices = nullptr;
    const ssize_t count = libusb_get_device_list(ctx, &devices);
    if (count < 0) return 0;
    auto *list = new vt::usbk::DeviceList;
    std::set<DeviceKey> present;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor d;
        if (libusb_get_device_descriptor(devices[i], &d) != 0 || !serves(d.idVendor, d.idProduct)) continue;
        list->entries.push_back(makeEntry(lib, devices[i], d));
        present.insert(list->entries.back()->key);
    }
    libusb_free_device_list(devices, 1);

    // What was unplugged is forgotten: a new plug-in starts afresh.
    std::erase_if(lib.texts, [&](const auto &kv) { return !present.count(kv.first); });
    if (lib.lastOpenFailure.code && !present.count(lib.lastOpenFailure.key)) lib.lastOpenFailure = {};

    lib.lists.insert(list);
    *DeviceList = list;
    return 1;
}

KUSB_EXPORT BOOL KUSB_API LstK_Free(KLST_HANDLE DeviceList) {
    Library &lib = Library::instance();
    std::lock_guard lock(lib.m);
    vt::usbk::DeviceList *list = liveList(lib, DeviceList);
    if (!list) return 0;
    lib.lists.erase(list);
    freeList(list);
    return 1;
}

KUSB_EXPORT BOOL KUSB_API LstK_Count(KLST_HANDLE DeviceList, PUINT Count) {
    Library &lib = Library::instance();
    std::lock_guard lock(lib.m);
    vt::usbk::DeviceList *list = liveList(lib, DeviceList);
    if (!list || !Count) return 0;
    *Count = UINT(list->entries.size());
    return 1;
}

KUSB_EXPORT BOOL KUSB_API LstK_FindByVidPid(KLST_HANDLE DeviceList, INT Vid, INT Pid, KLST_DEVINFO_HANDLE *DeviceInfo) {
    if (DeviceInfo) *DeviceInfo = nullptr;
    Library &lib = Library::instance();
    std::lock_guard lock(lib.m);
    vt::usbk::DeviceList *list = liveList(lib, DeviceList);
    if (!list || !DeviceInfo) return 0;
    for (auto &e : list->entries) {
        if (e->info.Common.Vid == Vid && e->info.Common.Pid == Pid) {
            *DeviceInfo = &e->info;
            return 1;
        }
    }
    return 0;
}

KUSB_EXPORT BOOL KUSB_API LstK_MoveNext(KLST_HANDLE DeviceList, KLST_DEVINFO_HANDLE *DeviceInfo) {
    if (DeviceInfo) *DeviceInfo = nullptr;
    Library &lib = Library::instance();
    std::lock_guard lock(lib.m);
    vt::usbk::DeviceList *list = liveList(lib, DeviceList);
    if (!list) return 0;
    if (list->cursor <= list->entries.size()) ++list->cursor;
    if (list->cursor > list->entries.size()) return noMoreEntries(DeviceInfo);
    if (DeviceInfo) *DeviceInfo = &list->entries[list->cursor - 1]->info;
    return 1;
}

KUSB_EXPORT BOOL KUSB_API LstK_Current(KLST_HANDLE DeviceList, KLST_DEVINFO_HANDLE *DeviceInfo) {
    if (DeviceInfo) *DeviceInfo = nullptr;
    Library &lib = Library::instance();
    std::lock_guard lock(lib.m);
    vt::usbk::DeviceList *list = liveList(lib, DeviceList);
    if (!list || !DeviceInfo || list->cursor == 0 || list->cursor > list->entries.size()) return 0;
    *DeviceInfo = &list->entries[list->cursor - 1]->info;
    return 1;
}

KUSB_EXPORT VOID KUSB_API LstK_MoveReset(KLST_HANDLE DeviceList) {
    Library &lib = Library::instance();
    std::lock_guard lock(lib.m);
    if (vt::usbk::DeviceList *list = liveList(lib, DeviceList)) list->cursor = 0;
}

}  // extern "C"
