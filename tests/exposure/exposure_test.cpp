// Exposure figures against textbook values of occupational noise work.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "exposure/exposure.h"

namespace vt {
namespace {

double energyOf(double levelDb, uint32_t seconds) { return std::pow(10.0, levelDb / 10.0) * seconds; }

struct DailyCase {
    double levelDb;
    uint32_t seconds;
};

TEST(Exposure, EqualEnergyExposuresGiveLex85AndFullDailyDose) {
    for (const DailyCase c : {DailyCase{85.0, 8 * 3600}, DailyCase{88.0, 4 * 3600}, DailyCase{94.0, 3600}}) {
        SCOPED_TRACE(c.levelDb);
        const double laeq = equivalentLevelDb(energyOf(c.levelDb, c.seconds), c.seconds, 0.0f);
        EXPECT_NEAR(laeq, c.levelDb, 1e-9);
        // The textbook's "3 dB per halving" is 10·log10(2) = 3.0103 dB: 85.0 to one decimal.
        const double lex = lex8hDb(laeq, c.seconds);
        EXPECT_NEAR(lex, 85.0, 0.05);
        EXPECT_NEAR(dailyDosePercent(lex), 100.0, 1.0);
        EXPECT_NEAR(secondsToFullDose(dailyDosePercent(lex), c.seconds), 0.0, 0.01 * c.seconds);
    }
}

TEST(Exposure, SoundExposureInPascalSquaredHoursUsesTheDevicesConstant) {
    // 85 dB(A) for 8 h is about 1.01 Pa²h.
    EXPECT_NEAR(soundExposurePa2h(energyOf(85.0, 8 * 3600), 0.0f), 1.01, 0.01);
    // The offset scales the energy: +10 dB is ten times the exposure.
    EXPECT_NEAR(soundExposurePa2h(energyOf(75.0, 8 * 3600), 10.0f), soundExposurePa2h(energyOf(85.0, 8 * 3600), 0.0f),
                1e-12);
    EXPECT_EQ(soundExposurePa2h(0.0, 0.0f), 0.0);
}

TEST(Exposure, LevelOffsetAndMissingValues) {
    EXPECT_NEAR(equivalentLevelDb(energyOf(80.0, 10), 10, 1.5f), 81.5, 1e-6);
    EXPECT_TRUE(std::isnan(equivalentLevelDb(0.0, 10, 0.0f)));
    EXPECT_TRUE(std::isnan(equivalentLevelDb(1.0, 0, 0.0f)));
    EXPECT_TRUE(std::isnan(lex8hDb(std::nan(""), 10)));
    EXPECT_EQ(dailyDosePercent(std::nan("")), 0.0);
}

TEST(Exposure, TimeLeftToFullDoseFollowsTheRateSoFar) {
    EXPECT_NEAR(secondsToFullDose(25.0, 3600), 3 * 3600.0, 1e-9);
    EXPECT_TRUE(std::isinf(secondsToFullDose(0.0, 3600)));
    EXPECT_EQ(secondsToFullDose(150.0, 3600), 0.0);
}

TEST(Exposure, OshaDoseUsesFiveDecibelExchangeAndEightyDecibelThreshold) {
    struct Case {
        double levelDb, hours, percent;
    } cases[] = {
        {95.0, 4.0, 100.0},  // textbook: 95 dB for 4 h
        {90.0, 8.0, 100.0}, {85.0, 8.0, 50.0},
        {80.0, 8.0, 25.0},  {79.9, 8.0, 0.0},  // below the threshold counts nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.levelDb);
        OshaDose dose;
        for (int s = 0; s < int(c.hours * 3600); ++s) dose.addSecond(c.levelDb);
        EXPECT_NEAR(dose.percent(), c.percent, 1e-6);
        OshaDose bulk;
        bulk.addSeconds(c.levelDb, c.hours * 3600);
        EXPECT_NEAR(bulk.percent(), c.percent, 1e-6);
    }
    OshaDose none;
    none.addSecond(std::nan(""));
    EXPECT_EQ(none.percent(), 0.0);
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// n seconds at a level, of one weighting; NaN levels make missed seconds.
void addSeconds(std::vector<SecondRecord> &out, int n, uint8_t weighting, double levelDb, bool measured = true,
                float peak = kNoLevelDb) {
    for (int i = 0; i < n; ++i) {
        SecondRecord r;
        r.measured = measured;
        r.weighting = weighting;
        if (measured) {
            r.leq = float(levelDb);
            r.peak = peak;
        }
        out.push_back(r);
    }
}

TEST(ExposureSummary, FiguresComeFromTheSecondsTheyAreDefinedFor) {
    // 600 s at 90 dB(A), a gap of 30 missed seconds, 300 s at 100 dB(C).
    std::vector<SecondRecord> history;
    addSeconds(history, 600, kWeightingA, 90.0, true, 110.0f);
    addSeconds(history, 30, kWeightingA, 0, false);
    addSeconds(history, 300, kWeightingC, 100.0, true, 125.5f);
    const ExposureSummary s = summarizeSeconds(history);

    struct Figure {
        const char *name;
        double value, expected;
    } figures[] = {
        {"LAeq of the A seconds only", s.leqDb[kWeightingA], 90.0},
        {"LCeq beside it", s.leqDb[kWeightingC], 100.0},
        {"LEX,8h over the 600 A seconds", s.lex8hDb, 90.0 + 10.0 * std::log10(600.0 / 28800.0)},
        {"daily dose", s.dailyDosePercent,
         100.0 * std::pow(10.0, (90.0 + 10.0 * std::log10(600.0 / 28800.0) - 85.0) / 10.0)},
        {"OSHA dose of the A seconds", s.oshaDosePercent, 100.0 * 600.0 / 28800.0},
        {"E of the A seconds, (20 µPa)²", s.exposurePa2h, 4e-10 * 1e9 * 600.0 / 3600.0},
        {"the highest C-weighted peak", s.peakCDb, 125.5},
        {"measured seconds", double(s.measuredSeconds), 900.0},
        {"missed seconds", double(s.missedSeconds), 30.0},
        {"A seconds", double(s.secondsOf[kWeightingA]), 600.0},
        {"C seconds", double(s.secondsOf[kWeightingC]), 300.0},
    };
    for (const Figure &f : figures) EXPECT_NEAR(f.value, f.expected, 1e-4 * std::max(1.0, f.expected)) << f.name;
    EXPECT_TRUE(std::isnan(s.peakZDb));
    EXPECT_EQ(s.notASeconds(), 300u);
    EXPECT_TRUE(std::isnan(s.leqDb[kWeightingZ]));
    EXPECT_FALSE(s.shiftSeconds);
}

TEST(ExposureSummary, OtherWeightingsAloneGiveNoAOnlyFigures) {
    for (uint8_t w : {kWeightingC, kWeightingZ}) {
        std::vector<SecondRecord> history;
        addSeconds(history, 100, w, 95.0, true, 120.0f);
        const ExposureSummary s = summarizeSeconds(history, 8 * 3600.0);
        EXPECT_NEAR(s.leqDb[w], 95.0, 1e-4);
        EXPECT_FALSE(s.hasA());
        for (double aOnly : {s.lex8hDb, s.dailyDosePercent, s.oshaDosePercent, s.exposurePa2h})
            EXPECT_TRUE(std::isnan(aOnly));
        EXPECT_NEAR(w == kWeightingZ ? s.peakZDb : s.peakCDb, 120.0, 1e-4);
        EXPECT_TRUE(std::isnan(w == kWeightingZ ? s.peakCDb : s.peakZDb));
    }
}

TEST(ExposureSummary, EffectiveDurationGivesLexOverTheShift) {
    struct Case {
        double levelDb, measuredS;
        std::optional<double> shiftS;
        double lex;
    } cases[] = {
        {85.0, 3600, 8 * 3600.0, 85.0},     // textbook: 85 dB(A) measured for 1 h, Te 8 h
        {85.0, 3600, std::nullopt, 75.97},  // without Te the measured hour alone
        {91.0, 1800, 2 * 3600.0, 84.98},    // 91 dB(A) for a 2 h task: 10·lg(2/8) = −6.02 dB
    };
    for (const Case &c : cases) {
        std::vector<SecondRecord> history;
        addSeconds(history, int(c.measuredS), kWeightingA, c.levelDb);
        const ExposureSummary s = summarizeSeconds(history, c.shiftS);
        EXPECT_NEAR(s.lex8hDb, c.lex, 0.01) << c.levelDb << " dB for " << c.measuredS << " s";
        EXPECT_EQ(s.shiftSeconds.has_value(), c.shiftS.has_value());
        EXPECT_EQ(s.shiftRefused, ShiftProblem::None);
    }
}

// Te is the working day the measurement is part of: shorter than the
// exposure measured it would lower LEX,8h below what the measured seconds
// alone give (8 h at 90 dB(A) with Te 1 h: 80.96 dB), longer than a day it is
// no day. Refused, LEX,8h and the daily dose are left undefined.
TEST(ExposureSummary, ATeShorterThanTheExposureMeasuredOrLongerThanADayIsRefused) {
    struct Case {
        const char *what;
        int measuredS;
        uint8_t weighting;
        double shiftS;
        ShiftProblem problem;
    } cases[] = {
        {"5 s over 10 measured", 10, kWeightingA, 5.0, ShiftProblem::ShorterThanMeasured},
        {"1 h over 8 h measured", 8 * 3600, kWeightingA, 3600.0, ShiftProblem::ShorterThanMeasured},
        {"the C-weighted exposure counts too", 10, kWeightingC, 5.0, ShiftProblem::ShorterThanMeasured},
        {"exactly the measured time", 10, kWeightingA, 10.0, ShiftProblem::None},
        {"24 h", 10, kWeightingA, 86400.0, ShiftProblem::None},
        {"a second over 24 h", 10, kWeightingA, 86401.0, ShiftProblem::LongerThanADay},
        {"1e300 s", 10, kWeightingA, 1e300, ShiftProblem::LongerThanADay},
        {"infinite", 10, kWeightingA, std::numeric_limits<double>::infinity(), ShiftProblem::LongerThanADay},
        {"not a number", 10, kWeightingA, std::nan(""), ShiftProblem::NotPositive},
        {"0", 10, kWeightingA, 0.0, ShiftProblem::NotPositive},
        {"negative", 10, kWeightingA, -8 * 3600.0, ShiftProblem::NotPositive},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SecondRecord> history;
        addSeconds(history, c.measuredS, c.weighting, 90.0);
        addSeconds(history, 1, kWeightingA, 90.0);
        const uint64_t measured = uint64_t(c.measuredS) + 1;
        EXPECT_EQ(shiftProblem(c.shiftS, measured - (c.problem == ShiftProblem::None ? 1 : 0)), c.problem);
        const ExposureSummary s = summarizeSeconds(history, c.shiftS);
        if (c.problem == ShiftProblem::None) continue;
        EXPECT_EQ(s.shiftRefused, c.problem);
        EXPECT_FALSE(s.shiftSeconds);
        EXPECT_TRUE(std::isnan(s.lex8hDb));
        EXPECT_TRUE(std::isnan(s.dailyDosePercent));
        EXPECT_FALSE(std::isnan(s.oshaDosePercent)) << "the measured seconds' own dose stands";
        EXPECT_FALSE(shiftProblemTextEn(c.problem, c.shiftS, measured).empty());
        EXPECT_FALSE(shiftProblemTextPl(c.problem, c.shiftS, measured).empty());
    }
    EXPECT_EQ(shiftProblemTextEn(ShiftProblem::ShorterThanMeasured, 3600, 8 * 3600),
              "Te 1:00:00 is shorter than the exposure measured, 8:00:00: Te is the working day the measurement is "
              "part of");
}

// Seconds of a calibration check or run are the calibrator's sound: kept,
// counted apart, never in an exposure figure.
TEST(ExposureSummary, CalibrationSecondsCountInNoFigure) {
    std::vector<SecondRecord> history;
    addSeconds(history, 60, kWeightingA, 94.0, true, 105.0f);  // a check at 94 dB
    for (SecondRecord &r : history) r.kind = SecondKind::Calibration;
    addSeconds(history, 600, kWeightingA, 80.0, true, 95.0f);
    addSeconds(history, 2, kWeightingA, 0, false);
    history.back().kind = SecondKind::Calibration;  // missed while a check ran: still the check's
    const ExposureSummary s = summarizeSeconds(history);
    EXPECT_EQ(s.calibrationSeconds, 61u);
    EXPECT_EQ(s.measuredSeconds, 600u);
    EXPECT_EQ(s.missedSeconds, 1u);
    EXPECT_NEAR(s.leqDb[kWeightingA], 80.0, 1e-4);
    EXPECT_NEAR(s.peakCDb, 95.0, 1e-4) << "the calibrator's peaks are not the worker's";
    EXPECT_NEAR(s.oshaDosePercent, 100.0 * 600.0 / (32 * 3600.0), 1e-6);
    EXPECT_FALSE(isExposureSecond(history[0]));
    EXPECT_TRUE(isAWeightedExposureSecond(history[60]));
}

// The device gives a C-weighted peak in A and C runs and a Z-weighted one in
// Z runs: each is kept apart, so that a higher Z peak never hides a C peak
// above an action value.
TEST(ExposureSummary, AZPeakAboveACPeakHidesNothing) {
    std::vector<SecondRecord> history;
    addSeconds(history, 10, kWeightingA, 85.0, true, 136.0f);
    addSeconds(history, 10, kWeightingZ, 90.0, true, 139.0f);
    const ExposureSummary s = summarizeSeconds(history);
    EXPECT_NEAR(s.peakCDb, 136.0, 1e-4);
    EXPECT_NEAR(s.peakZDb, 139.0, 1e-4);
    EXPECT_EQ(judgePeak(s.peakCDb).level, ActionLevel::LowerExceeded);
}

// Directive 2003/10/EC, art. 3(1): LEX,8h against 80 / 85 / 87 dB(A), judged
// on the figure as the report states it (0.1 dB).
TEST(DirectiveJudgement, LexAgainstTheActionValuesAsStated) {
    struct Case {
        double lex;
        ActionLevel level;
        bool aboveLimit;
    } cases[] = {
        {79.94, ActionLevel::BelowLower, false},
        {79.99, ActionLevel::LowerReached, false},  // stated as 80.0: never "below 80"
        {80.00, ActionLevel::LowerReached, false},
        {80.06, ActionLevel::LowerExceeded, false},
        {84.96, ActionLevel::UpperReached, false},
        {85.00, ActionLevel::UpperReached, false},
        {85.06, ActionLevel::UpperExceeded, false},
        {87.00, ActionLevel::UpperExceeded, false},  // at the limit, not above it
        {87.06, ActionLevel::UpperExceeded, true},
        {90.00, ActionLevel::UpperExceeded, true},
        {std::nan(""), ActionLevel::BelowLower, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lex);
        const DirectiveJudgement j = judgeDailyExposure(c.lex);
        EXPECT_EQ(j.level, c.level);
        EXPECT_EQ(j.aboveLimitUnprotected, c.aboveLimit);
    }
    // The peak values: 112, 140 and 200 Pa re 20 µPa (134.96, 136.90, 140.00
    // dB) are given as 135, 137 and 140 dB(C).
    for (const auto &[pa, db] : {std::pair{112.0, 135.0}, {140.0, 137.0}, {200.0, 140.0}})
        EXPECT_NEAR(20.0 * std::log10(pa / 20e-6), db, 0.1) << pa;
    EXPECT_EQ(judgePeak(134.94).level, ActionLevel::BelowLower);
    EXPECT_EQ(judgePeak(135.0).level, ActionLevel::LowerReached);
    EXPECT_EQ(judgePeak(137.0).level, ActionLevel::UpperReached);
    EXPECT_TRUE(judgePeak(140.06).aboveLimitUnprotected);
}

// Textbook cases recomputed by hand:
// - 8 h at 90 dB(A): LAeq,T = 90.0; LEX,8h = 90.0 + 10·lg(28800 s / 28800 s)
//   = 90.0 + 0 = 90.0 dB; the daily dose 100 % · 10^((90 − 85)/10) = 316.2 %;
//   OSHA: T(90) = 8 h, D = 100 · 8/8 = 100 %.
// - E of LEX,8h 85 dB: E = T0·p0²·10^(LEX/10) = 8 h · (20 µPa)² · 10^8.5
//   = 8 h · 4·10⁻¹⁰ Pa² · 316 227 766 = 8 · 0.126 491 Pa²h = 1.0119 Pa²h,
//   so 1.01 Pa²h (not 1.26).
TEST(ExposureSummary, TextbookCasesRecomputedByHand) {
    std::vector<SecondRecord> day;
    addSeconds(day, 8 * 3600, kWeightingA, 90.0);
    const ExposureSummary s = summarizeSeconds(day);
    EXPECT_NEAR(s.lex8hDb, 90.0, 1e-6);
    EXPECT_NEAR(s.dailyDosePercent, 316.23, 0.01);
    EXPECT_NEAR(s.oshaDosePercent, 100.0, 1e-6);
    EXPECT_EQ(judgeDailyExposure(s.lex8hDb).level, ActionLevel::UpperExceeded);
    // With Te 8 h given the same: the seconds cover the whole Te.
    EXPECT_NEAR(summarizeSeconds(day, 8 * 3600.0).lex8hDb, 90.0, 1e-6);

    std::vector<SecondRecord> at85;
    addSeconds(at85, 8 * 3600, kWeightingA, 85.0);
    EXPECT_NEAR(summarizeSeconds(at85).exposurePa2h, 1.0119, 1e-4);
}

TEST(ExposureSummary, QuietMeasuredSecondsCountTimeButNoEnergy) {
    std::vector<SecondRecord> history;
    addSeconds(history, 10, kWeightingA, 80.0);
    addSeconds(history, 10, kWeightingA, std::nan(""));  // measured, no level (the placeholder)
    const ExposureSummary s = summarizeSeconds(history);
    EXPECT_EQ(s.measuredSeconds, 20u);
    EXPECT_NEAR(s.leqDb[kWeightingA], 80.0 - 10.0 * std::log10(2.0), 1e-4);
}

}  // namespace
}  // namespace vt
