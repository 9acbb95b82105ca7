// The control interface of the virtual dosimeter, for tests.
#include <algorithm>
#include <cstring>
#include <string>

#include "drivers/vdosim/virtual_device.h"

using vt::sim::device;
using vt::sim::DeviceSet;
using vt::sim::deviceSet;
using vt::sim::Record;
using vt::sim::VirtualDevice;

namespace {
uint16_t raw16(int v) { return uint16_t(std::clamp(v, 0, 0xFFFF)); }
// Keeps a change of the selected device in the state file (when one is kept).
void changed() { vt::sim::persist(device()); }
}  // namespace

extern "C" {

VDOSIM_EXPORT void vdosim_reset(void) {
    DeviceSet &set = deviceSet();
    std::lock_guard lock(set.m);
    set.count = 1;
    set.selected = 0;
    set.stateFile.clear();
    set.keepsState = false;
    for (auto &d : set.devices)
        if (d) {
            std::lock_guard deviceLock(d->m);
            d->resetLocked();
        }
}

VDOSIM_EXPORT void vdosim_set_device_count(int count) {
    DeviceSet &set = deviceSet();
    std::lock_guard lock(set.m);
    set.count = std::clamp(count, 1, vt::sim::kMaxDevices);
    for (int i = 0; i < set.count; ++i) set.at(i);
    if (set.selected >= set.count) set.selected = 0;
}

VDOSIM_EXPORT int vdosim_device_count(void) {
    DeviceSet &set = deviceSet();
    std::lock_guard lock(set.m);
    return set.count;
}

VDOSIM_EXPORT int vdosim_select_device(int index) {
    DeviceSet &set = deviceSet();
    std::lock_guard lock(set.m);
    if (index < 0 || index >= set.count) return 0;
    set.selected = index;
    return 1;
}

VDOSIM_EXPORT int vdosim_set_state_file(const char *path) {
    DeviceSet &set = deviceSet();
    {
        std::lock_guard lock(set.m);
        set.stateFile = path ? path : "";
    }
    const bool usable = vt::sim::loadStateFile(set);
    if (!set.keepsState) return 1;
    // What the file did not hold yet is written now.
    int count = 0;
    {
        std::lock_guard lock(set.m);
        count = set.count;
    }
    for (int i = 0; i < count; ++i) {
        VirtualDevice *d = nullptr;
        {
            std::lock_guard lock(set.m);
            d = &set.at(i);
        }
        vt::sim::persist(*d);
    }
    return usable ? 1 : 0;
}

VDOSIM_EXPORT void vdosim_set_plugged(int plugged) {
    VirtualDevice &d = device();
    KLST_DEVINFO entry{};
    bool changed = false;
    {
        std::lock_guard lock(d.m);
        if (d.plugged && !plugged) {
            entry = vt::sim::listEntry(d);
            ++d.generation;  // handles opened before stay dead after a re-plug
            d.inRest.clear();
            d.inPos = 0;
            d.model.discardPartialCommand();
            d.model.discardInTransfers();
        }
        changed = d.plugged != (plugged != 0);
        d.plugged = plugged != 0;
        if (changed && d.plugged) entry = vt::sim::listEntry(d);
    }
    d.wake.notify_all();  // a read waiting on the old plug ends now
    if (changed) vt::sim::notifyHotPlug(entry, plugged != 0);
    ::changed();
}

VDOSIM_EXPORT void vdosim_set_connected_flag(int connected) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    d.connectedFlag = connected != 0;
}

VDOSIM_EXPORT void vdosim_set_description(const char *text) {
    VirtualDevice &d = device();
    {
        std::lock_guard lock(d.m);
        d.description = text ? text : "";
    }
    changed();
}

VDOSIM_EXPORT void vdosim_set_serial(const char *text) {
    VirtualDevice &d = device();
    {
        std::lock_guard lock(d.m);
        d.serial = text ? text : "";
    }
    changed();
}

VDOSIM_EXPORT void vdosim_set_step_mode(int on) { device().model.setStepMode(on != 0); }

VDOSIM_EXPORT void vdosim_inject_fault(int fault) {
    VirtualDevice &d = device();
    if (fault == VDOSIM_FAULT_OVERSIZED_REPLY) {
        d.model.announceOversizedNextReply();
        return;
    }
    if (fault == VDOSIM_FAULT_EMPTY_REPLY) {
        d.model.emptyNextReply();
        return;
    }
    if (fault == VDOSIM_FAULT_FORMAT_NO_REPLY) {
        d.model.failNextFormatReply(true);
        return;
    }
    std::lock_guard lock(d.m);
    if (fault == VDOSIM_FAULT_STOPS_ANSWERING) {
        d.stopsAnswering = true;
        return;
    }
    if (fault > VDOSIM_FAULT_NONE && fault < vt::sim::kFaultKinds) d.armed[fault] = true;
}

