// The calibration check over the port.
#include "calibration/calibration_check.h"

#include <cmath>

#include "calibration/calibration_rules.h"
#include "protocol/command_exchange.h"
#include "protocol/device_ops.h"
#include "records/check_rules.h"

namespace vt {

std::optional<CheckEnd> checkProgress(const DeviceStatus &status) {
    if (status.state() != Finished) return CheckEnd::NotIdle;
    if (calibrationLevelReady(status)) return CheckEnd::Measured;
    if (status.seconds() >= kCalibrationGiveUpSeconds) return CheckEnd::NoLevel;
    return std::nullopt;
}

CalibrationCheck checkResultOf(const CheckSetup &setup, const DeviceStatus &status, CheckEnd end) {
    CalibrationCheck c;
    c.end = end;
    c.lrefDb = setup.lrefDb;
    c.gain = setup.deviceGain;
    c.levelOffsetDb = setup.levelOffsetDb;
    c.seconds = status.seconds();
    c.state = status.state();
    if (end != CheckEnd::Measured) return c;
    // The gain is a factor on the pressure: a level read with another gain
    // in force is moved to what the device's own gain gives.
    double level = 10.0 * std::log10(double(status.leq1s())) + double(setup.levelOffsetDb);
    if (setup.gainInForce != setup.deviceGain && setup.gainInForce && setup.deviceGain)
        level += 20.0 * std::log10(double(setup.deviceGain) / double(setup.gainInForce));
    c.levelDb = level;
    c.deviationDb = level - setup.lrefDb;
    c.passed = records::checkPassed(c.deviationDb);
    return c;
}

CalibrationCheck runCalibrationCheck(TVt40Port &port, double lrefDb, const std::function<bool(unsigned ms)> &stop,
                                     unsigned pollMs,
                                     const std::function<void(const DeviceStatus &, float levelOffsetDb)> &progress) {
    CalibrationCheck lost;
    lost.lrefDb = lrefDb;
    DeviceSettings own;
    DeviceStatus status;
    if (!portLinkOpen(&port) || readSettingsRecord(port, own) != Ok || readStatusRecord(port, status) != Ok)
        return lost;
    const CheckSetup setup{lrefDb, own.get(SettingsField::CalibrationGain), own.get(SettingsField::CalibrationGain),
                           own.levelOffset()};
    if (status.state() != Finished) return checkResultOf(setup, status, CheckEnd::NotIdle);

    if (sendDeviceControl(port, StartLiveMode) != Ok) return lost;
    status.clear();
    std::optional<CheckEnd> end;
    while (!end) {
        if (stop && stop(pollMs)) {
            end = CheckEnd::Interrupted;
            break;
        }
        if (readStatusRecord(port, status) != Ok) return lost;
        if (progress) progress(status, setup.levelOffsetDb);
        end = checkProgress(status);
    }
    // Out of live mode; the device's settings were never touched.
    if (*end != CheckEnd::NotIdle && sendDeviceControl(port, Stop) != Ok) return lost;
    return checkResultOf(setup, status, *end);
}

}  // namespace vt
