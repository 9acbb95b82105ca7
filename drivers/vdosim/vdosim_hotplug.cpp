// Hot-plug notification of the virtual dosimeter: vdosim_set_plugged reports
// an arrival or a removal to every handle, on the thread that called it.
#include <mutex>
#include <set>
#include <vector>

#include "drivers/vdosim/virtual_device.h"

namespace vt::sim {

namespace {

struct HotRegistration {
    KHOT_PLUG_CB onHotPlug = nullptr;
};

struct HotPlugState {
    // Held while callbacks run, so that a freed handle is never called back
    // after HotK_Free returns; a callback must not free a handle itself.
    std::mutex m;
    std::set<HotRegistration *> handles;
};

HotPlugState &hotPlug() {
    static HotPlugState state;
    return state;
}

void callBack(HotRegistration *r, const KLST_DEVINFO &entry, bool arrived) {
    if (!r->onHotPlug) return;
    KLST_DEVINFO copy = entry;  // the callee may keep nothing beyond the call
    r->onHotPlug(r, &copy, arrived ? KLST_SYNC_FLAG_ADDED : KLST_SYNC_FLAG_REMOVED);
}

}  // namespace

void notifyHotPlug(const KLST_DEVINFO &entry, bool arrived) {
    HotPlugState &h = hotPlug();
    std::lock_guard lock(h.m);
    for (HotRegistration *r : h.handles) callBack(r, entry, arrived);
}

}  // namespace vt::sim

using vt::sim::HotRegistration;

extern "C" {

KUSB_EXPORT BOOL KUSB_API HotK_Init(KHOT_HANDLE *Handle, PKHOT_PARAMS InitParams) {
    if (!Handle || !InitParams) return 0;
    *Handle = nullptr;
    auto *r = new HotRegistration{InitParams->OnHotPlug};
    auto &h = vt::sim::hotPlug();
    std::lock_guard lock(h.m);
    h.handles.insert(r);
    if (InitParams->Flags & KHOT_FLAG_PLUG_ALL_ON_INIT) {
        std::vector<KLST_DEVINFO> entries;
        {
            vt::sim::DeviceSet &set = vt::sim::deviceSet();
            std::lock_guard setLock(set.m);
            for (int i = 0; i < set.count; ++i) {
                vt::sim::VirtualDevice &d = set.at(i);
                std::lock_guard deviceLock(d.m);
                if (d.plugged) entries.push_back(vt::sim::listEntry(d));
            }
        }
        for (const KLST_DEVINFO &entry : entries) vt::sim::callBack(r, entry, true);
    }
    *Handle = r;
    return 1;
}

KUSB_EXPORT BOOL KUSB_API HotK_Free(KHOT_HANDLE Handle) {
    auto &h = vt::sim::hotPlug();
    std::lock_guard lock(h.m);
    auto *r = static_cast<HotRegistration *>(Handle);
    if (!h.handles.erase(r)) return 0;
    delete r;
    return 1;
}

KUSB_EXPORT VOID KUSB_API HotK_FreeAll(void) {
    auto &h = vt::sim::hotPlug();
    std::lock_guard lock(h.m);
    for (HotRegistration *r : h.handles) delete r;
    h.handles.clear();
}

}  // extern "C"
