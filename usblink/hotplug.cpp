// Connecting at once: where the loaded driver library offers hot-plug
// notification, a device arrival runs the hot-plug step at once instead of at
// the next 3 s tick, and the removal of the device the port holds ends its
// link at once, so that a quick replug connects again. The notification comes
// on a driver thread; it is handed to the user-interface thread as a queued
// call.
#include <QMetaObject>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <string>

#include "shell/vt_cmd.h"
#include "usblink/TVt40Port.h"
#include "usblink/UsbDriverApi.h"

namespace vt {

namespace {

constexpr int kProbeRetryMs = 20;

// The window the notifications go to; null when none is registered.
std::atomic<TVtConfMainForm *> g_notified{nullptr};

void KUSB_API onHotPlug(KHOT_HANDLE, KLST_DEVINFO_HANDLE info, KLST_SYNC_FLAG plugType) {
    if (info && (info->Common.Vid != kVendorId || info->Common.Pid != kProductId)) return;
    TVtConfMainForm *form = g_notified.load();
    if (!form) return;
    if (plugType & KLST_SYNC_FLAG_ADDED) {
        QMetaObject::invokeMethod(
            form, [form] { form->ProbeNow(); }, Qt::QueuedConnection);
    } else if ((plugType & KLST_SYNC_FLAG_REMOVED) && info) {
        const std::string path(info->DevicePath, strnlen(info->DevicePath, sizeof info->DevicePath));
        QMetaObject::invokeMethod(
            form, [form, path] { form->DeviceRemoved(path); }, Qt::QueuedConnection);
    }
}

}  // namespace

void TVtConfMainForm::StartHotPlugNotification() {
    if (HotPlugHandle || !Port || !Port->LibraryLoaded || !UsbDriverApi.HotK_Init) return;
    KHOT_PARAMS params{};
    params.Flags = KHOT_FLAG_NONE;  // what is attached already is found by the first probe
    params.OnHotPlug = onHotPlug;
    g_notified = this;
    KHOT_HANDLE handle = nullptr;
    if (fwd::HotK_Init(&handle, &params) && handle)
        HotPlugHandle = handle;
    else
        g_notified = nullptr;  // a library without it: the tick alone finds the device
}

void TVtConfMainForm::StopHotPlugNotification() {
    // After HotK_Free no callback runs any more; queued probes die with the window.
    if (HotPlugHandle) fwd::HotK_Free(HotPlugHandle);
    HotPlugHandle = nullptr;
    g_notified = nullptr;
}

// Only where a tick could run now: the connect sequence and the link's message
// boxes stop the timer, and a probe never nests in an exchange.
bool TVtConfMainForm::ProbeMayRunNow() const {
    return Port && !closed_ && UsbInitTimer1->isActive() && !TVt40Port::ExchangeActiveOnThisThread();
}

void TVtConfMainForm::ProbeNow() {
    if (!Port || closed_) return;
    if (!UsbInitTimer1->isActive()) {
        ArrivalPending = true;  // probed when the box that holds it back closes
        return;
    }
    if (TVt40Port::ExchangeActiveOnThisThread()) {
        // Inside an exchange's wait (its lamps let messages run): once it is over.
        QTimer::singleShot(kProbeRetryMs, this, [this] { ProbeNow(); });
        return;
    }
    UsbInitTimer1Timer();
}

void TVtConfMainForm::ProbeIfArrived() {
    if (!ArrivalPending) return;
    ArrivalPending = false;
    QTimer::singleShot(0, this, [this] { ProbeNow(); });
}

void TVtConfMainForm::DeviceRemoved(const std::string &devicePath) {
    // Elsewhere the link's own transfers fail on the gone device, or the tick
    // finds it gone.
    if (!ProbeMayRunNow() || !Port->HoldsDevice(devicePath.c_str())) return;
    Port->EndGoneLink();
}

}  // namespace vt
