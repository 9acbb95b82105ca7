// Noise exposure figures from what the device reports: the energy sum of the
// one-second mean squares, the seconds counted, and the per-second levels.
// Plain functions without Qt, shared by the window and the command-line tool.
//
// Criteria: the EU noise directive / ISO 9612 daily exposure (85 dB(A), 8 h,
// 3 dB exchange rate) and OSHA's hearing conservation dose (90 dB(A) for 8 h,
// 5 dB exchange rate, levels below 80 dB(A) not counted).
#pragma once

#include <cstdint>
#include <optional>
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

// Whether a second is of the kind the exposure figures (LEX,8h, the doses, an
// ISO 9612 sample's level) are made of: an A-weighted one. Measured or not is
// the caller's to ask.
bool isExposureSecond(const SecondRecord &second);

// ---- Summary over recorded seconds ---------------------------------------------

// Figures over a run of per-second records, each from the seconds it is
// defined for: equivalent levels per weighting; LEX,8h, the daily dose, the
// OSHA dose and E from the A-weighted seconds only (NaN when there are none).
// Energy is summed from the per-second levels; a measured second without a
// level adds time but no energy.
struct ExposureSummary {
    uint64_t measuredSeconds = 0, missedSeconds = 0;
    uint64_t secondsOf[kWeightings] = {};  // measured seconds per weighting (A, C, Z)
    double leqDb[kWeightings];             // LAeq,T, LCeq,T, LZeq,T; NaN without seconds
    // A-weighted seconds only.
    double lex8hDb;                      // LAeq,T normalised to 8 h over T, or over Te when given
    double dailyDosePercent;             // against 85 dB(A), 8 h, 3 dB exchange
    double oshaDosePercent;              // the measured seconds only
    double exposurePa2h;                 // E_A,T, reference (20 µPa)²
    std::optional<double> shiftSeconds;  // Te the LEX,8h was computed with, if given
    // The highest peak level of all measured seconds and its weighting ('C' or 'Z'; 0 without one).
    double maxPeakDb;
    char maxPeakWeighting = 0;
    uint64_t overloadSeconds = 0;

    ExposureSummary();
    bool hasA() const { return secondsOf[kWeightingA] > 0; }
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
    // cover only part of a shift; LEX,8h = LAeq,T + 10·lg(Te / 8 h).
    ExposureSummary summary(std::optional<double> shiftSeconds = std::nullopt) const;
    // The equivalent level so far of one weighting's seconds (NaN without any).
    double leqDb(uint8_t weighting) const;

private:
    double energy_[kWeightings] = {};
    uint64_t seconds_[kWeightings] = {};
    uint64_t missed_ = 0, overloads_ = 0;
    OshaDose osha_;
    float maxPeak_ = kNoLevelDb;
    char maxPeakWeighting_ = 0;
};

// The summary of a list of seconds (for instance those read back from a CSV file).
ExposureSummary summarizeSeconds(const std::vector<SecondRecord> &seconds,
                                 std::optional<double> shiftSeconds = std::nullopt);

}  // namespace vt
