// The rules of calibration checks and the history: when a check fails, when two
// checks show drift, which reference levels a check takes, and the figures a
// calibration result shows. No Qt, no store.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "records/records.h"

namespace vt::records {

// A check fails when its level is more than this from Lref; two checks of one
// device more than this apart put the results between them in doubt (ISO 9612).
inline constexpr double kCheckToleranceDb = 0.5;
inline constexpr double kDriftLimitDb = 0.5;
// A check takes any calibrator from 90 to 125 dB (94 and 114 dB ones too).
inline constexpr double kCheckLrefMinimumDb = 90.0, kCheckLrefMaximumDb = 125.0;

bool checkLrefAllowed(double lrefDb);
// |deviation| <= 0.5 dB (deviation = level - Lref).
bool checkPassed(double deviationDb);
// The two deviations are more than 0.5 dB apart.
bool driftBetween(double previousDeviationDb, double deviationDb);

// For each event (oldest first, any devices), its deviation minus that of the
// previous check of the same device when it is a check with a level and such
// a check exists; nothing otherwise.
std::vector<std::optional<double>> checkDrifts(const std::vector<CalibrationEvent> &oldestFirst);

// The gain of a 2.30 fixed-point value, and by how many dB a gain changed.
double gainValue(uint32_t fixed);
// 20·log10(after / before); nothing when either is 0.
std::optional<double> correctionDb(uint32_t before, uint32_t after);

// Texts stored as the reason of an event that was not accepted.
inline constexpr const char *kReasonCalibrationOutside = "measured level more than 2.5 dB from the reference";
inline constexpr const char *kReasonCheckOutside = "measured level more than 0.5 dB from the reference";

}  // namespace vt::records
