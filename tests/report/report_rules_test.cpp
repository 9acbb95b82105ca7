// The report's figures, the texts of the ISO 9612 verdict on the checks
// around a measurement and of the directive's values, and the table of texts.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "report/report_rules.h"
#include "report/report_texts.h"

namespace vt::report {
namespace {

constexpr Language kPl = Language::Polish, kEn = Language::English;

TEST(ReportNumbers, PolishUsesTheCommaAndEveryFigureIsRoundedByItsKind) {
    using figures::Figure;
    struct Case {
        Figure figure;
        double v;
        bool sign;
        const char *pl, *en;
    } cases[] = {
        {Figure::ExposureLevel, 88.449, false, "88,4", "88.4"},    // levels to 0.1 dB as reported
        {Figure::ExposureLevel, 88.45001, false, "88,5", "88.5"},  // rounded, never cut
        {Figure::DosePercent, 0.2899999, false, "0,29", "0.29"},
        {Figure::CheckLevel, -0.404, true, "-0,40", "-0.40"},
        {Figure::CheckLevel, -0.001, true, "+0,00", "+0.00"},  // no negative zero
        {Figure::Gain, 1.0, false, "1,000000", "1.000000"},
        {Figure::ExposureLevel, std::nan(""), false, "—", "—"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(figureText(c.figure, c.v, kPl, c.sign), c.pl);
        EXPECT_EQ(figureText(c.figure, c.v, kEn, c.sign), c.en);
    }
    EXPECT_EQ(levelNumber(94.009, kPl), "94,0");
    EXPECT_EQ(levelNumber(std::nan(""), kPl), "—");
}

// The verdict's text names the rule that failed.
TEST(CheckVerdictTexts, ValidDiscardedOrUnconfirmedAndWhy) {
    using records::judgeChecks;
    struct Case {
        std::optional<double> before, after;
        bool adjustedAfter;
        const char *en;
    } cases[] = {
        {0.0, 0.4, false, "ISO 9612: results valid (both checks within ±0.5 dB of Lref, 0.5 dB or less apart)"},
        {0.6, 0.6, false,
         "ISO 9612: results to be discarded: the check before is more than 0.5 dB from Lref; the check after is "
         "more than 0.5 dB from Lref"},
        {-0.25, 0.26, false, "ISO 9612: results to be discarded: the checks are 0.51 dB apart, more than 0.5 dB"},
        {0.7, std::nullopt, false, "ISO 9612: results to be discarded: the check before is more than 0.5 dB from Lref"},
        {std::nullopt, std::nullopt, false, "no calibration checks: results unconfirmed"},
        {0.1, std::nullopt, false, "no check after the measurement: results unconfirmed"},
        {0.1, std::nullopt, true,
         "no check after the measurement (the instrument was calibrated after it): results unconfirmed"},
        {std::nullopt, 0.1, false, "no check before the measurement: results unconfirmed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.en);
        EXPECT_EQ(checkVerdictText(judgeChecks(c.before, c.after), c.adjustedAfter, kEn), c.en);
    }
    EXPECT_EQ(checkVerdictText(judgeChecks(-0.25, 0.26), false, kPl),
              "ISO 9612: wyniki do odrzucenia: sprawdzenia różnią się o 0,51 dB, więcej niż 0,5 dB");
}

TEST(DirectiveTexts, ActionValuesReachedOrExceededAndTheLimitNeverJudged) {
    struct Case {
        double lex;
        const char *en;
        bool above;
    } cases[] = {
        {79.94, "below 80 dB(A): below the lower action value", false},
        {79.99, "80 dB(A): lower action value reached", false},  // stated as 80.0
        {82.0, "> 80 dB(A): lower action value exceeded", false},
        {85.0, "85 dB(A): upper action value reached", false},
        {90.0, "> 85 dB(A): upper action value exceeded", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lex);
        const DirectiveJudgement j = judgeDailyExposure(c.lex);
        EXPECT_EQ(dailyExposureText(j, kEn), c.en);
        const std::string limit = limitText(j, 87.0, false, kEn);
        EXPECT_NE(limit.find("art. 3(2)"), std::string::npos) << limit;
        EXPECT_EQ(limit.rfind("Above 87 dB(A) without hearing protectors", 0) == 0, c.above) << limit;
    }
    EXPECT_EQ(dailyExposureText(judgeDailyExposure(90.0), kPl), "> 85 dB(A): górny próg działania przekroczony");
    EXPECT_EQ(peakText(judgePeak(136.0), kEn), "> 135 dB(C): lower action value exceeded");
    EXPECT_EQ(peakText(judgePeak(137.0), kPl), "137 dB(C): górny próg działania osiągnięty");
    EXPECT_NE(limitText(judgePeak(141.0), 140.0, true, kEn).find("Above 140 dB(C)"), std::string::npos);
}

TEST(ReportTexts, EveryTextInBothLanguagesAndValuesFilledInOrder) {
    for (int i = 0; i < int(Text::Count); ++i) {
        EXPECT_STRNE(text(Text(i), kPl), "") << i;
        EXPECT_STRNE(text(Text(i), kEn), "") << i;
        // A Polish text and its English one take the same values.
        for (const char *mark : {"%1", "%2", "%3", "%4", "%5"})
            EXPECT_EQ(std::string(text(Text(i), kPl)).find(mark) == std::string::npos,
                      std::string(text(Text(i), kEn)).find(mark) == std::string::npos)
                << i << " " << mark;
    }
    EXPECT_EQ(fill(Text::Page, kPl, {"1", "2"}), "strona 1 z 2");
    EXPECT_EQ(fill(Text::SecondsAboveValue, kEn, {"10", "5"}), "10 / 5 / %3 s");  // a missing value stays marked
    // The directive's values of the texts are the rule's.
    EXPECT_EQ(kDailyExposureValues.lower, 80.0);
    EXPECT_EQ(kPeakValues.limit, 140.0);
    EXPECT_EQ(languageNamed("pl"), kPl);
    EXPECT_EQ(languageNamed("en"), kEn);
    EXPECT_EQ(languageNamed("de"), std::nullopt);
}

TEST(ReportTexts, CountsTakeTheFormOfTheirNoun) {
    struct Case {
        Text id;
        Language language;
        uint64_t count;
        const char *second, *result;
    } cases[] = {
        {Text::MoreDuring, kPl, 1, "", "… i 1 dalsze zdarzenie"},
        {Text::MoreDuring, kPl, 3, "", "… i 3 dalsze zdarzenia"},
        {Text::MoreDuring, kPl, 12, "", "… i 12 dalszych zdarzeń"},
        {Text::MoreDuring, kEn, 1, "", "… and 1 more event"},
        {Text::MoreDuring, kEn, 2, "", "… and 2 more events"},
        {Text::Pauses, kPl, 2, "0:10:00", "Zapis wstrzymano 2 razy, łącznie na 0:10:00: ten czas nie jest wliczony."},
        {Text::Pauses, kEn, 1, "0:10:00", "The log was paused 1 time, 0:10:00 in all: that time is not counted."},
        {Text::MoreSegments, kPl, 1, "", "… i 1 dalszy odcinek"},
        {Text::MoreSegments, kPl, 4, "", "… i 4 dalsze odcinki"},
        {Text::MoreSegments, kPl, 25, "", "… i 25 dalszych odcinków"},
        {Text::MoreSegments, kEn, 25, "", "… and 25 more segments"},
    };
    for (const Case &c : cases) EXPECT_EQ(fillCount(c.id, c.language, c.count, c.second), c.result) << c.count;
}

}  // namespace
}  // namespace vt::report
