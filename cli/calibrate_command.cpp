// calibrate: the calibration run against an acoustic calibrator.
#include <cmath>
#include <cstdlib>
#include <string>

#include "calibration/calibration_rules.h"
#include "calibration/live_ops.h"
#include "cli/context.h"
#include "protocol/command_exchange.h"
#include "protocol/device_ops.h"
#include "status/DeviceStatus.h"
#include "status/status_rules.h"

namespace vt::cli {

namespace {

// A calibrator that is off gives no level; the window would wait for ever.
constexpr uint32_t kNoLevelGiveUpSeconds = 60;

std::string gainText(uint32_t gain) {
    return format("%.6f (0x%08x)", double(gain) / double(kUnityCalibrationGain), unsigned(gain));
}

}  // namespace

int CalibrateCommand(Context &c) {
    const std::optional<std::string> lrefText = c.option("lref");
    if (!lrefText) return c.fail(kExitUsage, "calibrate needs --lref DB, the calibrator's reference level");
    char *end = nullptr;
    const double lref = std::strtod(lrefText->c_str(), &end);
    if (end == lrefText->c_str() || *end || !(lref >= kLrefMinimumDb && lref <= kLrefMaximumDb))
        return c.fail(kExitUsage,
                      format("--lref must be a level from %.1f to %.1f dB", kLrefMinimumDb, kLrefMaximumDb));
    const unsigned pollMs = c.pollMs();

    if (int rc = c.openDevice()) return rc;
    if (int rc = RequireDeviceState(c, LiveModeAllowed,
                                    "stop the measurement first; a calibration needs an idle device"))
        return rc;
    DeviceSettings own;
    if (ReadSettingsRecord(c.port(), own) != Ok) return c.deviceLost();
    const float offset = own.levelOffset();
    const uint32_t oldGain = own.get(SettingsField::CalibrationGain);

    c.note(format("calibrating against %.2f dB: the device measures at gain 1 (A, Fast) for at least %u s ...",
                  lref, unsigned(kCalibrationSettleSeconds)));
    StartLiveModeWith(c.port(), CalibrationStartSettings(own, LocalClockValue(c.now())));

    DeviceStatus status;
    bool interrupted = false;
    while (c.linkOpen()) {
        if (c.wait(pollMs)) {
            interrupted = true;
            break;
        }
        const uint32_t before = status.seconds();
        if (ReadStatusRecord(c.port(), status) != Ok) break;
        if (status.seconds() > before)
            c.note(format("  %2u s  %s dB", unsigned(status.seconds()),
                          levelText(status.leq1s(), LevelKind::MeanSquare, offset).c_str()));
        if (calibrationLevelReady(status) || status.seconds() >= kNoLevelGiveUpSeconds) break;
    }
    if (!c.linkOpen()) return c.deviceLost();

    int rc = kExitDone;
    if (interrupted) {
        rc = c.fail(kExitDevice, "calibration interrupted", "nothing was written");
    } else if (!calibrationLevelReady(status)) {
        rc = c.fail(kExitDevice, "the dosimeter measured no level",
                    "switch the calibrator on and put it on the microphone; nothing was written");
    } else {
        const double measured = 10.0 * std::log10(double(status.leq1s()));
        c.note(format("measured %.2f dB, reference %.2f dB", measured + double(offset), lref));
        switch (ApplyCalibrationToDevice(c.port(), own, measured, lref - double(offset), LocalClockValue(c.now()))) {
        case CalibrationOutcome::Written:
            std::fprintf(c.out(), "old gain     %s\nnew gain     %s\n", gainText(oldGain).c_str(),
                         gainText(own.get(SettingsField::CalibrationGain)).c_str());
            break;
        case CalibrationOutcome::Rejected:
            rc = c.fail(kExitDevice, "the measured level is more than 2.5 dB from the reference",
                        "check that the calibrator is on and seated on the microphone; nothing was written");
            break;
        case CalibrationOutcome::NotSent:
            rc = c.linkOpen() ? c.fail(kExitDevice, "no usable level for a calibration", "nothing was written")
                              : c.deviceLost();
            break;
        }
    }
    // The device's own settings back, with the new gain after a good run.
    if (!c.linkOpen() || RestoreDeviceSettings(c.port(), own, LocalClockValue(c.now())) != Ok)
        return rc == kExitDone ? c.deviceLost() : rc;
    return rc;
}

}  // namespace vt::cli
