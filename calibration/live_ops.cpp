// Live mode and calibration sequences over the port.
#include "calibration/live_ops.h"

#include "calibration/calibration_rules.h"
#include "protocol/command_exchange.h"

namespace vt {

DeviceSettings liveModeSettings(const DeviceSettings &record, uint8_t weighting, uint8_t timeConstant,
                                const ClockValue &clock) {
    DeviceSettings scratch = record;
    scratch.set(SettingsField::Weighting, weighting);
    scratch.set(SettingsField::TimeConstant, timeConstant);
    setClockFields(scratch, clock);
    return scratch;
}

ExchangeResult startLiveModeWith(TVt40Port &port, const DeviceSettings &scratch) {
    // The write's reply is not examined; live mode is asked for in any case.
    (void)writeSettingsRecord(port, scratch);
    return sendDeviceControl(port, StartLiveMode);
}

ExchangeResult restoreDeviceSettings(TVt40Port &port, DeviceSettings &record, const ClockValue &clock) {
    setClockFields(record, clock);
    if (const ExchangeResult r = writeSettingsRecord(port, record); r != Ok) return r;
    return sendDeviceControl(port, Stop);
}

CalibrationOutcome applyCalibrationToDevice(TVt40Port &port, DeviceSettings &record, double measuredDb, double targetDb,
                                            const ClockValue &clock) {
    if (!portLinkOpen(&port) || !(targetDb > 0.0) || !(measuredDb > 0.0)) return CalibrationOutcome::NotSent;
    const double ratio = calibrationRatio(measuredDb, targetDb);
    if (!calibrationAccepted(ratio)) return CalibrationOutcome::Rejected;
    // The device measured at gain 1, so the ratio is the whole new gain.
    record.set(SettingsField::CalibrationGain, calibrationGainFixed(ratio));
    startLiveModeWith(port, liveModeSettings(record, 0, 0, clock));
    return CalibrationOutcome::Written;
}

DeviceSettings calibrationStartSettings(const DeviceSettings &record, const ClockValue &clock) {
    DeviceSettings scratch = liveModeSettings(record, 0, 0, clock);
    scratch.set(SettingsField::CalibrationGain, kUnityCalibrationGain);
    return scratch;
}

}  // namespace vt
