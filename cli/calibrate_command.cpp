// calibrate: the calibration run against an acoustic calibrator.
#include <cmath>
#include <cstdlib>
#include <string>

#include "calibration/calibration_check.h"
#include "calibration/calibration_records.h"
#include "calibration/calibration_rules.h"
#include "calibration/live_ops.h"
#include "cli/context.h"
#include "protocol/command_exchange.h"
#include "protocol/device_ops.h"
#include "status/DeviceStatus.h"
#include "records/check_rules.h"
#include "status/status_rules.h"

namespace vt::cli {

namespace {

// A progress line for each new device second.
void printLevel(Context &c, const DeviceStatus &status, float offset, uint32_t &last) {
    if (status.seconds() == last) return;
    last = status.seconds();
    c.note(format("  %2u s  %s dB", unsigned(status.seconds()),
                  levelText(status.leq1s(), LevelKind::MeanSquare, offset).c_str()));
}

// Polls the live status until it holds a settled level (true), the give-up
// time passes, the link is lost, or a signal ends the wait (`interrupted`).
bool waitForLevel(Context &c, DeviceStatus &status, float offset, bool &interrupted) {
    uint32_t last = 0;
    while (c.linkOpen()) {
        if (c.wait(c.pollMs())) {
            interrupted = true;
            return false;
        }
        if (readStatusRecord(c.port(), status) != Ok) return false;
        printLevel(c, status, offset, last);
        if (calibrationLevelReady(status)) return true;
        if (status.seconds() >= kCalibrationGiveUpSeconds) return false;
    }
    return false;
}

// Appends the event; says where it went on standard error. True when kept.
bool record(Context &c, records::CalibrationEvent &e) {
    const bool kept = c.recorder().append(e);
    c.recordsWarning();
    c.note(recordWhereTextEn(kept, c.recorder().path()));
    return kept;
}

// The check: measure with the device's own gain, write nothing, record.
int checkCommand(Context &c, double lref) {
    if (int rc = c.openDevice()) return rc;
    c.note(format("checking against %.2f dB: the device measures with its own gain for at least %u s ...", lref,
                  unsigned(kCalibrationSettleSeconds)));
    uint32_t last = 0;
    const CalibrationCheck check = runCalibrationCheck(
        c.port(), lref, [&c](unsigned ms) { return c.wait(ms); }, c.pollMs(),
        [&](const DeviceStatus &s, float offset) { printLevel(c, s, offset, last); });
    switch (check.end) {
    case CheckEnd::Measured: break;
    case CheckEnd::LinkLost: return c.deviceLost();
    case CheckEnd::NotIdle:
        return c.fail(kExitDevice, "the dosimeter is " + stateName(check.state),
                      "stop the measurement first; a check needs an idle device");
    case CheckEnd::Interrupted: return c.fail(kExitDevice, "check interrupted", "nothing was recorded");
    case CheckEnd::NoLevel:
        return c.fail(kExitDevice, "the dosimeter measured no level",
                      "switch the calibrator on and put it on the microphone; nothing was recorded");
    }
    records::CalibrationEvent e = checkEvent(c.serial(), c.firmware(), check);
    // Judged against the device's records before this one is appended.
    const std::optional<CheckDrift> drift = driftFromRecords(c.recorder().store(), e);
    record(c, e);
    std::fputs(checkResultTextEn(e, drift).c_str(), c.out());
    return e.accepted ? kExitDone : kExitDevice;
}

}  // namespace

int readLref(const Context &c, bool check, double &lref) {
    const double lrefMin = check ? records::kCheckLrefMinimumDb : kLrefMinimumDb;
    const double lrefMax = check ? records::kCheckLrefMaximumDb : kLrefMaximumDb;
    const std::optional<std::string> lrefText = c.option("lref");
    if (!lrefText)
        return c.fail(kExitUsage, std::string(c.command().name) + " needs --lref DB, the calibrator's reference level");
    char *end = nullptr;
    lref = std::strtod(lrefText->c_str(), &end);
    if (end == lrefText->c_str() || *end || !(lref >= lrefMin && lref <= lrefMax))
        return c.fail(kExitUsage, format("--lref must be a level from %.1f to %.1f dB%s", lrefMin, lrefMax,
                                         check ? " for a check" : ""));
    return 0;
}

int calibrateCommand(Context &c) {
    const bool checkOnly = c.has("check");
    double lref = 0;
    if (int rc = readLref(c, checkOnly, lref)) return rc;
    if (checkOnly) return checkCommand(c, lref);

    if (int rc = c.openDevice()) return rc;
    if (int rc = requireDeviceState(c, liveModeAllowed,
                                    "stop the measurement first; a calibration needs an idle device"))
        return rc;
    DeviceSettings own;
    if (readSettingsRecord(c.port(), own) != Ok) return c.deviceLost();
    const float offset = own.levelOffset();
    const uint32_t oldGain = own.get(SettingsField::CalibrationGain);

    c.note(format("calibrating against %.2f dB: the device measures at gain 1 (A, Fast) for at least %u s ...", lref,
                  unsigned(kCalibrationSettleSeconds)));
    startLiveModeWith(c.port(), calibrationStartSettings(own, localClockValue(c.now())));

    DeviceStatus status;
    bool interrupted = false;
    waitForLevel(c, status, offset, interrupted);
    if (!c.linkOpen()) return c.deviceLost();

    int rc = kExitDone;
    if (interrupted) {
        rc = c.fail(kExitDevice, "calibration interrupted", "nothing was written");
    } else if (!calibrationLevelReady(status)) {
        rc = c.fail(kExitDevice, "the dosimeter measured no level",
                    "switch the calibrator on and put it on the microphone; nothing was written");
    } else {
        const double measured = 10.0 * std::log10(double(status.leq1s()));
        c.note("measured " + checkLevel(measured + double(offset)) + " dB, reference " + checkLevel(lref) + " dB");
        const CalibrationOutcome outcome = applyCalibrationToDevice(c.port(), own, measured, lref - double(offset),
                                                                    localClockValue(c.now()));
        records::CalibrationEvent e = calibrationRunEvent(c.serial(), c.firmware(), lref, measured + double(offset),
                                                          offset, oldGain, outcome,
                                                          own.get(SettingsField::CalibrationGain));
        // Recorded as soon as the device holds the new gain (or refused it):
        // whatever ends the run later, the record of the gain is kept.
        if (outcome != CalibrationOutcome::NotSent) record(c, e);
        if (outcome == CalibrationOutcome::Written) {
            // The first settled level with the new gain in force (live mode
            // restarted), a check of its own that names the calibration.
            c.note("the new gain is in force: measuring again ...");
            status.clear();
            bool stopped = false;
            if (waitForLevel(c, status, offset, stopped)) {
                e.levelAfterDb = 10.0 * std::log10(double(status.leq1s())) + double(offset);
                records::CalibrationEvent after = levelAfterEvent(e, *e.levelAfterDb);
                c.recorder().append(after);
                c.recordsWarning();
            }
        }
        switch (outcome) {
        case CalibrationOutcome::Written: std::fputs(calibrationResultTextEn(e).c_str(), c.out()); break;
        case CalibrationOutcome::Rejected:
            rc = c.fail(kExitDevice,
                        "the measured level " + checkLevel(*e.levelBeforeDb) + " dB is " +
                            checkLevel(*e.deviationDb, true) + " dB from the reference, more than 2.5 dB",
                        "check that the calibrator is on and seated on the microphone; nothing was written");
            break;
        case CalibrationOutcome::NotSent:
            rc = c.linkOpen() ? c.fail(kExitDevice, "no usable level for a calibration", "nothing was written")
                              : c.deviceLost();
            break;
        }
    }
    // The device's own settings back, with the new gain after a good run.
    if (!c.linkOpen() || restoreDeviceSettings(c.port(), own, localClockValue(c.now())) != Ok)
        return rc == kExitDone ? c.deviceLost() : rc;
    return rc;
}

}  // namespace vt::cli
