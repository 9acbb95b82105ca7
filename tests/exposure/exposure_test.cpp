// Exposure figures against textbook values of occupational noise work.
#include <gtest/gtest.h>

#include <cmath>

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
        {90.0, 8.0, 100.0},
        {85.0, 8.0, 50.0},
        {80.0, 8.0, 25.0},
        {79.9, 8.0, 0.0},  // below the threshold counts nothing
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
