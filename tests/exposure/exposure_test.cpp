// Exposure figures against textbook values of occupational noise work.
#include <gtest/gtest.h>

#include <cmath>

#include "exposure/exposure.h"
#include <optional>
#include <vector>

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
        {"max peak with its weighting", s.maxPeakDb, 125.5},
        {"measured seconds", double(s.measuredSeconds), 900.0},
        {"missed seconds", double(s.missedSeconds), 30.0},
        {"A seconds", double(s.secondsOf[kWeightingA]), 600.0},
        {"C seconds", double(s.secondsOf[kWeightingC]), 300.0},
    };
    for (const Figure &f : figures) EXPECT_NEAR(f.value, f.expected, 1e-4 * std::max(1.0, f.expected)) << f.name;
    EXPECT_EQ(s.maxPeakWeighting, 'C');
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
        EXPECT_EQ(s.maxPeakWeighting, w == kWeightingZ ? 'Z' : 'C');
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
        {85.0, 3600, 0.0, 75.97},           // Te 0 counts as none
    };
    for (const Case &c : cases) {
        std::vector<SecondRecord> history;
        addSeconds(history, int(c.measuredS), kWeightingA, c.levelDb);
        const ExposureSummary s = summarizeSeconds(history, c.shiftS);
        EXPECT_NEAR(s.lex8hDb, c.lex, 0.01) << c.levelDb << " dB for " << c.measuredS << " s";
        EXPECT_EQ(s.shiftSeconds.has_value(), c.shiftS && *c.shiftS > 0);
    }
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
