// Connecting at once: where the loaded driver library offers hot-plug
// notification, a device arrival runs the hot-plug step at once instead of at
// the next 3 s tick. The notification comes on a driver thread; the probe is
// handed to the user-interface thread as a queued call.
#include <QMetaObject>
#include <QTimer>
#include <atomic>

#include "shell/vt_cmd.h"
#include "usblink/TVt40Port.h"
#include "usblink/UsbDriverApi.h"

namespace vt {

namespace {

// The window the notifications go to; null when none is registered.
std::atomic<TVtConfMainForm *> g_notified{nullptr};

void KUSB_API onHotPlug(KHOT_HANDLE, KLST_DEVINFO_HANDLE info, KLST_SYNC_FLAG plugType) {
    if (!(plugType & KLST_SYNC_FLAG_ADDED)) return;  // a removal waits for the tick, as before
    if (info && (info->Common.Vid != kVendorId || info->Common.Pid != kProductId)) return;
    TVtConfMainForm *form = g_notified.load();
    if (!form) return;
    QMetaObject::invokeMethod(form, [form] { form->ProbeNow(); }, Qt::QueuedConnection);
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

void TVtConfMainForm::ProbeNow() {
    // Only where a tick could run now: the connect sequence and the link's
    // message boxes stop the timer, and a probe never nests in an exchange.
    if (!Port || !UsbInitTimer1->isActive() || TVt40Port::ExchangeActiveOnThisThread()) return;
    UsbInitTimer1Timer();
}

}  // namespace vt
