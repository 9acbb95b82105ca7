// Check, drift and time rules of the records, as tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "records/check_rules.h"
#include "records/history.h"
#include "tests/support/test_os.h"

namespace vt::records {
namespace {

TEST(CheckRules, ACheckFailsBeyondHalfADecibelEitherWay) {
    const struct {
        double level, lref;
        bool passed;
    } cases[] = {
        {94.49, 94.0, true}, {93.51, 94.0, true}, {94.51, 94.0, false},  {93.49, 94.0, false},   {94.50, 94.0, true},
        {93.50, 94.0, true}, {94.0, 94.0, true},  {114.49, 114.0, true}, {114.51, 114.0, false}, {113.49, 114.0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " against " << c.lref);
        EXPECT_EQ(checkPassed(c.level - c.lref), c.passed);
    }
}

// Deviations as the records keep them: levels measured in single precision,
// so that a shown 0.50 may be 0.49999987 or 0.50000012 behind the text. The
// rule judges the hundredths the text shows.
TEST(CheckRules, TheToleranceIsJudgedInShownHundredthsWhateverTheFloat) {
    const float lref = 94.0f;
    const struct {
        double deviation;
        const char *what;
        bool passed;
    } cases[] = {
        {0.49, "0.49", true},
        {-0.49, "-0.49", true},
        {double(0.49999987f), "0.50 below as a float", true},
        {double(0.50000012f), "0.50 above as a float", true},
        {-double(0.49999987f), "-0.50 as a float", true},
        {double(94.5f - lref), "94.5 - 94 in floats", true},
        {double(93.5f - lref), "93.5 - 94 in floats", true},
        {0.5, "0.50", true},
        {-0.5, "-0.50", true},
        {double(0.50999999f), "0.51 below as a float", false},
        {0.51, "0.51", false},
        {-0.51, "-0.51", false},
        {double(94.51f - lref), "94.51 - 94 in floats", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(checkPassed(c.deviation), c.passed);
    }
}

TEST(CheckRules, DriftIsMoreThanHalfADecibelBetweenTwoChecksEitherWay) {
    const struct {
        double previous, now;
        bool drift;
    } cases[] = {
        {0.0, 0.49, false},
        {0.0, -0.49, false},
        {0.0, 0.51, true},
        {0.0, -0.51, true},
        {0.3, -0.19, false},
        {0.3, -0.21, true},
        {-0.2, 0.29, false},
        {-0.2, 0.31, true},
        {1.3, 0.0, true},
        {0.0, 0.5, false},
        {double(0.10000001f), double(0.60000002f), false},  // 0.50 apart as shown
        {double(94.1f - 94.0f), double(94.6f - 94.0f), false},
        {double(-0.25f), double(0.26f), true},  // 0.51 apart
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.previous << " then " << c.now);
        EXPECT_EQ(driftBetween(c.previous, c.now), c.drift);
    }
    EXPECT_DOUBLE_EQ(driftDb(double(0.10000001f), double(0.60000002f)), 0.5);
}

TEST(CheckRules, ChecksTakeAnyCalibratorFromNinetyTo125Decibels) {
    for (double lref : {90.0, 94.0, 114.0, 125.0}) EXPECT_TRUE(checkLrefAllowed(lref)) << lref;
    for (double lref : {89.99, 125.01, 0.0, -94.0}) EXPECT_FALSE(checkLrefAllowed(lref)) << lref;
}

CalibrationEvent event(const std::string &serial, EventKind kind, std::optional<double> deviation) {
    CalibrationEvent e;
    e.serial = serial;
    e.kind = kind;
    e.deviationDb = deviation;
    return e;
}

TEST(CheckRules, DriftComparesEachCheckWithThePreviousCheckOfTheSameDevice) {
    using K = EventKind;
    const std::vector<CalibrationEvent> events = {
        event("A", K::Check, 1.3),           // first check of A: nothing to compare
        event("B", K::Check, 0.1),           // first of B
        event("A", K::Calibration, 1.3),     // a rejected run adjusts nothing: the chain goes on
        event("A", K::Check, 0.0),           // 1.3 dB below A's previous check
        event("B", K::Check, std::nullopt),  // no level: no drift, and not a reference
        event("B", K::Check, 0.2),           // against B's 0.1
    };
    const auto drifts = checkDrifts(events);
    ASSERT_EQ(drifts.size(), events.size());
    EXPECT_FALSE(drifts[0] || drifts[1] || drifts[2] || drifts[4]);
    ASSERT_TRUE(drifts[3] && drifts[5]);
    EXPECT_NEAR(*drifts[3], -1.3, 1e-12);
    EXPECT_NEAR(*drifts[5], 0.1, 1e-12);
}

TEST(CheckRules, AnAcceptedCalibrationEndsTheChainAndIsTheNewReference) {
    using K = EventKind;
    CalibrationEvent adjusted = event("A", K::Calibration, 1.3);
    adjusted.accepted = true;
    const std::vector<CalibrationEvent> events = {
        event("A", K::Check, 1.3),  // fails
        adjusted,                   // the gain set so that the calibrator reads Lref
        event("A", K::Check, 0.0),  // right after the calibration: never drift against the check before it
        event("A", K::Check, 0.2),  // against the 0.0 after the calibration
    };
    const auto drifts = checkDrifts(events);
    EXPECT_FALSE(drifts[0] || drifts[1] || drifts[2]);
    ASSERT_TRUE(drifts[3]);
    EXPECT_NEAR(*drifts[3], 0.2, 1e-12);
    // What a new check is compared with: the calibration, as a reference at Lref.
    const std::vector<CalibrationEvent> upToTheCalibration(events.begin(), events.begin() + 2);
    const auto reference = lastReference(upToTheCalibration, "A");
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->kind, K::Calibration);
    EXPECT_EQ(referenceDeviation(*reference), 0.0);
    EXPECT_FALSE(lastReference(upToTheCalibration, "B"));
}

// ---- the checks around a measurement ----

// 2026-12-14, the measurement from 09:00 to 17:00 local time (+01:00).
constexpr int64_t kDayStartUtcMs = 1'797'202'800'000;  // 2026-12-14T00:00:00+01:00
constexpr int64_t kHourMs = 3'600'000;
constexpr int32_t kOffset = 3600;
const MeasuredPeriod kPeriod{kDayStartUtcMs + 9 * kHourMs, kDayStartUtcMs + 17 * kHourMs, kOffset};

// An event of device A at `hour` of the measurement's day (local time).
CalibrationEvent at(double hour, EventKind kind, std::optional<double> deviation, bool accepted = true) {
    CalibrationEvent e = event("A", kind, deviation);
    e.at = {kDayStartUtcMs + int64_t(hour * double(kHourMs)), kOffset};
    e.accepted = kind == EventKind::Check ? deviation && checkPassed(*deviation) : accepted;
    return e;
}

TEST(CheckVerdicts, ValidOnlyWithPassingChecksBeforeAndAfterThatAgree) {
    using K = EventKind;
    enum Expect { Valid, Discard, Unconfirmed };
    // found: a check before, one after, the one before passed, the one after
    // passed, the two within 0.5 dB of each other (1 for yes).
    const struct {
        const char *what;
        std::vector<CalibrationEvent> events;
        Expect expect;
        const char *found;
    } cases[] = {
        {"both pass within 0.5", {at(8, K::Check, 0.1), at(18, K::Check, 0.5)}, Valid, "11111"},
        {"both pass, 0.50 apart as floats",
         {at(8, K::Check, double(-0.2f)), at(18, K::Check, double(0.3f))},
         Valid,
         "11111"},
        {"both fail by the same", {at(8, K::Check, 0.6), at(18, K::Check, 0.6)}, Discard, "11001"},
        {"before passes, after fails", {at(8, K::Check, 0.0), at(18, K::Check, -0.51)}, Discard, "11100"},
        {"0.51 apart", {at(8, K::Check, -0.25), at(18, K::Check, 0.26)}, Discard, "11110"},
        {"a calibration before the start with a failed check before it",
         {at(7, K::Check, 1.3), at(7.5, K::Calibration, 1.3), at(18, K::Check, 0.0)},
         Valid,
         "11111"},
        {"a rejected calibration adjusts nothing",
         {at(7, K::Check, 1.3), at(7.5, K::Calibration, 4.0, false), at(18, K::Check, 0.0)},
         Discard,
         "11010"},
        {"a calibration after the end",
         {at(8, K::Check, 0.0), at(17.5, K::Calibration, 0.3), at(18, K::Check, 0.0)},
         Unconfirmed,
         "10100"},
        {"no check before", {at(18, K::Check, 0.0)}, Unconfirmed, "01010"},
        {"a check older than the day", {at(-1, K::Check, 0.0), at(18, K::Check, 0.0)}, Unconfirmed, "01010"},
        {"no check after, the one before failed", {at(8, K::Check, 0.7)}, Discard, "10000"},
        {"none", {}, Unconfirmed, "00000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const CheckVerdict v = judgeChecks(periodChecks(c.events, "A", kPeriod));
        const bool found[] = {v.hasBefore, v.hasAfter, v.beforePassed, v.afterPassed, v.differenceWithin()};
        for (std::size_t i = 0; i < std::size(found); ++i) EXPECT_EQ(found[i], c.found[i] == '1') << i;
        EXPECT_EQ(v.valid(), c.expect == Valid);
        EXPECT_EQ(v.discard(), c.expect == Discard);
    }
}

TEST(CheckVerdicts, WhatLiesAroundAndWithinThePeriodIsSortedOut) {
    using K = EventKind;
    std::vector<CalibrationEvent> events = {
        at(-1, K::Check, 0.0),          // the day before
        at(8, K::Check, 0.1),           // the check before
        at(12, K::Check, 0.2),          // during
        at(13, K::Calibration, 0.9),    // during: listed, it changed the instrument
        at(17.5, K::Calibration, 0.3),  // after the end, before any check: no check after
        at(18, K::Check, 0.0),          // a check of the adjusted instrument
    };
    CalibrationEvent other = at(8.5, K::Check, 3.0);
    other.serial = "B";  // another dosimeter's
    events.insert(events.begin() + 2, other);
    const PeriodChecks c = periodChecks(events, "A", kPeriod);
    ASSERT_TRUE(c.before);
    EXPECT_EQ(c.before->deviationDb, 0.1);
    EXPECT_FALSE(c.earlier);
    EXPECT_EQ(c.during.size(), 2u);
    ASSERT_TRUE(c.adjustedAfter);
    EXPECT_FALSE(c.after);

    // The day is the local day of the start: a check at 00:30 local time is
    // on it, one at 23:30 the evening before is not, whatever UTC says.
    const struct {
        double hour;
        bool sameDay;
    } days[] = {{0.5, true}, {-0.5, false}, {8.99, true}};
    for (const auto &d : days) {
        const PeriodChecks x = periodChecks({at(d.hour, K::Check, 0.0)}, "A", kPeriod);
        EXPECT_EQ(bool(x.before), d.sameDay) << d.hour;
        EXPECT_EQ(bool(x.earlier), !d.sameDay) << d.hour;
    }
    // A check recorded within the period's first second was read before it.
    CalibrationEvent justBefore = at(9, K::Check, 0.0);
    justBefore.at.utcMs += 400;
    EXPECT_TRUE(periodChecks({justBefore}, "A", kPeriod).before);
    justBefore.at.utcMs += 1000;
    EXPECT_EQ(periodChecks({justBefore}, "A", kPeriod).during.size(), 1u);
}

TEST(CheckRules, CorrectionIsTheGainChangeInDecibels) {
    constexpr uint32_t one = 1u << 30;
    EXPECT_NEAR(*correctionDb(one, one / 2), -6.0206, 1e-4);
    EXPECT_NEAR(*correctionDb(one / 2, one), 6.0206, 1e-4);
    EXPECT_EQ(*correctionDb(one, one), 0.0);
    EXPECT_FALSE(correctionDb(0, one));
    EXPECT_FALSE(correctionDb(one, 0));
    EXPECT_DOUBLE_EQ(gainValue(one), 1.0);
}

TEST(HistoryTexts, NumbersThatRoundToZeroHaveNoMinusAndUnknownsTheirPlaceholder) {
    const struct {
        const char *format;
        std::optional<double> v;
        std::string text;
    } cases[] = {
        {"%+.2f", -0.004, "+0.00"}, {"%.2f", -0.004, "0.00"},  {"%+.2f dB", -0.006, "-0.01 dB"},
        {"%+.2f", 1.3, "+1.30"},    {"%.2f", -94.0, "-94.00"}, {"%.2f", std::nullopt, "-"},
    };
    for (const auto &c : cases) EXPECT_EQ(numberOr(c.format, c.v, "-"), c.text) << c.format;
}

TEST(RecordTimes, IsoTextAndParseAgree) {
    vt::test::SetEnv("TZ", "Europe/Warsaw");
    tzset();
    const struct {
        const char *text;
        std::optional<int64_t> utcMs;
    } cases[] = {
        {"2026-12-14T09:30:05+01:00", 1797237005000},
        {"2026-12-14T08:30:05Z", 1797237005000},
        {"2026-12-14T09:30:05", 1797237005000},  // local (winter: +01:00)
        {"2026-07-01", 1782856800000},           // local midnight in summer (+02:00)
        {"2026-12-14T09:30", 1797237000000},
        {"2026-13-01", std::nullopt},
        {"2026-12-14T25:00", std::nullopt},
        {"yesterday", std::nullopt},
        {"2026-12-14T09:30:05+0100", std::nullopt},
        {"2026-12-14 trailing", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseTime(c.text), c.utcMs);
    }
    EXPECT_EQ(isoText({1797237005000, 3600}), "2026-12-14T09:30:05+01:00");
    EXPECT_EQ(isoText({1797237005000, -5 * 3600 - 1800}), "2026-12-14T03:00:05-05:30");
    const Timestamp now = timestampNow();
    EXPECT_EQ(parseTime(isoText(now)), now.utcMs / 1000 * 1000);
    vt::test::UnsetEnv("TZ");
    tzset();
}

}  // namespace
}  // namespace vt::records
