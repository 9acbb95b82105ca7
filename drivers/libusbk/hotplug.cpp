// Hot-plug notification over libusb's hot-plug support: each handle is one
// libusb callback for the devices this library serves, and one thread handles
// libusb events while any handle exists. Callbacks run on that thread (or, for
// KHOT_FLAG_PLUG_ALL_ON_INIT, on the caller of HotK_Init).
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "drivers/libusbk/usbk_internal.h"
#include "usblink/frames.h"

namespace vt::usbk {

namespace {

constexpr int kEventWaitUs = 200000;  // the event thread looks at its stop flag this often

struct HotHandle {
    KHOT_PLUG_CB onHotPlug = nullptr;
    libusb_hotplug_callback_handle callback = 0;
    bool alive = true;  // guarded by HotPlug::calls
};

class HotPlug {
public:
    static HotPlug &instance() {
        static HotPlug hotPlug;
        return hotPlug;
    }
    ~HotPlug() { freeAll(); }

    KHOT_HANDLE init(const KHOT_PARAMS &params);
    bool free(KHOT_HANDLE handle);
    void freeAll();
    void deliver(HotHandle *h, libusb_device *dev, libusb_hotplug_event event);

private:
    HotPlug() { Library::instance(); }  // the library's context outlives this
    void stopThreadIfIdle(std::unique_lock<std::mutex> &lock);

    std::mutex m_;  // guards handles_, retired_ and the thread
    std::set<HotHandle *> handles_;
    // Freed handles are deleted only once the event thread is gone, so that a
    // callback libusb has already begun never touches freed memory.
    std::vector<std::unique_ptr<HotHandle>> retired_;
    std::thread thread_;
    // The running thread's own stop flag: a thread started by a later
    // registration never clears the flag of one that is stopping.
    std::shared_ptr<std::atomic<bool>> stop_;
    // Held while a callback of the program runs; HotK_Free takes it so that no
    // callback of a freed handle runs after it returns. Recursive: a callback
    // may free its own handle.
    std::recursive_mutex calls_;
};

int LIBUSB_CALL onLibusbHotPlug(libusb_context *, libusb_device *dev, libusb_hotplug_event event, void *user) {
    HotPlug::instance().deliver(static_cast<HotHandle *>(user), dev, event);
    return 0;  // stay registered
}

void HotPlug::deliver(HotHandle *h, libusb_device *dev, libusb_hotplug_event event) {
    std::lock_guard calls(calls_);
    if (!h->alive || !h->onHotPlug) return;
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(dev, &d) != 0 || !serves(d.idVendor, d.idProduct)) return;
    KLST_DEVINFO info{};
    info.Common.Vid = d.idVendor;
    info.Common.Pid = d.idProduct;
    info.Common.MI = -1;
    info.DriverID = kDriverId;
    info.BusNumber = libusb_get_bus_number(dev);
    info.DeviceAddress = libusb_get_device_address(dev);
    const bool arrived = event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED;
    info.Connected = arrived ? 1 : 0;
    std::snprintf(info.DevicePath, sizeof info.DevicePath, "/dev/bus/usb/%03d/%03d", info.BusNumber,
                  info.DeviceAddress);
    h->onHotPlug(h, &info, arrived ? KLST_SYNC_FLAG_ADDED : KLST_SYNC_FLAG_REMOVED);
}

KHOT_HANDLE HotPlug::init(const KHOT_PARAMS &params) {
    libusb_context *ctx = nullptr;
    {
        Library &lib = Library::instance();
        std::lock_guard lock(lib.m);
        ctx = lib.context();
    }
    if (!ctx || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) return nullptr;
    auto h = std::make_unique<HotHandle>();
    h->onHotPlug = params.OnHotPlug;
    const int flags = (params.Flags & KHOT_FLAG_PLUG_ALL_ON_INIT) ? LIBUSB_HOTPLUG_ENUMERATE : 0;
    const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
    if (libusb_hotplug_register_callback(ctx, events, flags, kVendorId, kProductId, LIBUSB_HOTPLUG_MATCH_ANY,
                                         onLibusbHotPlug, h.get(), &h->callback) != LIBUSB_SUCCESS)
        return nullptr;
    std::lock_guard lock(m_);
    HotHandle *raw = h.release();
    handles_.insert(raw);
    if (!thread_.joinable()) {
        auto stop = std::make_shared<std::atomic<bool>>(false);
        stop_ = stop;
        thread_ = std::thread([stop, ctx] {
            while (!stop->load()) {
                timeval tv{0, kEventWaitUs};
                libusb_handle_events_timeout_completed(ctx, &tv, nullptr);
            }
        });
    }
    return raw;
}

bool HotPlug::free(KHOT_HANDLE handle) {
    std::unique_lock lock(m_);
    auto *h = static_cast<HotHandle *>(handle);
    if (!handles_.erase(h)) return false;
    {
        Library &lib = Library::instance();
        std::lock_guard libLock(lib.m);
        if (libusb_context *ctx = lib.context()) libusb_hotplug_deregister_callback(ctx, h->callback);
    }
    {
        std::lock_guard calls(calls_);
        h->alive = false;
    }
    retired_.emplace_back(h);
    stopThreadIfIdle(lock);
    return true;
}

void HotPlug::freeAll() {
    std::vector<HotHandle *> all;
    {
        std::lock_guard lock(m_);
        all.assign(handles_.begin(), handles_.end());
    }
    for (HotHandle *h : all) free(h);
}

void HotPlug::stopThreadIfIdle(std::unique_lock<std::mutex> &lock) {
    if (!handles_.empty() || !thread_.joinable()) return;
    stop_->store(true);
    std::thread t = std::move(thread_);
    lock.unlock();  // a callback on the thread may be waiting to free a handle
    {
        Library &lib = Library::instance();
        std::lock_guard libLock(lib.m);
        if (libusb_context *ctx = lib.context()) libusb_interrupt_event_handler(ctx);
    }
    if (t.get_id() == std::this_thread::get_id())
        t.detach();  // freed from its own callback: it ends by itself
    else
        t.join();
    lock.lock();
    if (handles_.empty() && !thread_.joinable()) retired_.clear();
}

}  // namespace

}  // namespace vt::usbk

using vt::usbk::HotPlug;

extern "C" {

KUSB_EXPORT BOOL KUSB_API HotK_Init(KHOT_HANDLE *Handle, PKHOT_PARAMS InitParams) {
    if (!Handle || !InitParams) return 0;
    *Handle = HotPlug::instance().init(*InitParams);
    return *Handle != nullptr;
}

KUSB_EXPORT BOOL KUSB_API HotK_Free(KHOT_HANDLE Handle) { return HotPlug::instance().free(Handle); }

KUSB_EXPORT VOID KUSB_API HotK_FreeAll(void) { HotPlug::instance().freeAll(); }

}  // extern "C"
