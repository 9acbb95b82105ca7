// The calibration check: the device measures the calibrator with its own gain,
// and nothing is written to it (no WriteSettings; live mode is started and
// stopped with DeviceControl alone: a calibrator's 1 kHz tone reads the same
// through every weighting). The window and the command-line tool share it.
// No Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "status/DeviceStatus.h"
#include "usblink/TVt40Port.h"

namespace vt {

// A calibrator that is off gives no level: a run or a check gives up after
// this many measured seconds.
inline constexpr uint32_t kCalibrationGiveUpSeconds = 60;

enum class CheckEnd {
    Measured,     // a settled level was read
    NoLevel,      // no level within the give-up time
    Interrupted,  // the caller asked to stop
    LinkLost,     // an exchange failed (the port has reported it)
    NotIdle,      // the device is not idle (Finished): nothing was sent
};

struct CalibrationCheck {
    CheckEnd end = CheckEnd::LinkLost;
    double lrefDb = 0;
    double levelDb = 0;      // at the device's own gain, its level offset added (Measured only)
    double deviationDb = 0;  // level - Lref
    bool passed = false;     // within the check tolerance (0.5 dB)
    uint32_t gain = 0;       // the device's own CalibrationGain
    float levelOffsetDb = 0;
    uint32_t seconds = 0;  // measured seconds when the level was taken
    uint8_t state = 0;     // the device state (NotIdle)
};

// What a check knows before it measures.
struct CheckSetup {
    double lrefDb = 0;
    uint32_t deviceGain = 0;   // the record's gain: the one the check is about
    uint32_t gainInForce = 0;  // the gain the device measures with now (the window
                               // may still run at gain 1 after a rejected run)
    float levelOffsetDb = 0;
};

// One status reply of a running check: nothing while it should go on, else
// how it ended (Measured, NoLevel or NotIdle).
std::optional<CheckEnd> checkProgress(const DeviceStatus &status);
// The result of a check that ended with `end` on `status`.
CalibrationCheck checkResultOf(const CheckSetup &setup, const DeviceStatus &status, CheckEnd end);

// The whole check on an idle device: reads its settings and state, starts
// live mode, polls every `pollMs` (`stop(ms)` waits and returns true when the
// check is to end), stops live mode. `progress` sees every status reply
// (with the device's level offset, for showing it).
// Sends ReadSettings, ReadStatus, DeviceControl (StartLiveMode, Stop) only.
CalibrationCheck runCalibrationCheck(
    TVt40Port &port, double lrefDb, const std::function<bool(unsigned ms)> &stop, unsigned pollMs = 500,
    const std::function<void(const DeviceStatus &, float levelOffsetDb)> &progress = {});

}  // namespace vt
