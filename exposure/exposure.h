// Noise exposure figures from what the device reports: the energy sum of the
// one-second mean squares, the seconds counted, and the per-second levels;
// and how they are judged. Plain functions without Qt, shared by the window,
// the command-line tool and the report.
//
// Criteria: the daily noise exposure level LEX,8h of Directive 2003/10/EC
// (art. 2(b), ISO 1999) and ISO 9612 (LEX,8h = LAeq,Te + 10·lg(Te / 8 h)),
// judged against the directive's exposure values (art. 3(1)); the daily dose
// against 85 dB(A), 8 h, 3 dB exchange rate; OSHA's dose (29 CFR 1910.95,
// appendix A: 90 dB(A) for 8 h, 5 dB exchange rate, levels below 80 dB(A) not
// counted, 1910.95(d)(2)(i)).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exposure/level_record.h"

namespace vt {

inline constexpr double kEightHoursS = 8.0 * 3600.0;
inline constexpr double kDoseCriterionDb = 85.0;  // 100 % daily dose at this LEX,8h
inline constexpr double kOshaCriterionDb = 90.0;  // 100 % OSHA dose: 8 h at this level
inline constexpr double kOshaExchangeDb = 5.0;
inline constexpr double kOshaThresholdDb = 80.0;

// The reference sound pressure squared, (20 µPa)²: the sound exposure of
// the summary figures, and the relation LEX,8h = 10·lg(E / (p0²·8 h)).
inline constexpr double kReferencePressure2Pa2 = 4e-10;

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

// ---- Judgements ---------------------------------------------------------------------

// The exposure values of Directive 2003/10/EC, art. 3(1): for LEX,8h in dB(A),
// and for the peak sound pressure in dB(C) (112, 140 and 200 Pa re 20 µPa).
struct DirectiveValues {
    double lower, upper, limit;
};
inline constexpr DirectiveValues kDailyExposureValues{80.0, 85.0, 87.0};
inline constexpr DirectiveValues kPeakValues{135.0, 137.0, 140.0};

// Where a figure lies against the action values, judged on the figure as
// the report states it (0.1 dB, ISO 9612:2009 clause 15 e)), so that a stated
// 80.0 is never "below 80": reached at the value, exceeded above it.
enum class ActionLevel : uint8_t { BelowLower, LowerReached, LowerExceeded, UpperReached, UpperExceeded };
struct DirectiveJudgement {
    ActionLevel level = ActionLevel::BelowLower;
    // Above the limit value as measured, without hearing protection. The
    // limit value is judged on the exposure with the attenuation of the
    // hearing protectors worn (art. 3(2)), which no measurement here includes:
    // this is never a verdict on the limit value.
    bool aboveLimitUnprotected = false;
    double shownDb = 0;  // the figure judged, as stated
};
// LEX,8h in dB(A) against 80 / 85 / 87.
DirectiveJudgement judgeDailyExposure(double lex8hDb);
// The highest C-weighted peak against 135 / 137 / 140 dB(C). Peaks of
// another weighting are never judged.
DirectiveJudgement judgePeak(double lcPeakDb);

// ---- The effective duration Te ---------------------------------------------------

// Te, the effective duration of the working day (ISO 9612:2009), is the day
// the measured exposure is part of: it cannot be shorter than the exposure
// measured, nor longer than a day.
inline constexpr double kLongestShiftSeconds = 86400.0;
enum class ShiftProblem : uint8_t { None, NotPositive, LongerThanADay, ShorterThanMeasured };
// Whether Te is a duration at all: finite, above 0, at most 24 h.
ShiftProblem shiftRange(double shiftSeconds);
// And whether it covers the exposure seconds measured (every weighting).
ShiftProblem shiftProblem(double shiftSeconds, uint64_t measuredExposureSeconds);
// What is wrong with Te, for vtconf-cli and vtconf-report (English) and for
// the window (Polish); empty for None.
std::string shiftProblemTextEn(ShiftProblem problem, double shiftSeconds, uint64_t measuredExposureSeconds);
std::string shiftProblemTextPl(ShiftProblem problem, double shiftSeconds, uint64_t measuredExposureSeconds);

// ---- Summary over recorded seconds ---------------------------------------------

// Figures over a run of per-second records, each from the seconds it is
// defined for: only exposure seconds count (isExposureSecond), calibration
// seconds are counted apart; equivalent levels per weighting; LEX,8h, the
// daily dose, the OSHA dose and E from the A-weighted exposure seconds only
// (NaN when there are none). Energy is summed from the per-second levels; a
// measured second without a level adds time but no energy.
struct ExposureSummary {
    uint64_t measuredSeconds = 0, missedSeconds = 0;  // exposure seconds
    uint64_t calibrationSeconds = 0;                  // seconds of a check or calibration run, missed ones too
    uint64_t secondsOf[kWeightings] = {};             // measured exposure seconds per weighting (A, C, Z)
    double leqDb[kWeightings];                        // LAeq,T, LCeq,T, LZeq,T; NaN without seconds
    // A-weighted seconds only.
    double lex8hDb;           // LAeq,T normalised to 8 h over T (the A-weighted seconds), or over Te when given
    double dailyDosePercent;  // against 85 dB(A), 8 h, 3 dB exchange: over Te when given
    double oshaDosePercent;   // the measured A-weighted seconds only
    double exposurePa2h;      // E_A,T of the measured seconds, reference (20 µPa)²
    std::optional<double> shiftSeconds;  // Te the LEX,8h was computed with, if given and allowed
    // Te given but refused (LEX,8h and the daily dose are then NaN).
    ShiftProblem shiftRefused = ShiftProblem::None;
    // The highest peak of each peak weighting (C for A- and C-weighted
    // seconds, Z for Z-weighted ones); NaN without one.
    double peakCDb, peakZDb;
    uint64_t overloadSeconds = 0;

    ExposureSummary();
    bool hasA() const { return secondsOf[kWeightingA] > 0; }
    // Measured exposure seconds that were not A-weighted.
    uint64_t notASeconds() const { return measuredSeconds - secondsOf[kWeightingA]; }
    uint64_t totalSeconds() const { return measuredSeconds + missedSeconds; }
};

// Adds seconds one by one; summary() gives the figures so far. The window
// keeps one for its whole history, the CLI one for its run, the CSV writer
// one for its running columns.
class ExposureTally {
public:
    void add(const SecondRecord &second);
    void addMissed(uint64_t seconds) { missed_ += seconds; }
    void clear() { *this = ExposureTally{}; }
    // shiftSeconds: the effective duration Te (ISO 9612) when the seconds
    // cover only part of a shift; LEX,8h = LAeq,T + 10·lg(Te / 8 h). A Te
    // that shiftProblem refuses leaves LEX,8h and the daily dose undefined.
    ExposureSummary summary(std::optional<double> shiftSeconds = std::nullopt) const;
    // The equivalent level so far of one weighting's seconds (NaN without any).
    double leqDb(uint8_t weighting) const;

private:
    double energy_[kWeightings] = {};
    uint64_t seconds_[kWeightings] = {};
    uint64_t missed_ = 0, overloads_ = 0, calibration_ = 0;
    OshaDose osha_;
    float peak_[2] = {kNoLevelDb, kNoLevelDb};  // C, Z
};

// The summary of a list of seconds (for instance those read back from a CSV file).
ExposureSummary summarizeSeconds(const std::vector<SecondRecord> &seconds,
                                 std::optional<double> shiftSeconds = std::nullopt);

}  // namespace vt
