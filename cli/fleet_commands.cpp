// list and prepare: every attached dosimeter in one command, one at a time.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "calibration/calibration_check.h"
#include "calibration/calibration_records.h"
#include "cli/context.h"
#include "cli/json_output.h"
#include "records/check_rules.h"
#include "protocol/command_exchange.h"
#include "protocol/device_ops.h"
#include "protocol/settings_rules.h"
#include "results/MemoryInfo.h"
#include "status/DeviceStatus.h"
#include "status/device_text.h"
#include "status/status_rules.h"
#include "text/cp1250.h"

namespace vt::cli {

namespace {

constexpr int kDefaultMinBattery = 50;

// The battery as the user should read it: an idle device's reading is
// settled; a measuring one's only after the first seconds of its run.
std::optional<int> batteryOf(const DeviceStatus &status) {
    if (settingsWritable(status.state())) return batteryCharge(status.battery());
    if (status.seconds() > kBatterySettleSeconds) return batteryBar(status.battery(), status.seconds());
    return std::nullopt;
}

// The devices a command works on: those named with --serial (each must be
// attached) or every attached one. `missing` gets the named ones not attached.
std::vector<AttachedDevice> chosenDevices(const Context &c, const std::vector<AttachedDevice> &attached,
                                          std::vector<std::string> &missing) {
    if (c.serials.empty()) return attached;
    std::vector<AttachedDevice> chosen;
    for (const std::string &serial : c.serials) {
        auto it = std::find_if(attached.begin(), attached.end(),
                               [&](const AttachedDevice &d) { return shownSerial(d.serial) == serial; });
        if (it == attached.end())
            missing.push_back(serial);
        else
            chosen.push_back(*it);
    }
    return chosen;
}

// ---- list ----

struct ListRow {
    std::string serial, description, firmware, state, memory, inUseBy, failure;
    std::optional<int> battery;
};

ListRow readRow(Context &c, const AttachedDevice &d) {
    ListRow row;
    row.serial = shownSerial(d.serial);
    row.description = cp1250ToUtf8(d.description);
    if (c.openSerial(d.serial, true) != 0) {
        (c.port().DeviceRefused() ? row.inUseBy : row.failure) = c.openFailure();
        if (c.port().DeviceRefused() && row.inUseBy.rfind("in use by ", 0) == 0) row.inUseBy.erase(0, 10);
        return row;
    }
    DeviceStatus status;
    std::string firmware;
    MemoryInfo memory;
    if (readStatusRecord(c.port(), status) != Ok || readFirmwareText(c.port(), firmware) != Ok ||
        readMemoryInfoRecord(c.port(), memory) != Ok) {
        row.failure = "did not answer correctly";
        return row;
    }
    row.firmware = cp1250ToUtf8(firmware);
    row.state = stateName(status.state());
    row.battery = batteryOf(status);
    const MemoryWords w = memoryWordsOf(memory);
    row.memory = w.state + (memory.fatType() ? " (" + w.fileSystem + ")" : "");
    return row;
}

Json rowJson(const ListRow &r) {
    return {{"serial", r.serial},
            {"description", r.description},
            {"firmware", textOrNull(r.firmware)},
            {"state", textOrNull(r.state)},
            {"battery_percent", orNull(r.battery)},
            {"memory", textOrNull(r.memory)},
            {"in_use_by", textOrNull(r.inUseBy)},
            {"error", textOrNull(r.failure)}};
}

void printRow(Context &c, const ListRow &r) {
    std::string rest;
    if (!r.inUseBy.empty())
        rest = "in use by " + r.inUseBy;
    else if (!r.failure.empty())
        rest = r.failure;
    else
        rest = format("%-18s %-13s battery %s  memory %s", r.firmware.c_str(), r.state.c_str(),
                      r.battery ? (std::to_string(*r.battery) + " %").c_str() : "not known yet", r.memory.c_str());
    std::fprintf(c.out(), "%-8s %-16s %s\n", r.serial.c_str(), r.description.c_str(), rest.c_str());
}

// ---- prepare ----

struct Outcome {
    std::string serial;    // as shown
    int code = kExitDone;  // 0 ready, else the exit code this device stands for
    std::string word;      // ready, not ready, refused, in use, absent, lost
    std::string detail;
    std::optional<int> battery;
    std::string memory, clock;
    std::optional<double> checkDeviationDb;  // a check that measured
    bool interrupted = false;                // the run is to end (a signal during the check)
};

Outcome outcome(const std::string &serial, int code, const char *word, std::string detail) {
    Outcome o;
    o.serial = serial;
    o.code = code;
    o.word = word;
    o.detail = std::move(detail);
    return o;
}

// The calibration check of the open device, recorded; a problem to report,
// if any. Sets o.interrupted, or turns o into "lost".
std::optional<std::string> checkCalibration(Context &c, double lref, Outcome &o) {
    c.note(format("%s: checking against %.2f dB ...", o.serial.c_str(), lref));
    const CalibrationCheck check = runCalibrationCheck(
        c.port(), lref, [&c](unsigned ms) { return c.wait(ms); }, c.pollMs());
    switch (check.end) {
    case CheckEnd::Measured: break;
    case CheckEnd::NoLevel: return "calibration check: no level measured (is the calibrator on the microphone?)";
    case CheckEnd::Interrupted: o.interrupted = true; return "calibration check interrupted";
    case CheckEnd::NotIdle: return "calibration check: the device is " + stateName(check.state);
    case CheckEnd::LinkLost:
        o = outcome(o.serial, kExitDevice, "lost",
                    "did not answer correctly or was unplugged midway; plug it in again");
        return std::nullopt;
    }
    records::CalibrationEvent e = checkEvent(c.serial(), c.firmware(), check);
    const std::optional<CheckDrift> drift = driftFromRecords(c.recorder().store(), e);
    c.recorder().append(e);
    c.recordsWarning();
    o.checkDeviationDb = e.deviationDb;
    if (drift && drift->flagged)
        c.note(o.serial + ": drift " + checkLevel(drift->driftDb, true) + " dB since the previous check");
    if (e.accepted) return std::nullopt;
    return format("calibration check %s dB from the reference (more than %.1f dB)",
                  checkLevel(e.deviationDb.value_or(0), true).c_str(), records::kCheckToleranceDb);
}

Outcome prepareOne(Context &c, const AttachedDevice &d, const DeviceSettings &file, const std::string &path,
                   int minBattery, std::optional<double> lref) {
    const std::string serial = shownSerial(d.serial);
    if (int rc = c.openSerial(d.serial, true))
        return outcome(serial, rc,
                       rc == kExitInUse      ? "in use"
                       : rc == kExitNoDevice ? "absent"
                                             : "lost",
                       c.openFailure());
    TVt40Port &port = c.port();
    const Outcome lost = outcome(serial, kExitDevice, "lost",
                                 "did not answer correctly or was unplugged midway; plug it in again");
    DeviceStatus status;
    if (readStatusRecord(port, status) != Ok) return lost;
    // The window's rule: settings go only into an idle device.
    if (!settingsWritable(status.state()))
        return outcome(serial, kExitDevice, "refused", "is " + stateName(status.state()) + "; left untouched");
    DeviceSettings record;
    if (readSettingsRecord(port, record) != Ok) return lost;
    const DeviceSettings own = record;
    takeMeasurementSettings(file, record);
    if (programDeviceSettings(port, record, localClockValue(c.now())) != Ok) return lost;
    DeviceSettings back;
    if (readSettingsRecord(port, back) != Ok) return lost;
    DeviceSettings expected = back;
    takeMeasurementSettings(file, expected);
    const bool kept = back.get(SettingsField::CalibrationGain) == own.get(SettingsField::CalibrationGain) &&
                      back.levelOffset() == own.levelOffset();
    if (expected.bytes != back.bytes || !kept)
        return outcome(serial, kExitDevice, "not ready",
                       kept ? "the settings read back differ from " + path : "the device lost its calibration");
    MemoryInfo memory;
    if (readStatusRecord(port, status) != Ok || readMemoryInfoRecord(port, memory) != Ok) return lost;

    Outcome o = outcome(serial, kExitDone, "ready", "");
    o.clock = clockText(back, ' ');
    o.battery = batteryOf(status);
    const MemoryWords w = memoryWordsOf(memory);
    o.memory = memory.fatType() ? w.fileSystem + " " + memoryTexts(memory).size : w.state;
    std::vector<std::string> problems;
    if (o.battery && *o.battery < minBattery)
        problems.push_back(format("battery %d %% (below %d %%)", *o.battery, minBattery));
    if (memory.fatType() == 0) problems.push_back("memory: " + w.state);
    if (lref) {
        const std::optional<std::string> problem = checkCalibration(c, *lref, o);
        if (o.word == "lost") return o;
        if (problem) problems.push_back(*problem);
    }
    for (const std::string &p : problems) o.detail += (o.detail.empty() ? "" : "; ") + p;
    if (!problems.empty()) {
        o.code = kExitDevice;
        o.word = "not ready";
    }
    return o;
}

Json outcomeJson(const Outcome &o) {
    return {{"serial", o.serial},
            {"ready", o.code == kExitDone},
            {"outcome", o.word},
            {"detail", textOrNull(o.detail)},
            {"battery_percent", orNull(o.battery)},
            {"memory", textOrNull(o.memory)},
            {"clock", textOrNull(o.clock)},
            {"check_deviation_db", orNull(o.checkDeviationDb)},
            {"exit_code", o.code}};
}

void printOutcome(Context &c, const Outcome &o) {
    std::string text = o.detail;
    if (o.code == kExitDone)
        text = format("battery %s, memory %s, clock %s%s",
                      o.battery ? (std::to_string(*o.battery) + " %").c_str() : "not known yet", o.memory.c_str(),
                      o.clock.c_str(),
                      o.checkDeviationDb ? (", check " + checkLevel(*o.checkDeviationDb, true) + " dB").c_str() : "");
    std::fprintf(c.out(), "%-8s %-10s %s\n", o.serial.c_str(), o.word.c_str(), text.c_str());
    std::fflush(c.out());
}

}  // namespace

int listCommand(Context &c) {
    if (int rc = c.bindDriver()) return rc;
    std::vector<std::string> missing;
    const std::vector<AttachedDevice> devices = chosenDevices(c, c.attached(), missing);
    for (const std::string &serial : missing) c.note("vtconf-cli: no dosimeter with serial " + serial + " is attached");
    if (devices.empty())
        return missing.empty() ? c.fail(kExitNoDevice, "no dosimeter found (USB 1786:ac63)", "plug it in and try again")
                               : kExitNoDevice;
    const bool json = c.has("json");
    Json rows = Json::array();
    int code = missing.empty() ? kExitDone : kExitNoDevice;
    for (const AttachedDevice &d : devices) {
        const ListRow row = readRow(c, d);
        if (!row.failure.empty()) code = std::max(code, int(kExitDevice));
        if (json)
            rows.push_back(rowJson(row));
        else
            printRow(c, row);
    }
    if (json) std::fputs(jsonText(rows).c_str(), c.out());
    return code;
}

int prepareCommand(Context &c) {
    int minBattery = kDefaultMinBattery;
    if (const std::optional<std::string> text = c.option("min-battery")) {
        char *end = nullptr;
        const long v = std::strtol(text->c_str(), &end, 10);
        if (text->empty() || *end || v < 0 || v > 100)
            return c.fail(kExitUsage, "--min-battery takes a percentage from 0 to 100", "nothing was sent");
        minBattery = int(v);
    }
    std::optional<double> lref;
    if (c.has("check")) {
        double level = 0;
        if (int rc = readLref(c, true, level)) return rc;
        lref = level;
    } else if (c.has("lref")) {
        return c.fail(kExitUsage, "--lref goes with --check", "add --check for a calibration check");
    }
    const std::string &path = c.args[0];
    const std::optional<DeviceSettings> file = readSettingsFile(c, path);
    if (!file) return kExitUsage;
    if (int rc = c.bindDriver()) return rc;

    std::vector<std::string> missing;
    const std::vector<AttachedDevice> devices = chosenDevices(c, c.attached(), missing);
    if (devices.empty() && missing.empty())
        return c.fail(kExitNoDevice, "no dosimeter found (USB 1786:ac63)", "plug them in and try again");

    const bool json = c.has("json");
    Json outcomes = Json::array();
    const std::size_t total = devices.size() + missing.size();
    std::size_t ready = 0;
    int code = kExitDone;
    auto report = [&](const Outcome &o) {
        if (json)
            outcomes.push_back(outcomeJson(o));
        else
            printOutcome(c, o);
        ready += o.code == kExitDone ? 1 : 0;
        code = std::max(code, o.code);
    };
    bool interrupted = false;
    for (const AttachedDevice &d : devices) {
        if (interrupted) {
            report(outcome(shownSerial(d.serial), kExitDevice, "skipped", "not prepared: the run was interrupted"));
            continue;
        }
        const Outcome o = prepareOne(c, d, *file, path, minBattery, lref);
        interrupted = o.interrupted;
        report(o);
        c.port().CloseDevice();  // the next program may have it at once
    }
    for (const std::string &serial : missing) report(outcome(serial, kExitNoDevice, "absent", "not attached"));
    if (json)
        std::fputs(jsonText({{"devices", outcomes}, {"ready", ready}, {"total", total}}).c_str(), c.out());
    else
        std::fprintf(c.out(), "%zu of %zu dosimeters ready\n", ready, total);
    return code;
}

}  // namespace vt::cli
