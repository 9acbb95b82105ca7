// Check, drift and time rules of the records, as tables.
#include <gtest/gtest.h>

#include <cstdlib>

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

TEST(CheckRules, DriftIsMoreThanHalfADecibelBetweenTwoChecksEitherWay) {
    const struct {
        double previous, now;
        bool drift;
    } cases[] = {
        {0.0, 0.49, false}, {0.0, -0.49, false}, {0.0, 0.51, true},  {0.0, -0.51, true}, {0.3, -0.19, false},
        {0.3, -0.21, true}, {-0.2, 0.29, false}, {-0.2, 0.31, true}, {1.3, 0.0, true},   {0.0, 0.5, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.previous << " then " << c.now);
        EXPECT_EQ(driftBetween(c.previous, c.now), c.drift);
    }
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
        event("A", K::Calibration, 1.3),     // a calibration is not a check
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
