// Noise exposure figures.
#include "exposure/exposure.h"

#include <cmath>
#include <limits>

namespace vt {

namespace {
// The device's mean square 1.0 at 0 dB, as pressure²·s: the window's dose
// divides by 10^8 · 24.922873 per Pa², then by 3600 s per hour.
constexpr double kMeanSquarePerPa2 = 1e8 * 24.922873;
constexpr double kSecondsPerHour = 3600.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

double soundExposurePa2h(double energyTotal, float levelOffsetDb) {
    return std::pow(10.0, 0.1 * double(levelOffsetDb)) * energyTotal / (kMeanSquarePerPa2 * kSecondsPerHour);
}

double equivalentLevelDb(double energyTotal, uint32_t seconds, float levelOffsetDb) {
    if (!(energyTotal > 0.0) || seconds == 0) return kNaN;
    return 10.0 * std::log10(energyTotal / double(seconds)) + double(levelOffsetDb);
}

double lex8hDb(double laeqDb, double seconds) {
    if (std::isnan(laeqDb) || !(seconds > 0.0)) return kNaN;
    return laeqDb + 10.0 * std::log10(seconds / kEightHoursS);
}

double dailyDosePercent(double lex8h) {
    if (std::isnan(lex8h)) return 0.0;
    return 100.0 * std::pow(10.0, (lex8h - kDoseCriterionDb) / 10.0);
}

double secondsToFullDose(double dosePercent, double seconds) {
    if (dosePercent >= 100.0) return 0.0;
    if (!(dosePercent > 0.0) || !(seconds > 0.0)) return kInf;
    return seconds * (100.0 - dosePercent) / dosePercent;
}

double oshaAllowedSeconds(double levelDb) {
    if (std::isnan(levelDb) || levelDb < kOshaThresholdDb) return kInf;
    return kEightHoursS / std::pow(2.0, (levelDb - kOshaCriterionDb) / kOshaExchangeDb);
}

bool isExposureSecond(const SecondRecord &second) { return second.weighting == kWeightingA; }

void OshaDose::addSecond(double levelDb) { addSeconds(levelDb, 1.0); }

void OshaDose::addSeconds(double levelDb, double seconds) {
    const double allowed = oshaAllowedSeconds(levelDb);
    if (std::isinf(allowed) || !(seconds > 0.0)) return;
    percent_ += 100.0 * seconds / allowed;
}

}  // namespace vt

namespace vt {

ExposureSummary::ExposureSummary()
    : leqDb{kNaN, kNaN, kNaN},
      lex8hDb(kNaN),
      dailyDosePercent(kNaN),
      oshaDosePercent(kNaN),
      exposurePa2h(kNaN),
      maxPeakDb(kNaN) {}

void ExposureTally::add(const SecondRecord &s) {
    if (!s.measured) {
        ++missed_;
        return;
    }
    const uint8_t w = s.weighting < kWeightings ? s.weighting : kWeightingA;
    ++seconds_[w];
    if (!std::isnan(s.leq)) energy_[w] += std::pow(10.0, double(s.leq) / 10.0);
    if (w == kWeightingA) osha_.addSecond(s.leq);
    if (s.overload) ++overloads_;
    if (!std::isnan(s.peak) && (std::isnan(maxPeak_) || s.peak > maxPeak_)) {
        maxPeak_ = s.peak;
        maxPeakWeighting_ = peakWeightingOf(w);
    }
}

double ExposureTally::leqDb(uint8_t w) const {
    if (w >= kWeightings || seconds_[w] == 0 || !(energy_[w] > 0.0)) return kNaN;
    return 10.0 * std::log10(energy_[w] / double(seconds_[w]));
}

ExposureSummary ExposureTally::summary(std::optional<double> shiftSeconds) const {
    ExposureSummary s;
    s.missedSeconds = missed_;
    for (uint8_t w = 0; w < kWeightings; ++w) {
        s.secondsOf[w] = seconds_[w];
        s.measuredSeconds += seconds_[w];
        s.leqDb[w] = leqDb(w);
    }
    s.overloadSeconds = overloads_;
    s.maxPeakDb = maxPeak_;
    s.maxPeakWeighting = maxPeakWeighting_;
    if (shiftSeconds && *shiftSeconds > 0.0) s.shiftSeconds = shiftSeconds;
    if (!s.hasA()) return s;
    const double laeq = s.leqDb[kWeightingA];
    s.lex8hDb = lex8hDb(laeq, s.shiftSeconds ? *s.shiftSeconds : double(seconds_[kWeightingA]));
    s.dailyDosePercent = dailyDosePercent(s.lex8hDb);
    s.oshaDosePercent = osha_.percent();
    s.exposurePa2h = kReferencePressure2Pa2 * energy_[kWeightingA] / kSecondsPerHour;
    return s;
}

ExposureSummary summarizeSeconds(const std::vector<SecondRecord> &seconds, std::optional<double> shiftSeconds) {
    ExposureTally t;
    for (const SecondRecord &s : seconds) t.add(s);
    return t.summary(shiftSeconds);
}

}  // namespace vt
