// The texts of the figures: one rounding rule (half away from zero, never a
// cut), one precision per kind of figure, the same digits in every medium at
// the same precision.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text/figures.h"

namespace vt::figures {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FigureTexts, EachKindRoundsToItsPlaceAndNeverCuts) {
    struct Case {
        Figure figure;
        double value;
        Style style;
        const char *text;
    } cases[] = {
        {Figure::ExposureLevel, 90.0, {}, "90.0"},
        {Figure::ExposureLevel, 85.96, {}, "86.0"},               // rounded up, where a cut gave 85.9
        {Figure::ExposureLevel, 79.99, {}, "80.0"},               // judged as shown: at the action value
        {Figure::ExposureLevel, 59.149, {.point = ','}, "59,1"},  // the report's Polish point
        {Figure::ExposureLevel, 85.956, {.medium = Medium::Data}, "85.96"},
        {Figure::SecondLevel, 93.996, {}, "94.00"},  // the live label cuts this to 93.99
        {Figure::SecondLevel, 84.124, {.medium = Medium::Data}, "84.12"},
        {Figure::CheckLevel, double(0.49999987f), {.sign = true}, "+0.50"},  // a deviation kept as a float
        {Figure::CheckLevel, 0.5049, {.sign = true}, "+0.50"},
        {Figure::CheckLevel, 0.5061, {.sign = true}, "+0.51"},
        {Figure::CheckLevel, -0.004, {.sign = true}, "+0.00"},  // a rounded zero has no minus
        {Figure::CheckLevel, -0.004, {}, "0.00"},
        {Figure::CheckLevel, -0.006, {}, "-0.01"},
        {Figure::CheckLevel, -0.404, {.point = ','}, "-0,40"},
        {Figure::DosePercent, 0.2849, {}, "0.28"},
        {Figure::DosePercent, 0.28501, {}, "0.29"},  // the window's 0.28 (a cut) and the report's 0.29 agree now
        {Figure::DosePercent, 0.2849, {.medium = Medium::Data}, "0.285"},
        {Figure::ExposurePa2h, 1.01193, {}, "1.012"},
        {Figure::Gain, 0.86, {}, "0.860000"},
        {Figure::LevelOffset, 1.25, {.sign = true}, "+1.25"},
        {Figure::ExposureLevel, kNaN, {.none = "—"}, "—"},
        {Figure::ExposureLevel, std::numeric_limits<double>::infinity(), {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.figure) << " " << c.value);
        EXPECT_EQ(text(c.figure, c.value, c.style), c.text);
    }
}

TEST(FigureTexts, TheUnitsAreWhatTheTextShowsAndWhatARuleJudges) {
    EXPECT_EQ(unitsOf(Figure::CheckLevel, double(0.49999987f)), 50);
    EXPECT_EQ(unitsOf(Figure::CheckLevel, -0.51), -51);
    EXPECT_EQ(unitsOf(Figure::ExposureLevel, 79.99), 800);
    EXPECT_DOUBLE_EQ(shownValue(Figure::ExposureLevel, 79.99), 80.0);
    EXPECT_FALSE(unitsOf(Figure::CheckLevel, kNaN));
    // Too large to count: no units, and a text all the same (no overflow).
    EXPECT_FALSE(unitsOf(Figure::ExposureLevel, 1e300));
    EXPECT_FALSE(text(Figure::ExposureLevel, 1e300).empty());
    EXPECT_EQ(decimalsOf(Figure::ExposureLevel), 1);
    EXPECT_EQ(decimalsOf(Figure::ExposureLevel, Medium::Data), 2);
}

TEST(FigureTexts, DurationsAsHoursMinutesSeconds) {
    EXPECT_EQ(duration(0), "0:00:00");
    EXPECT_EQ(duration(59), "0:00:59");
    EXPECT_EQ(duration(86400 + 3661), "25:01:01");
}

}  // namespace
}  // namespace vt::figures
