// The rules of calibration checks as ISO 9612:2009 judges them (5.2: the
// field check of the whole measuring system with a sound calibrator before
// and after each series of measurements; the results are discarded when the
// two differ by more than 0.5 dB): when a check passes, when two checks show
// drift, which checks bracket a measurement, and the verdict on them. Plain
// functions over event lists, oldest first, whatever store they came from.
// Also the figures a calibration result shows. No Qt, no store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace vt::records {

// A check passes within this of Lref; two checks of one device more than
// this apart show drift. Judged in hundredths of a dB as the texts show them
// (text/figures.h), so that a shown 0.50 passes and 0.51 fails whatever the
// binary value behind it.
inline constexpr int64_t kCheckToleranceHundredths = 50;
inline constexpr double kCheckToleranceDb = double(kCheckToleranceHundredths) / 100;
// A check takes any calibrator from 90 to 125 dB (94 and 114 dB ones too).
inline constexpr double kCheckLrefMinimumDb = 90.0, kCheckLrefMaximumDb = 125.0;

bool checkLrefAllowed(double lrefDb);
// |deviation| <= 0.50 dB (deviation = level - Lref).
bool checkPassed(double deviationDb);
// The two deviations are more than 0.50 dB apart.
bool driftBetween(double previousDeviationDb, double deviationDb);
// deviation - previous, as the texts show the two (hundredths).
double driftDb(double previousDeviationDb, double deviationDb);

// ---- chains of checks ----------------------------------------------------------------

// An accepted calibration run adjusted the instrument: it ends a chain of
// checks and stands as a reference at Lref.
bool isAdjustment(const CalibrationEvent &e);
// The deviation an event stands for as a reference: a check's own, 0 for an
// adjustment; nothing for a rejected run or a check without a level.
std::optional<double> referenceDeviation(const CalibrationEvent &e);

// For each event (oldest first, any devices): a check's drift from the
// previous check of its device when no adjustment came between them; nothing
// otherwise (a check right after a calibration begins a new chain).
std::vector<std::optional<double>> checkDrifts(const std::vector<CalibrationEvent> &oldestFirst);

// What a new check of `serial` is compared with: the newest of its events
// (oldest first) that is a check with a level or an adjustment.
std::optional<CalibrationEvent> lastReference(const std::vector<CalibrationEvent> &oldestFirst,
                                              const std::string &serial);

// ---- the checks around a measurement ---------------------------------------------------

// The period a measurement covers (UTC ms), and the local offset in force at
// its start, which names its day.
struct MeasuredPeriod {
    int64_t startMs = 0, endMs = 0;
    int32_t startOffsetSeconds = 0;
};

// The local calendar day (days since 1970-01-01) of a moment in an offset.
int64_t localDay(int64_t utcMs, int32_t offsetSeconds);

// A second is stamped by the poll that read it, up to a second after the
// device measured it: a record made within the first second of a period was
// made before its first second was read.
inline constexpr int64_t kStampSlackMs = 1000;

struct PeriodChecks {
    // The last check or adjustment before the start on the same local day
    // (the day of the start, each moment in the offset it was recorded in).
    std::optional<CalibrationEvent> before;
    // The last one before the start, on an earlier day: not a check before.
    std::optional<CalibrationEvent> earlier;
    // The first check after the end.
    std::optional<CalibrationEvent> after;
    // An adjustment after the end before any check: it changed the
    // instrument, so no later check is a check of this measurement.
    std::optional<CalibrationEvent> adjustedAfter;
    // Every calibration and check within the period.
    std::vector<CalibrationEvent> during;
};
PeriodChecks periodChecks(const std::vector<CalibrationEvent> &oldestFirst, const std::string &serial,
                          const MeasuredPeriod &period);

// The verdict: valid only when a check before and a check after exist, both
// pass, and they differ by at most 0.5 dB.
struct CheckVerdict {
    bool hasBefore = false, hasAfter = false;
    bool beforePassed = false, afterPassed = false;
    std::optional<int64_t> differenceHundredths;  // after - before, when both exist

    bool differenceWithin() const;
    bool valid() const { return hasBefore && hasAfter && beforePassed && afterPassed && differenceWithin(); }
    // A check found failed, or the two differ by more than 0.5 dB: ISO 9612
    // discards the results.
    bool discard() const;
};
// From the deviations the checks before and after stand for (see
// referenceDeviation); either may be missing.
CheckVerdict judgeChecks(std::optional<double> beforeDeviationDb, std::optional<double> afterDeviationDb);
CheckVerdict judgeChecks(const PeriodChecks &checks);

// ---- calibration figures -----------------------------------------------------------------

// The gain of a 2.30 fixed-point value, and by how many dB a gain changed.
double gainValue(uint32_t fixed);
// 20·log10(after / before); nothing when either is 0.
std::optional<double> correctionDb(uint32_t before, uint32_t after);

// Texts stored as the reason of an event that was not accepted.
inline constexpr const char *kReasonCalibrationOutside = "measured level more than 2.5 dB from the reference";
inline constexpr const char *kReasonCheckOutside = "measured level more than 0.5 dB from the reference";

}  // namespace vt::records
