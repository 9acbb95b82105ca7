// Noise exposure figures.
#include "exposure/exposure.h"

#include <cmath>
#include <limits>

#include "text/figures.h"
#include "text/patterns.h"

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

namespace {

DirectiveJudgement judge(double db, const DirectiveValues &v) {
    DirectiveJudgement j;
    j.shownDb = figures::shownValue(figures::Figure::ExposureLevel, db);
    const double x = j.shownDb;
    if (!(x >= v.lower))
        j.level = ActionLevel::BelowLower;
    else if (x == v.lower)
        j.level = ActionLevel::LowerReached;
    else if (x < v.upper)
        j.level = ActionLevel::LowerExceeded;
    else if (x == v.upper)
        j.level = ActionLevel::UpperReached;
    else
        j.level = ActionLevel::UpperExceeded;
    j.aboveLimitUnprotected = x > v.limit;
    return j;
}

}  // namespace

DirectiveJudgement judgeDailyExposure(double lex8hDb) { return judge(lex8hDb, kDailyExposureValues); }

DirectiveJudgement judgePeak(double lcPeakDb) { return judge(lcPeakDb, kPeakValues); }

ShiftProblem shiftRange(double shiftSeconds) {
    if (!(shiftSeconds > 0.0)) return ShiftProblem::NotPositive;  // NaN too
    if (!(shiftSeconds <= kLongestShiftSeconds)) return ShiftProblem::LongerThanADay;
    return ShiftProblem::None;
}

ShiftProblem shiftProblem(double shiftSeconds, uint64_t measuredExposureSeconds) {
    if (const ShiftProblem p = shiftRange(shiftSeconds); p != ShiftProblem::None) return p;
    return shiftSeconds < double(measuredExposureSeconds) ? ShiftProblem::ShorterThanMeasured : ShiftProblem::None;
}

namespace {
// Te as the tools take it: whole seconds as H:MM:SS, anything else as given.
std::string shiftText(double shiftSeconds) {
    return std::isfinite(shiftSeconds) && shiftSeconds >= 0 && shiftSeconds < 1e12
               ? figures::duration(uint64_t(std::llround(shiftSeconds)))
               : std::to_string(shiftSeconds) + " s";
}
}  // namespace

namespace {
// Per ShiftProblem: English, Polish; %1 is Te, %2 the exposure measured.
constexpr const char *kShiftTexts[][2] = {
    {"", ""},
    {"Te must be a time above 0", "Czas ekspozycji Te musi być dłuższy od zera."},
    {"Te %1 is longer than a day (24:00:00)", "Czas ekspozycji Te %1 jest dłuższy niż doba."},
    {"Te %1 is shorter than the exposure measured, %2: Te is the working day the measurement is part of",
     "Czas ekspozycji Te %1 jest krótszy niż zmierzona ekspozycja %2: Te to dzień pracy, którego częścią jest "
     "pomiar."},
};

std::string shiftProblemText(ShiftProblem problem, double te, uint64_t measured, int language) {
    return fillPattern(kShiftTexts[std::size_t(problem)][language], {shiftText(te), figures::duration(measured)});
}
}  // namespace

std::string shiftProblemTextEn(ShiftProblem problem, double te, uint64_t measured) {
    return shiftProblemText(problem, te, measured, 0);
}

std::string shiftProblemTextPl(ShiftProblem problem, double te, uint64_t measured) {
    return shiftProblemText(problem, te, measured, 1);
}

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
      peakCDb(kNaN),
      peakZDb(kNaN) {}

void ExposureTally::add(const SecondRecord &s) {
    if (s.kind != SecondKind::Exposure) {
        ++calibration_;
        return;
    }
    if (!isExposureSecond(s)) {
        ++missed_;
        return;
    }
    const uint8_t w = s.weighting < kWeightings ? s.weighting : kWeightingA;
    ++seconds_[w];
    if (!std::isnan(s.leq)) energy_[w] += std::pow(10.0, double(s.leq) / 10.0);
    if (isAWeightedExposureSecond(s)) osha_.addSecond(s.leq);
    if (s.overload) ++overloads_;
    float &peak = peak_[peakWeightingOf(w) == 'C' ? 0 : 1];
    if (!std::isnan(s.peak) && (std::isnan(peak) || s.peak > peak)) peak = s.peak;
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
    s.calibrationSeconds = calibration_;
    s.peakCDb = peak_[0];
    s.peakZDb = peak_[1];
    if (shiftSeconds) {
        s.shiftRefused = shiftProblem(*shiftSeconds, s.measuredSeconds);
        if (s.shiftRefused == ShiftProblem::None) s.shiftSeconds = shiftSeconds;
    }
    if (!s.hasA()) return s;
    s.oshaDosePercent = osha_.percent();
    s.exposurePa2h = kReferencePressure2Pa2 * energy_[kWeightingA] / kSecondsPerHour;
    if (s.shiftRefused != ShiftProblem::None) return s;
    const double laeq = s.leqDb[kWeightingA];
    s.lex8hDb = lex8hDb(laeq, s.shiftSeconds ? *s.shiftSeconds : double(seconds_[kWeightingA]));
    s.dailyDosePercent = dailyDosePercent(s.lex8hDb);
    return s;
}

ExposureSummary summarizeSeconds(const std::vector<SecondRecord> &seconds, std::optional<double> shiftSeconds) {
    ExposureTally t;
    for (const SecondRecord &s : seconds) t.add(s);
    return t.summary(shiftSeconds);
}

}  // namespace vt
