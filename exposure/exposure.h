// Noise exposure figures from what the device reports: the energy sum of the
// one-second mean squares, the seconds counted, and the per-second levels.
// Plain functions without Qt, shared by the window and the command-line tool.
//
// Criteria: the EU noise directive / ISO 9612 daily exposure (85 dB(A), 8 h,
// 3 dB exchange rate) and OSHA's hearing conservation dose (90 dB(A) for 8 h,
// 5 dB exchange rate, levels below 80 dB(A) not counted).
#pragma once

#include <cstdint>

namespace vt {

inline constexpr double kEightHoursS = 8.0 * 3600.0;
inline constexpr double kDoseCriterionDb = 85.0;       // 100 % daily dose at this LEX,8h
inline constexpr double kOshaCriterionDb = 90.0;       // 100 % OSHA dose: 8 h at this level
inline constexpr double kOshaExchangeDb = 5.0;
inline constexpr double kOshaThresholdDb = 80.0;

// Sound exposure E in Pa²h of an energy sum (the device's mean squares, one a
// second), the level offset (dB) applied: the device's own constant, as the
// live view's dose shows it.
double soundExposurePa2h(double energyTotal, float levelOffsetDb);

// Equivalent continuous level (dB) of `seconds` seconds whose mean squares sum
// to energyTotal, offset added. NaN when there is no energy or no time.
double equivalentLevelDb(double energyTotal, uint32_t seconds, float levelOffsetDb);

// LEX,8h: the equivalent level of `seconds` seconds normalised to 8 hours.
// NaN when the level is NaN or no time passed.
double lex8hDb(double laeqDb, double seconds);

// Daily dose in % against the 85 dB(A), 8 h, 3 dB criterion: 100 % at LEX,8h 85.
// 0 for NaN.
double dailyDosePercent(double lex8hDb);

// Seconds until the daily dose reaches 100 % at the rate of the exposure so far
// (dosePercent reached in `seconds` seconds); 0 when already there, +inf when
// no dose accumulates.
double secondsToFullDose(double dosePercent, double seconds);

// OSHA dose accumulated second by second from per-second A-weighted levels.
class OshaDose {
public:
    void addSecond(double levelDb);  // NaN or below the threshold adds nothing
    void addSeconds(double levelDb, double seconds);
    double percent() const { return percent_; }
    void reset() { percent_ = 0; }

private:
    double percent_ = 0;
};

// Allowed time in seconds at a level under the OSHA criterion (+inf below the
// threshold).
double oshaAllowedSeconds(double levelDb);

}  // namespace vt