VDOSIM_EXPORT void vdosim_clear_faults(void) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    d.armed.fill(false);
    d.failing.fill(false);
    d.model.failNextFormatReply(false);
    d.stopsAnswering = false;
    d.wake.notify_all();
}

VDOSIM_EXPORT void vdosim_set_timeout_cap_ms(int ms) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    d.timeoutCapMs = std::max(ms, 0);
}

VDOSIM_EXPORT int vdosim_reads_in_progress(void) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    return d.readsInProgress;
}

VDOSIM_EXPORT void vdosim_set_fail(int op, int fail) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    if (op > 0 && op < vt::sim::kFailOps) d.failing[op] = fail != 0;
}

VDOSIM_EXPORT void vdosim_set_read_delay_ms(int ms) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    d.readDelayMs = std::max(ms, 0);
}

VDOSIM_EXPORT int vdosim_log_count(void) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    return int(d.log.size());
}

VDOSIM_EXPORT int vdosim_log_entry(int i, vdosim_transfer *out) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    if (!out || i < 0 || std::size_t(i) >= d.log.size()) return 0;
    *out = d.log[std::size_t(i)];
    return 1;
}

VDOSIM_EXPORT void vdosim_log_clear(void) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    d.log.clear();
}

VDOSIM_EXPORT int vdosim_open_count(void) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    return d.opens;
}

VDOSIM_EXPORT int vdosim_close_count(void) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    return d.closes;
}

VDOSIM_EXPORT int vdosim_last_written_settings(uint8_t out[256]) {
    auto r = device().model.lastWrittenSettings();
    if (!r || !out) return 0;
    std::memcpy(out, r->data(), r->size());
    return 1;
}

VDOSIM_EXPORT void vdosim_set_ambient(double levelDb) { device().model.setAmbient(levelDb); }
VDOSIM_EXPORT void vdosim_set_calibrator(double levelDb) { device().model.setCalibrator(levelDb); }
VDOSIM_EXPORT void vdosim_set_sensitivity_error(double db) {
    device().model.setSensitivityError(db);
    changed();
}
VDOSIM_EXPORT void vdosim_set_battery_raw(int raw) {
    device().model.setBatteryRaw(raw16(raw));
    changed();
}
VDOSIM_EXPORT void vdosim_set_charger_raw(int raw) {
    device().model.setChargerRaw(raw16(raw));
    changed();
}
VDOSIM_EXPORT void vdosim_set_cell_temp_raw(int raw) {
    device().model.setCellTempRaw(raw16(raw));
    changed();
}
VDOSIM_EXPORT void vdosim_set_state(int state) {
    device().model.setState(uint8_t(state));
    changed();
}
VDOSIM_EXPORT int vdosim_state(void) { return device().model.state(); }
VDOSIM_EXPORT int vdosim_is_live(void) { return device().model.isLive() ? 1 : 0; }
VDOSIM_EXPORT void vdosim_set_seconds(uint32_t seconds) {
    device().model.setSeconds(seconds);
    changed();
}

VDOSIM_EXPORT void vdosim_set_memory_info(int fatType, uint32_t sectors) {
    device().model.setMemoryInfo(uint8_t(fatType), sectors);
    changed();
}

VDOSIM_EXPORT void vdosim_set_firmware(const char *text, int terminated) {
    device().model.setFirmware(text ? text : "", terminated != 0);
}

VDOSIM_EXPORT void vdosim_set_format_duration_ms(int ms) {
    device().model.setFormatDuration(std::chrono::milliseconds(ms));
}

VDOSIM_EXPORT void vdosim_hold_format(int on) { device().model.holdFormat(on != 0); }

VDOSIM_EXPORT void vdosim_set_level_offset(float db) {
    device().model.setLevelOffset(db);
    changed();
}

VDOSIM_EXPORT void vdosim_set_settings(const uint8_t record[256]) {
    if (!record) return;
    Record r;
    std::memcpy(r.data(), record, r.size());
    device().model.setSettings(r);
    changed();
}

VDOSIM_EXPORT void vdosim_get_settings(uint8_t out[256]) {
    if (!out) return;
    Record r = device().model.settings();
    std::memcpy(out, r.data(), r.size());
}

}  // extern "C"
