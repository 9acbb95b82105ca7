// The report's numbers, the ISO 9612 verdict on the checks around a
// measurement, the peak classes and the table of texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "report/report_rules.h"
#include "report/report_texts.h"

namespace vt::report {
namespace {

constexpr Language kPl = Language::Polish, kEn = Language::English;

TEST(ReportNumbers, PolishUsesTheCommaAndNothingIsRoundedUp) {
    struct Case {
        double v;
        int decimals;
        const char *pl, *en;
    } cases[] = {
        {88.449, 2, "88,44", "88.44"},                               // truncated, as the window shows it
        {0.29, 2, "0,29", "0.29"},                                   // 0.2899999... is still 0.29
        {-0.404, 2, "-0,40", "-0.40"}, {-0.001, 2, "0,00", "0.00"},  // no negative zero
        {100.0, 0, "100", "100"},      {std::nan(""), 1, "—", "—"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(decimal(c.v, c.decimals, kPl), c.pl);
        EXPECT_EQ(decimal(c.v, c.decimals, kEn), c.en);
    }
    EXPECT_EQ(signedDecimal(0.12, 2, kPl), "+0,12");
    EXPECT_EQ(signedDecimal(-0.4, 2, kEn), "-0.40");
    EXPECT_EQ(levelNumber(94.009, kPl), "94,00");
    EXPECT_EQ(levelNumber(std::nan(""), kPl), "—");
    EXPECT_EQ(hoursMinutesSeconds(86400 + 3661), "25:01:01");
    EXPECT_EQ(hoursMinutesSeconds(59), "0:00:59");
}

// Deviations (measured − Lref) of the last check before and the first after.
TEST(Iso9612Verdict, ChecksMoreThanHalfADecibelApartPutTheResultsInDoubt) {
    struct Case {
        std::optional<double> before, after;
        Verdict verdict;
    } cases[] = {
        {0.0, 0.4, Verdict::Valid},
        {0.0, 0.6, Verdict::Doubtful},
        {0.3, -0.1, Verdict::Valid},                 // 0.4 apart the other way
        {0.3, -0.3, Verdict::Doubtful},              // 0.6 apart the other way
        {0.2, 0.69, Verdict::Valid},                 // 0.49
        {0.2, 0.71, Verdict::Doubtful},              // 0.51
        {94.1 - 94.0, 94.6 - 94.0, Verdict::Valid},  // exactly 0.5, despite binary fractions
        {-1.2, -1.2, Verdict::Valid},                // a steady offset is not drift
        {std::nullopt, std::nullopt, Verdict::NoChecks},
        {0.1, std::nullopt, Verdict::NoCheckAfter},
        {std::nullopt, 0.1, Verdict::NoCheckBefore},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.before.value_or(NAN) << " / " << c.after.value_or(NAN));
        EXPECT_EQ(iso9612Verdict(c.before, c.after), c.verdict);
    }
    EXPECT_STREQ(text(verdictText(Verdict::Valid), kPl), "różnica ≤ 0,5 dB: wyniki ważne");
    EXPECT_STREQ(text(verdictText(Verdict::Doubtful), kPl), "> 0,5 dB: wyniki wątpliwe");
    EXPECT_STREQ(text(verdictText(Verdict::NoChecks), kPl), "brak sprawdzeń kalibracji");
}

TEST(PeakClass, DirectivePeakValuesAreReachedAtTheirLevel) {
    struct Case {
        double db;
        Text t;
    } cases[] = {{134.99, Text::PeakBelowAction}, {135.0, Text::PeakLowerAction}, {136.9, Text::PeakLowerAction},
                 {137.0, Text::PeakUpperAction},  {140.0, Text::PeakLimit},       {150.0, Text::PeakLimit}};
    for (const Case &c : cases) EXPECT_EQ(peakClassText(c.db), c.t) << c.db;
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
        {Text::EventsDuring, kPl, 1, "", "W czasie pomiaru: 1 zdarzenie kalibracji"},
        {Text::EventsDuring, kPl, 3, "", "W czasie pomiaru: 3 zdarzenia kalibracji"},
        {Text::EventsDuring, kPl, 12, "", "W czasie pomiaru: 12 zdarzeń kalibracji"},
        {Text::EventsDuring, kEn, 1, "", "During the measurement: 1 calibration event"},
        {Text::EventsDuring, kEn, 2, "", "During the measurement: 2 calibration events"},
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
