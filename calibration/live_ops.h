// The device sequences of live mode and calibration over the port, without Qt:
// the window and the command-line tool run the same steps. The caller checks
// that the link is open before calling (applyCalibrationToDevice checks
// itself); every exchange is the port's, and a failed one has already taken
// the link down and been reported by the port.
#pragma once

#include <cstdint>

#include "protocol/DeviceSettings.h"
#include "protocol/settings_rules.h"
#include "usblink/TVt40Port.h"

namespace vt {

// The record copied whole with bytes 0/1 (weighting, time constant) replaced
// and the clock fields set; the record itself is not changed.
DeviceSettings liveModeSettings(const DeviceSettings &record, uint8_t weighting, uint8_t timeConstant,
                                const ClockValue &clock);

// WriteSettings with the scratch record, then, whatever that gave,
// DeviceControl StartLiveMode; returns the result of the latter. (The name
// StartLiveMode itself is the DeviceControl sub-code.)
ExchangeResult startLiveModeWith(TVt40Port &port, const DeviceSettings &scratch);

// Gives the device its own settings back: the clock into the record,
// WriteSettings with it, and Stop only when the write succeeded.
ExchangeResult restoreDeviceSettings(TVt40Port &port, DeviceSettings &record, const ClockValue &clock);

enum class CalibrationOutcome {
    NotSent,   // link closed, or a level not above 0 dB: nothing sent
    Rejected,  // the ratio is outside the acceptance window: nothing sent
    Written,   // the new gain is in the record and was sent with live mode restarted
};

// Applies a calibration: measured is the A/Fast level without the level
// offset, target the reference level minus the offset (dB). On Written the
// record carries the new gain (replacing the old one, not multiplied with it)
// and the device got the A/Fast copy of it followed by StartLiveMode. The
// caller shows the rejection message and clears the status buffer.
CalibrationOutcome applyCalibrationToDevice(TVt40Port &port, DeviceSettings &record, double measuredDb, double targetDb,
                                            const ClockValue &clock);

// The record the calibration measures with: A, Fast, the clock, gain 1 (2^30).
DeviceSettings calibrationStartSettings(const DeviceSettings &record, const ClockValue &clock);

}  // namespace vt
