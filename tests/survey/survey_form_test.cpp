// The survey form's rules without Qt: typed durations and dates read as the
// survey file reads them, with the reason in Polish; the workers' list; the
// lines of the list of tasks and samples; the name a range of the history is
// saved as beside the survey.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "exposure/level_csv.h"
#include "survey/survey_file.h"
#include "survey/survey_form.h"

namespace vt::survey {
namespace {

// Each case gives the text typed, whether the field may be left blank, the seconds expected and
// the message expected, where an empty message means the field is accepted.
TEST(SurveyForm, DurationsAreTakenAsTheSurveyFileTakesThem) {
    // Worked cases: "8h" is 8·3600 = 28800 s; " 7h30m " is trimmed and read as 7·3600 + 30·60 =
    // 27000 s; a blank optional field succeeds with no value, while a blank required field fails;
    // "0" has no unit and is refused; "24h" (86400 s) is the largest accepted, so "24h1s" (86401
    // s) fails as more than a day.
    struct Case {
        const char *typed;
        bool optional;
        std::optional<uint64_t> seconds;
        const char *error;
    } cases[] = {
        {"8h", false, 28800, ""},
        {" 7h30m ", false, 27000, ""},
        {"15m", true, 900, ""},
        {"", true, std::nullopt, ""},
        {"  ", false, std::nullopt, "Te: podaj czas, np. 2h, 1h30m, 15m."},
        {"8x", false, std::nullopt, "Te: „8x” nie jest czasem (np. 8h, 7h30m, 15m)."},
        {"0", false, std::nullopt, "Te: „0” nie jest czasem (np. 8h, 7h30m, 15m)."},
        {"24h", false, 86400, ""},
        {"24h1s", false, std::nullopt, "Te: 24:00:01 to więcej niż doba."},
    };
    for (const Case &c : cases) {
        // Labels any failure inside the loop with the text typed, so a failing case can be told
        // apart.
        SCOPED_TRACE(c.typed);
        // Starts at 1 rather than empty, so the check below proves that a blank or refused field
        // resets the value to nothing instead of leaving the old one.
        std::optional<uint64_t> out = 1;
        std::string error;
        // `*c.error == 0` is true only for an empty expected message, so the call must return true
        // exactly for the cases that carry no message.
        EXPECT_EQ(durationFromField(c.typed, "Te", c.optional, out, error), *c.error == 0);
        EXPECT_EQ(out, c.seconds);
        EXPECT_EQ(error, c.error);
    }
}

TEST(SurveyForm, DatesAreYearMonthDayOrNothing) {
    std::string error;
    EXPECT_TRUE(dateFromField("2026-03-01", "Wzorcowanie", error));
    // A field holding only spaces counts as no date and is accepted.
    EXPECT_TRUE(dateFromField(" ", "Wzorcowanie", error));
    EXPECT_TRUE(isSurveyDate("2026-03-01"));
    // Refused forms: day first, month and day without leading zeros, a time after the date, and
    // month 13.
    for (const char *wrong : {"1.03.2026", "2026-3-1", "2026-03-01T10:00", "2026-13-01"}) {
        EXPECT_FALSE(dateFromField(wrong, "Wzorcowanie", error)) << wrong;
        EXPECT_EQ(error, std::string("Wzorcowanie: „") + wrong + "” nie jest datą RRRR-MM-DD.");
        // isSurveyDate must refuse each string the form refuses, so a date the form lets through
        // can always be loaded again.
        EXPECT_FALSE(isSurveyDate(wrong)) << "the file refuses what the form refuses";
    }
}

TEST(SurveyForm, ATaskNeedsANameAndItsDuration) {
    // Starts from other values and one sample, so the test can see which fields are replaced and
    // that the sample list survives.
    Task t{"stare", 3600, 60, {Sample{"s.csv", {}, {}, {}, {}}}};
    std::string error;
    ASSERT_TRUE(taskFromFields(" Cięcie ", "2h", "15m", t, error)) << error;
    EXPECT_EQ(t.name, "Cięcie");
    EXPECT_EQ(t.durationS, 7200u);
    EXPECT_EQ(t.durationUncertaintyS, 900u);
    EXPECT_EQ(t.samples.size(), 1u) << "a changed task keeps its samples";
    // A blank uncertainty is stored as 0 seconds, not kept from before.
    ASSERT_TRUE(taskFromFields("Cięcie", "2h", "", t, error));
    EXPECT_EQ(t.durationUncertaintyS, 0u);
    EXPECT_FALSE(taskFromFields("", "2h", "", t, error));
    EXPECT_EQ(error, "Podaj nazwę zadania.");
    // A refused uncertainty fails with a message that names the field; the name checked two lines
    // on shows that nothing was written to the task.
    EXPECT_FALSE(taskFromFields("Nowe", "2h", "kwadrans", t, error));
    EXPECT_EQ(error, "Niepewność czasu trwania u1b: „kwadrans” nie jest czasem (np. 8h, 7h30m, 15m).");
    EXPECT_EQ(t.name, "Cięcie") << "a task typed wrong changes nothing";
}

// Splitting trims each name and drops empty entries, such as those between and after the trailing
// commas; joining uses ", ", so the two functions round-trip.
TEST(SurveyForm, WorkersAreAListSeparatedByCommas) {
    EXPECT_EQ(workersFromField(" J. Kowalski,A. Wiśniewska , ,"),
              (std::vector<std::string>{"J. Kowalski", "A. Wiśniewska"}));
    // An empty field gives no workers rather than one empty name.
    EXPECT_TRUE(workersFromField("").empty());
    EXPECT_EQ(workersField({"J. Kowalski", "A. Wiśniewska"}), "J. Kowalski, A. Wiśniewska");
    EXPECT_EQ(workersFromField(workersField({"A", "B"})), (std::vector<std::string>{"A", "B"}));
}

// taskLine writes the name, Tm and u1b as H:MM:SS, e.g. 6·3600 s as 6:00:00 and 1800 s as 0:30:00,
// then the count of samples with the Polish noun form for that count.
TEST(SurveyForm, TheListSaysEachTaskWithItsCountOfSamples) {
    Task t{"Szlifowanie", 6 * 3600, 1800, {}};
    const char *lines[] = {"Szlifowanie: Tm 6:00:00, u1b 0:30:00, 0 próbek",
                           "Szlifowanie: Tm 6:00:00, u1b 0:30:00, 1 próbka",
                           "Szlifowanie: Tm 6:00:00, u1b 0:30:00, 2 próbki",
                           "Szlifowanie: Tm 6:00:00, u1b 0:30:00, 3 próbki",
                           "Szlifowanie: Tm 6:00:00, u1b 0:30:00, 4 próbki",
                           "Szlifowanie: Tm 6:00:00, u1b 0:30:00, 5 próbek"};
    // Checks the line before adding a sample, so counts 0 to 5 are each seen once.
    for (const char *line : lines) {
        EXPECT_EQ(taskLine(t), line);
        t.samples.push_back(sampleBetween("/p/s.csv", std::nullopt, std::nullopt));
    }
    // With no uncertainty the u1b part is left out; 12 checks that counts from 12 to 14 take the
    // same form as 5, not as 2 to 4.
    t.durationUncertaintyS = 0;
    t.samples.resize(12);
    EXPECT_EQ(taskLine(t), "Szlifowanie: Tm 6:00:00, 12 próbek");
    // The log path is written relative to the survey file's folder: /p/logs/s.csv beside
    // /p/hala3.json becomes logs/s.csv.
    EXPECT_EQ(sampleLine(sampleBetween("/p/logs/s.csv", std::nullopt, std::nullopt), "/p/hala3.json"), "logs/s.csv");
    // A 15-minute range, 900000 ms, from the logs' usual start.
    const std::string ranged = sampleLine(sampleBetween("/p/day.csv", 1'797'141'600'000, 1'797'142'500'000),
                                          "/p/x.json");
    // Only the file name and the leading date digits are compared, since the local date and hours
    // depend on the machine's time zone.
    EXPECT_EQ(ranged.rfind("day.csv, 2026-12-1", 0), 0u) << ranged;
    EXPECT_NE(ranged.find(" – "), std::string::npos) << ranged;
}

// The name is "probka_", the serial, then the local date and HHMMSS of the range start, in the
// survey's folder, with "_2" and so on added for a later free name.
TEST(SurveyForm, ARangeIsSavedBesideTheSurveyUnderAFreeName) {
    const int64_t start = 1'797'141'600'000;  // 2026-12-13T06:00:00Z
    const std::string first = rangeLogPath("/pomiary/hala3.json", "012345", start);
    // The expected stamp is cut from an ISO local time "YYYY-MM-DDTHH:MM:SS": the date, then
    // hours, minutes and seconds without colons.
    const std::string local = isoLocalTime(std::time_t(start / 1000));
    const std::string when = local.substr(0, 10) + "_" + local.substr(11, 2) + local.substr(14, 2) +
                             local.substr(17, 2);
    EXPECT_EQ(first, "/pomiary/probka_012345_" + when + ".csv");
    EXPECT_EQ(rangeLogPath("/pomiary/hala3.json", "012345", start, 2), "/pomiary/probka_012345_" + when + "_2.csv");
    // A serial that names another folder is no part of a path.
    EXPECT_EQ(rangeLogPath("/pomiary/hala3.json", "../../etc", start), "/pomiary/probka_______etc_" + when + ".csv");
    // An empty serial leaves out its part and separator, and a survey path without a folder gives
    // a bare file name.
    EXPECT_EQ(rangeLogPath("hala3.json", "", start), "probka_" + when + ".csv");
}

}  // namespace
}  // namespace vt::survey
