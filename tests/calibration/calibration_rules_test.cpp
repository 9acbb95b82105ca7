// Live view texts and calibration numbers, as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "calibration/calibration_rules.h"
#include "exposure/exposure.h"
#include "calibration/live_ops.h"

namespace vt {
namespace {

// The energy sum whose exposure is `pa2h` at offset 0.
double energyForExposure(double pa2h) { return pa2h * 1e8 * 24.922873 * 3600.0; }

TEST(CalibrationRules, DoseTextIsTruncatedToThousandthsWithoutPlaceholder) {
    struct Case {
        double energy;
        float offset;
        const char *text;
    };
    const Case cases[] = {
        {0.0, 0.0f, "  0.000"},                           // zero sum: zero, two leading spaces
        {0.0, 7.5f, "  0.000"},                           // the offset scales nothing
        {energyForExposure(1.2345678), 0.0f, "  1.234"},  // cut, not rounded
        {energyForExposure(0.0019999), 0.0f, "  0.001"},
        {energyForExposure(123.4567), 0.0f, "123.456"},
        {energyForExposure(0.5) / 10.0, 10.0f, "  0.500"},  // +10 dB offset is ten times the energy
        // 85 dB(A) for 8 h: the textbook says about 1.01 Pa²h.
        {std::pow(10.0, 8.5) * 8 * 3600, 0.0f, "  1.015"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(doseText(c.energy, c.offset), c.text);
    }
    // The text is the exposure rule's figure, not a second copy of it.
    const double e = soundExposurePa2h(std::pow(10.0, 9.4) * 600, 1.25f);
    const unsigned whole = unsigned(e), thousandths = unsigned((e - whole) * 1000);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%3u.%03u", whole, thousandths);
    EXPECT_EQ(doseText(std::pow(10.0, 9.4) * 600, 1.25f), expected);
    EXPECT_EQ(doseText(-1.0, 0.0f), "___.___");
}

TEST(CalibrationRules, WindowThreeLeqAndAuxTotalTexts) {
    EXPECT_EQ(windowThreeLeqText(0.0f, 10, 0.0f), "___.__");
    EXPECT_EQ(windowThreeLeqText(1e9f, 0, 0.0f), "___.__");
    EXPECT_EQ(windowThreeLeqText(10.0f * 1e9f, 10, 0.0f), " 90.00");  // mean square 1e9
    EXPECT_EQ(windowThreeLeqText(10.0f * 1e9f, 10, 0.5f), " 90.50");  // offset added
    EXPECT_EQ(auxTotalText(0, 0), "___.___");
    EXPECT_EQ(auxTotalText(0, 5), "  0.00");  // no zero placeholder
    EXPECT_EQ(auxTotalText(943, 10), " 94.30");
    EXPECT_EQ(auxTotalText(200, 3), " 66.66");  // truncated
}

TEST(CalibrationRules, AcceptanceAtTarget94IsStrictlyWithinTwoAndAHalfDecibels) {
    struct Case {
        double measured;
        bool accepted;
    };
    const Case cases[] = {
        {94.0 - 2.49, true}, {94.0 + 2.49, true}, {94.0 - 2.5, false}, {94.0 + 2.5, false}, {94.0, true}, {60.0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.measured);
        EXPECT_EQ(calibrationAccepted(calibrationRatio(c.measured, 94.0)), c.accepted);
    }
    // The bounds themselves are outside.
    EXPECT_FALSE(calibrationAccepted(kCalibrationRatioLow));
    EXPECT_FALSE(calibrationAccepted(kCalibrationRatioHigh));
    EXPECT_TRUE(calibrationAccepted(std::nextafter(kCalibrationRatioLow, 1.0)));
    EXPECT_TRUE(calibrationAccepted(std::nextafter(kCalibrationRatioHigh, 1.0)));
}

TEST(CalibrationRules, AmplitudesAreTruncatedBeforeTheRatio) {
    struct Case {
        double db;
        uint32_t amplitude;
    };
    const Case cases[] = {
        {0.0, 1}, {6.0, 1}, {20.0, 10}, {94.0, 50118}, {91.5, 37583}, {96.5, 66834}, {130.0, 3162277},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.db);
        EXPECT_EQ(calibrationAmplitude(c.db), c.amplitude);
    }
    // 91.5 dB: 50118 / 37583 is above 1.3335, the exact amplitudes' 1.33352 too,
    // but 3 dB against 4 dB only compares 1 with 1.
    EXPECT_DOUBLE_EQ(calibrationRatio(91.5, 94.0), 50118.0 / 37583.0);
    EXPECT_DOUBLE_EQ(calibrationRatio(4.0, 3.0), 1.0);
    EXPECT_EQ(calibrationAmplitude(1000.0), 4294967295u);  // clamped, no overflow
}

TEST(CalibrationRules, GainIsTheRatioInTwoThirtyFixedPoint) {
    EXPECT_EQ(calibrationGainFixed(1.0), 1073741824u);
    EXPECT_EQ(calibrationGainFixed(calibrationRatio(94.0, 94.0)), 0x40000000u);
    EXPECT_EQ(calibrationGainFixed(0.5), 0x20000000u);
    EXPECT_EQ(calibrationGainFixed(1.0 + 1.5 / 1073741824.0), 1073741825u);  // truncated
    EXPECT_EQ(calibrationGainFixed(1.3334), uint32_t(1.3334 * 1073741824.0));
}

TEST(CalibrationRules, NineCaptionsAndThePeakName) {
    const char *weighting = "ACZ";
    const char *timeConstant = "FSI";
    for (int w = 0; w < 3; ++w)
        for (int t = 0; t < 3; ++t) {
            const std::string wt{weighting[w], timeConstant[t]};
            SCOPED_TRACE(wt);
            const LiveCaptions two = liveCaptions(LiveWindow2, w, t);
            EXPECT_EQ(two.level, wt + "eq1");
            EXPECT_EQ(two.second, wt + "mn");
            EXPECT_EQ(two.maximum, wt + "mx");
            EXPECT_EQ(two.peak, w == 2 ? "ZPk" : "CPk");
            EXPECT_EQ(two.rowFive, "O");
            EXPECT_EQ(two.rowFiveSub, "vr");
            const LiveCaptions three = liveCaptions(LiveWindow3, w, t);
            EXPECT_EQ(three.level, wt + "eq");
            EXPECT_EQ(three.rowFive, "E");
            EXPECT_EQ(three.rowFiveSub, "");
            EXPECT_EQ(three.unit, "Pa\xC2\xB2h");
        }
    // Window 1, and -1 before the first entry, are the calibration view whatever the selectors say.
    for (int window : {-1, 0}) {
        const LiveCaptions one = liveCaptions(window, 2, 2);
        EXPECT_EQ(one.level, "AFeq1");
        EXPECT_EQ(one.second, "Ref");
        EXPECT_FALSE(one.maximum || one.peak || one.rowFive || one.rowFiveSub || one.unit);
    }
    // No selection counts as the first item.
    EXPECT_EQ(liveCaptions(LiveWindow2, -1, -1).level, "AFeq1");
}

void putF32(DeviceStatus &s, std::size_t at, float v) { std::memcpy(&s.bytes[at], &v, 4); }
void putU32(DeviceStatus &s, std::size_t at, uint32_t v) { std::memcpy(&s.bytes[at], &v, 4); }

TEST(CalibrationRules, LiveValuesPerWindow) {
    DeviceStatus s;
    putF32(s, DeviceStatus::kLeq1s, 1e9f);     // 90 dB
    putF32(s, DeviceStatus::kSplmn1s, 1e8f);   // 80
    putF32(s, DeviceStatus::kSplmx1s, 1e10f);  // 100
    putU32(s, DeviceStatus::kPeak1s, 100000);  // 100
    s.bytes[DeviceStatus::kOvr1s] = 0;
    s.bytes[DeviceStatus::kOvrTotal] = 3;
    putU32(s, DeviceStatus::kSeconds, 4);
    putF32(s, DeviceStatus::kEnergyTotal, 4e7f);   // 70 dB over 4 s
    putF32(s, DeviceStatus::kSplmnTotal, 1e6f);    // 60
    putF32(s, DeviceStatus::kSplmxTotal, 1e11f);   // 110
    putU32(s, DeviceStatus::kPeakTotal, 1000000);  // 120

    const LiveValues one = liveValues(s, -1, 0.0f);
    EXPECT_EQ(one.level, " 90.00");
    EXPECT_TRUE(one.levelIsValue);
    EXPECT_FALSE(one.minimum || one.exposure || one.overloadSecond);

    const LiveValues two = liveValues(s, LiveWindow2, 1.0f);
    EXPECT_EQ(two.level, " 91.00");
    EXPECT_EQ(two.minimum, " 81.00");
    EXPECT_EQ(two.maximum, "101.00");
    EXPECT_EQ(two.peak, "101.00");
    EXPECT_EQ(two.overloadSecond, false);
    EXPECT_EQ(two.overloadTotal, true);
    EXPECT_FALSE(two.exposure);

    const LiveValues three = liveValues(s, LiveWindow3, 0.0f);
    EXPECT_EQ(three.level, " 70.00");
    EXPECT_EQ(three.minimum, " 60.00");
    EXPECT_EQ(three.maximum, "110.00");
    EXPECT_EQ(three.peak, "120.00");
    EXPECT_EQ(three.exposure, doseText(4e7, 0.0f));
    EXPECT_FALSE(three.overloadSecond);

    // A record of zeros (right after the start) shows placeholders and a zero dose.
    const LiveValues empty = liveValues(DeviceStatus{}, LiveWindow3, 0.0f);
    EXPECT_EQ(empty.level, "___.__");
    EXPECT_EQ(empty.minimum, "___.__");
    EXPECT_EQ(empty.exposure, "  0.000");
    EXPECT_FALSE(liveValues(DeviceStatus{}, LiveWindow1, 0.0f).levelIsValue);
}

TEST(CalibrationRules, LevelIsReadyFromTheFifthSecondWithALevel) {
    struct Case {
        uint32_t seconds;
        float leq;
        bool ready;
    };
    for (const Case c : {Case{4, 1e9f, false}, Case{5, 0.0f, false}, Case{5, 1e9f, true}, Case{60, 1.0f, true}}) {
        DeviceStatus s;
        putU32(s, DeviceStatus::kSeconds, c.seconds);
        putF32(s, DeviceStatus::kLeq1s, c.leq);
        EXPECT_EQ(calibrationLevelReady(s), c.ready) << c.seconds << " " << c.leq;
    }
}

TEST(LiveOps, ScratchCopiesTheRecordWholeAndChangesOnlyModeClockAndGain) {
    DeviceSettings record;
    for (std::size_t i = 0; i < record.bytes.size(); ++i) record.bytes[i] = uint8_t(i * 7 + 3);
    const ClockValue clock{2026, 12, 14, 9, 5, 30};

    const DeviceSettings live = liveModeSettings(record, 1, 2, clock);
    DeviceSettings expected = record;
    expected.set(SettingsField::Weighting, 1);
    expected.set(SettingsField::TimeConstant, 2);
    setClockFields(expected, clock);
    EXPECT_EQ(live, expected);
    EXPECT_EQ(live.get(SettingsField::ClockYear), 2026u);
    EXPECT_EQ(live.get(SettingsField::CalibrationGain), record.get(SettingsField::CalibrationGain));

    const DeviceSettings start = calibrationStartSettings(record, clock);
    expected = liveModeSettings(record, 0, 0, clock);
    expected.set(SettingsField::CalibrationGain, 0x40000000u);
    EXPECT_EQ(start, expected);
}

}  // namespace
}  // namespace vt
