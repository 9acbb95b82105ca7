// The control interface of the virtual dosimeter, for tests.
#include <algorithm>
#include <cstring>
#include <string>

#include "drivers/vdosim/VirtualDevice.h"

using vt::sim::device;
using vt::sim::Record;
using vt::sim::VirtualDevice;

namespace {
uint16_t raw16(int v) { return uint16_t(std::clamp(v, 0, 0xFFFF)); }
}  // namespace

extern "C" {

VDOSIM_EXPORT void vdosim_reset(void) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    d.resetLocked();
}

VDOSIM_EXPORT void vdosim_set_plugged(int plugged) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    if (d.plugged && !plugged) {
        ++d.generation;  // handles opened before stay dead after a re-plug
        d.inRest.clear();
        d.inPos = 0;
        d.model.discardPartialCommand();
        d.model.discardInTransfers();
    }
    d.plugged = plugged != 0;
}

VDOSIM_EXPORT void vdosim_set_connected_flag(int connected) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    d.connectedFlag = connected != 0;
}

VDOSIM_EXPORT void vdosim_set_description(const char *text) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    d.description = text ? text : "";
}

VDOSIM_EXPORT void vdosim_set_serial(const char *text) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    d.serial = text ? text : "";
}

VDOSIM_EXPORT void vdosim_set_step_mode(int on) { device().model.setStepMode(on != 0); }

VDOSIM_EXPORT void vdosim_inject_fault(int fault) {
    VirtualDevice &d = device();
    if (fault == VDOSIM_FAULT_OVERSIZED_REPLY) {
        d.model.announceOversizedNextReply();
        return;
    }
    std::lock_guard lock(d.m);
    if (fault > VDOSIM_FAULT_NONE && fault < vt::sim::kFaultKinds) d.armed[fault] = true;
}

VDOSIM_EXPORT void vdosim_clear_faults(void) {
    VirtualDevice &d = device();
    std::lock_guard lock(d.m);
    d.armed.fill(false);
    d.failing.fill(false);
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
VDOSIM_EXPORT void vdosim_set_sensitivity_error(double db) { device().model.setSensitivityError(db); }
VDOSIM_EXPORT void vdosim_set_battery_raw(int raw) { device().model.setBatteryRaw(raw16(raw)); }
VDOSIM_EXPORT void vdosim_set_charger_raw(int raw) { device().model.setChargerRaw(raw16(raw)); }
VDOSIM_EXPORT void vdosim_set_cell_temp_raw(int raw) { device().model.setCellTempRaw(raw16(raw)); }
VDOSIM_EXPORT void vdosim_set_state(int state) { device().model.setState(uint8_t(state)); }
VDOSIM_EXPORT int vdosim_state(void) { return device().model.state(); }
VDOSIM_EXPORT int vdosim_is_live(void) { return device().model.isLive() ? 1 : 0; }
VDOSIM_EXPORT void vdosim_set_seconds(uint32_t seconds) { device().model.setSeconds(seconds); }

VDOSIM_EXPORT void vdosim_set_memory_info(int fatType, uint32_t sectors) {
    device().model.setMemoryInfo(uint8_t(fatType), sectors);
}

VDOSIM_EXPORT void vdosim_set_firmware(const char *text, int terminated) {
    device().model.setFirmware(text ? text : "", terminated != 0);
}

VDOSIM_EXPORT void vdosim_set_format_duration_ms(int ms) {
    device().model.setFormatDuration(std::chrono::milliseconds(ms));
}

VDOSIM_EXPORT void vdosim_set_level_offset(float db) { device().model.setLevelOffset(db); }

VDOSIM_EXPORT void vdosim_set_settings(const uint8_t record[256]) {
    if (!record) return;
    Record r;
    std::memcpy(r.data(), record, r.size());
    device().model.setSettings(r);
}

VDOSIM_EXPORT void vdosim_get_settings(uint8_t out[256]) {
    if (!out) return;
    Record r = device().model.settings();
    std::memcpy(out, r.data(), r.size());
}

}  // extern "C"
