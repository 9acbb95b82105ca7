// The survey file: what a hand-written survey says is read, what the
// programs write reads back the same with its logs relative to the survey,
// and every kind of bad file is refused with the path of its field.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "records/records.h"
#include "survey/survey_file.h"

namespace vt::survey {
namespace {

// The reader resolves relative log paths against this directory, and the writer makes paths
// relative to it.
constexpr const char *kSurveyPath = "/pomiary/hala3/survey.json";

// The survey of the issue's example, as a technician writes it.
constexpr const char *kHandWritten = R"({"vtconf_survey": 1, "strategy": "task", "te": "8h",
 "company": "Odlewnia Sp. z o.o.", "workplace": "Hala 3", "workers": ["J. Kowalski"], "job": "szlifierz",
 "measured_by": "A. Nowak",
 "tasks": [{"name": "Cięcie", "duration": "2h", "duration_u": "15m",
            "samples": [{"log": "s1.csv"},
                        {"log": "logs/day.csv", "from": "2026-12-13T07:00:00+01:00", "to": "2026-12-13T07:15:00+01:00"}]}]})";

// Reads the text as if it came from kSurveyPath. When a message is asked for, it gets the error on
// failure and an empty string on success. Every call also checks that readSurvey's result agrees
// with its message: true with no message, false with one.
Survey read(const std::string &text, std::string *error = nullptr) {
    Survey s;
    std::string e;
    const bool ok = readSurvey(text, kSurveyPath, s, e);
    if (error) *error = ok ? "" : e;
    EXPECT_EQ(ok, e.empty()) << e;
    return s;
}

TEST(SurveyFile, ReadsAHandWrittenSurvey) {
    const Survey s = read(kHandWritten);
    EXPECT_EQ(s.strategy, Strategy::Task);
    // te "8h" reads as 28800 seconds, and the task's "2h" and "15m" below read as 7200 and 900.
    EXPECT_EQ(s.teS, 8u * 3600);
    EXPECT_EQ(s.company, "Odlewnia Sp. z o.o.");
    EXPECT_EQ(s.workers, std::vector<std::string>{"J. Kowalski"});
    EXPECT_EQ(s.measuredBy, "A. Nowak");
    EXPECT_EQ(s.instrument.instrumentClass, InstrumentClass::PersonalExposureMeter) << "a dosimeter unless named";
    ASSERT_EQ(s.tasks.size(), 1u);
    const Task &t = s.tasks[0];
    EXPECT_EQ(t.name, "Cięcie");
    EXPECT_EQ(t.durationS, 7200u);
    EXPECT_EQ(t.durationUncertaintyS, 900u);
    ASSERT_EQ(t.samples.size(), 2u);
    // The logs are found beside the survey, wherever it is.
    EXPECT_EQ(t.samples[0].log, "/pomiary/hala3/s1.csv");
    // A sample with no range has neither the text form nor the millisecond form of its times.
    EXPECT_FALSE(t.samples[0].from || t.samples[0].fromMs);
    EXPECT_EQ(t.samples[1].log, "/pomiary/hala3/logs/day.csv");
    EXPECT_EQ(t.samples[1].fromMs, 1'797'141'600'000);  // 06:00:00Z
    // 07:00 to 07:15 with the same offset is 15·60·1000 = 900000 ms.
    EXPECT_EQ(*t.samples[1].toMs - *t.samples[1].fromMs, 15 * 60 * 1000);
    // The text is kept as written, offset included, beside its parsed instant.
    EXPECT_EQ(t.samples[1].from, "2026-12-13T07:00:00+01:00");
}

// Everything the file can hold, for the round trip.
Survey everything() {
    Survey s;
    s.strategy = Strategy::Task;
    // 27000 s is 7.5 h, which the writer states as "7h30m" (checked below).
    s.teS = 27000;
    s.nominalDay = "zmiana 6–14, przerwa 30 min";
    s.company = "Odlewnia";
    s.workplace = "Hala 3";
    s.job = "szlifierz";
    s.measuredBy = "A. Nowak";
    // Quotes and non-ASCII letters inside a name have to survive JSON escaping and UTF-8 on the
    // round trip.
    s.workers = {"J. Kowalski", "P. \"Piotr\" Wiśniewski"};
    s.groupSize = 4;
    s.instrument = {InstrumentClass::SoundLevelMeterClass2, "ramię, 10 cm od ucha", "2026-03-01"};
    s.calibrator = {"CAL-94", "C123", "1", "2026-01-15"};
    // A newline inside a text field has to survive the round trip too.
    s.conditions = "hala zamknięta\nwentylacja włączona";
    s.noiseSources = "szlifierki kątowe";
    s.events = "upadek blachy o 9:40 (pominięty)";
    Task a{"Cięcie", 7200, 900, {}};
    // A sample with only a log path, all four of its optional times empty.
    a.samples.push_back({"/pomiary/hala3/s1.csv", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    Sample ranged;
    // A log outside the survey's directory, so its relative path needs a "../" step.
    ranged.log = "/pomiary/dzień/day.csv";
    ranged.from = "2026-12-13T07:00:00+01:00";
    ranged.to = "2026-12-13T07:15:00+01:00";
    // The millisecond fields are filled the way the reader fills them, so this object can compare
    // equal to what is read back.
    ranged.fromMs = records::parseTime(*ranged.from);
    ranged.toMs = records::parseTime(*ranged.to);
    a.samples.push_back(ranged);
    // The second task has a zero duration uncertainty, which the writer leaves out (no "0s" in the
    // text).
    s.tasks = {a, Task{"Przerwa", 1800, 0, {}}};
    return s;
}

TEST(SurveyFile, WhatIsWrittenReadsBackTheSameWithItsLogsRelativeToTheSurvey) {
    const Survey s = everything();
    // Written for the same path the reader uses, so the logs come out relative to /pomiary/hala3.
    const std::string text = surveyFileText(s, kSurveyPath);
    EXPECT_NE(text.find("\"log\": \"s1.csv\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"log\": \"../dzień/day.csv\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"te\": \"7h30m\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"duration_u\": \"15m\""), std::string::npos) << text;
    EXPECT_EQ(text.find("\"duration_u\": \"0s\""), std::string::npos) << "no u1b is not written" << text;
    // rfind from position 0 only matches at the start of the text. So the text must open with the
    // version key, then strategy, indented by two spaces.
    EXPECT_EQ(text.rfind("{\n  \"vtconf_survey\": 1,\n  \"strategy\": \"task\",\n", 0), 0u) << text;
    // Reading the written text gives back an equal Survey, with absolute log paths rebuilt from
    // the relative ones.
    EXPECT_EQ(read(text), s);

    // Saved elsewhere, the same logs are found from there.
    const std::string moved = surveyFileText(s, "/archiwum/survey.json");
    // From /archiwum the path to the same log climbs one level and descends again.
    EXPECT_NE(moved.find("\"log\": \"../pomiary/hala3/s1.csv\""), std::string::npos) << moved;

    // A full-day survey keeps its samples at the top level and has no tasks; it must round-trip as
    // well.
    Survey fullDay = s;
    fullDay.strategy = Strategy::FullDay;
    fullDay.samples = s.tasks[0].samples;
    fullDay.tasks.clear();
    EXPECT_EQ(read(surveyFileText(fullDay, kSurveyPath)), fullDay);
}

TEST(SurveyFile, EveryKindOfBadFileIsRefusedWithTheFieldsPath) {
    // The head of a valid task survey, then one field after another.
    const std::string head = R"({"vtconf_survey": 1, "strategy": "task", )";
    // Builds a task survey whose second task holds the given sample text, so the errors name
    // tasks[1].samples[...].
    auto task = [&](const std::string &sample) {
        return head + R"("tasks": [{"name": "A", "duration": "2h", "samples": [{"log": "a.csv"}]},
                                   {"name": "B", "duration": "6h", "samples": [)" +
               sample + "]}]}";
    };
    // Each input is paired with the exact message expected. The message is led by the JSON path of
    // the offending field, and keys with spaces or control characters are shown quoted and
    // escaped. Duplicate keys, wrong types, out-of-range values and keys that do not belong to the
    // strategy are all refused. Nesting that is too deep and files over kSurveyFileMaxBytes are
    // refused with no path.
    struct Case {
        std::string text, error;
    } cases[] = {
        {"[]", "(file): not a JSON object"},
        {"{}", "vtconf_survey: missing: not a VtConf survey"},
        {R"({"vtconf_survey": 2, "strategy": "task"})",
         "vtconf_survey: version 2 is newer than this program reads (1)"},
        {R"({"vtconf_survey": "1", "strategy": "task"})", "vtconf_survey: must be 1"},
        {R"({"vtconf_survey": 1.5, "strategy": "task"})", "vtconf_survey: must be 1"},
        {R"({"vtconf_survey": 0, "strategy": "task"})", "vtconf_survey: must be 1"},
        {R"({"vtconf_survey": 1})", "strategy: missing (task, job or full-day)"},
        {head + R"("strategy": "full_day"})", "strategy: given twice"},
        {R"({"vtconf_survey": 1, "strategy": "full_day"})", "strategy: must be task, job or full-day"},
        {head + R"("te": "8 hours"})", "te: not a duration (e.g. 8h, 7h30m, 15m)"},
        {head + R"("te": 28800})", "te: not a duration (e.g. 8h, 7h30m, 15m)"},
        {head + R"("te": "25h"})", "te: longer than 24h"},
        {head + R"("company": 5})", "company: not a text"},
        {head + R"("workers": "J. Kowalski"})", "workers: not a list of names"},
        {head + R"("workers": ["J. Kowalski", 7]})", "workers[1]: not a text"},
        {head + R"("group_size": 0})", "group_size: not a whole number from 1 to 100000"},
        {head + R"("group_size": "4"})", "group_size: not a whole number from 1 to 100000"},
        {head + R"("instrument": "dozymetr"})", "instrument: not an object"},
        {head + R"("instrument": {"class": "class1"}})",
         "instrument.class: must be iec61252, iec61672-class1 or iec61672-class2"},
        {head + R"("instrument": {"last_verification": "13.12.2026"}})",
         "instrument.last_verification: not a date (YYYY-MM-DD)"},
        {head + R"("instrument": {"microphone": "ramię"}})", "instrument.microphone: unknown key"},
        {head + R"("calibrator": {"class": "3"}})", "calibrator.class: must be LS, 1 or 2"},
        {head + R"("calibrator": {"last_verification": "2026-13-01"}})",
         "calibrator.last_verification: not a date (YYYY-MM-DD)"},
        {head + R"("duraton": "2h"})", "duraton: unknown key"},
        {head + R"("compa\nny": "x"})", "[\"compa\\nny\"]: unknown key"},
        {head + R"("\u001b[2J": 1})", "[\"\\u001b[2J\"]: unknown key"},
        {head + R"("tasks": [{"name": "A", "duration": "2h", "x y": 1}]})", "tasks[0][\"x y\"]: unknown key"},
        {head + R"("samples": []})", "samples: only with strategy job or full-day; use tasks"},
        {R"({"vtconf_survey": 1, "strategy": "job", "tasks": []})", "tasks: only with strategy task; use samples"},
        {head + R"("tasks": {"name": "A"}})", "tasks: not a list"},
        {head + R"("tasks": ["A"]})", "tasks[0]: not an object"},
        {head + R"("tasks": [{"duration": "2h"}]})", "tasks[0].name: missing: every task has a name"},
        {head + R"("tasks": [{"name": "A"}]})", "tasks[0].duration: missing: the task's daily duration Tm (e.g. 2h)"},
        {head + R"("tasks": [{"name": "A", "duration": "0"}]})",
         "tasks[0].duration: not a duration (e.g. 8h, 7h30m, 15m)"},
        {head + R"("tasks": [{"name": "A", "duration": "2h", "duraton_u": "15m"}]})",
         "tasks[0].duraton_u: unknown key"},
        {head + R"("tasks": [{"name": "A", "duration": "2h", "duration_u": "-15m"}]})",
         "tasks[0].duration_u: not a duration (e.g. 8h, 7h30m, 15m)"},
        {task(R"({"log": ""})"), "tasks[1].samples[0].log: missing: the level log (CSV) of the sample"},
        {task(R"({"from": "2026-12-13T07:00:00+01:00"})"),
         "tasks[1].samples[0].log: missing: the level log (CSV) of the sample"},
        {task(R"({"log": "b.csv", "from": "07:00"})"),
         "tasks[1].samples[0].from: not an ISO 8601 time (e.g. 2026-12-13T07:00:00+01:00)"},
        {task(R"({"log": "b.csv", "to": "2026-12-13"})"),
         "tasks[1].samples[0].to: not an ISO 8601 time (e.g. 2026-12-13T07:00:00+01:00)"},
        {task(R"({"log": "b.csv", "from": "2026-12-13T07:15:00+01:00", "to": "2026-12-13T07:00:00+01:00"})"),
         "tasks[1].samples[0].to: not after from"},
        {task(R"({"log": "b.csv"}, {"log": "c.csv", "from": "2026-12-13T07:00:00+01:00", "from": "x"})"),
         "tasks[1].samples[1].from: given twice"},
        {task(R"({"log": "b.csv", "level": 85})"), "tasks[1].samples[0].level: unknown key"},
        {task(R"("b.csv")"), "tasks[1].samples[0]: not an object"},
        {std::string(40, '[') + std::string(40, ']'), "nested deeper than a survey"},
        {std::string(kSurveyFileMaxBytes + 1, ' '), "larger than a survey (4 MB at most)"},
    };
    for (const Case &c : cases) {
        std::string error;
        read(c.text, &error);
        // The failure output shows only the first 200 characters of the input, since the oversize
        // case is over kSurveyFileMaxBytes long.
        EXPECT_EQ(error, c.error) << c.text.substr(0, 200);
    }
}

// A syntax error is reported after "not JSON: " with the line and column where parsing stopped.
// The cases are empty input, a bare word, a number beyond a double's range and a byte that is not
// valid UTF-8.
TEST(SurveyFile, WhatIsNotJsonIsRefusedWithWhereItStops) {
    struct Case {
        std::string text, error;
    } cases[] = {
        {"",
         "not JSON: line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', "
         "'{', or a literal"},
        {"{\"vtconf_survey\": 1,\n \"strategy\": task}",
         "not JSON: line 2, column 15: syntax error while parsing value - invalid literal"},
        {"{\"group_size\": 1e999}", "not JSON: number overflow parsing '1e999'"},
        {"{\"company\": \"\xff\"}",
         "not JSON: line 1, column 14: syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
    };
    for (const Case &c : cases) {
        std::string error;
        read(c.text, &error);
        EXPECT_EQ(error, c.error);
    }
}

TEST(SurveyFile, NullIsAFieldNotGiven) {
    // A null for te, group_size, company or a sample's from is taken as the field not given, not
    // as an error.
    const Survey s = read(R"({"vtconf_survey": 1, "strategy": "job", "te": null, "group_size": null,
                              "company": null, "samples": [{"log": "d.csv", "from": null}]})");
    // Both optionals stay empty, and a null text field reads as empty text.
    EXPECT_FALSE(s.teS);
    EXPECT_FALSE(s.groupSize);
    EXPECT_EQ(s.company, "");
    ASSERT_EQ(s.samples.size(), 1u);
    EXPECT_FALSE(s.samples[0].from);
}

TEST(SurveyFile, ASampleOfTheWindowsRangeWritesItsTimesAsLocalTimes) {
    // 900000 ms is a 15-minute range.
    const int64_t from = 1'797'141'600'000, to = from + 900'000;
    // sampleBetween fills both the millisecond fields and their text forms from the two instants.
    const Sample s = sampleBetween("/pomiary/s.csv", from, to);
    EXPECT_EQ(s.fromMs, from);
    EXPECT_EQ(s.toMs, to);
    ASSERT_TRUE(s.from && s.to);
    // Whatever local offset the text was written with, it parses back to the same instant.
    EXPECT_EQ(records::parseTime(*s.from), from);
    // With no times given, no text is made.
    EXPECT_FALSE(sampleBetween("/pomiary/s.csv", std::nullopt, std::nullopt).from);
}

// looksLikeSurvey judges by the first significant character after a byte order mark and
// whitespace. Only an opening brace counts as a survey, so a top-level list, a commented or headed
// CSV, and empty or blank text do not.
TEST(SurveyFile, ASurveyIsToldFromALevelLogByItsFirstCharacter) {
    struct Case {
        std::string head;
        bool survey;
    } cases[] = {
        {R"({"vtconf_survey": 1)", true},
        {"\xEF\xBB\xBF\r\n  {\"vtconf_survey\"", true},  // a byte order mark and blank lines first
        {"# vtconf level log\n# program: vtconf-cli 2.05\n", false},
        {"time,seconds,device_seconds\n", false},
        {"[{\"vtconf_survey\": 1}]", false},
        {"", false},
        {"   \n", false},
    };
    for (const Case &c : cases) EXPECT_EQ(looksLikeSurvey(c.head), c.survey) << c.head;
}

TEST(SurveyFile, TheDocumentationNamesEveryKeyInOrder) {
    // VTCONF_SOURCE_DIR has to be defined at build time; the document is read whole into a string.
    std::ifstream in(std::string(VTCONF_SOURCE_DIR) + "/docs/survey.md");
    ASSERT_TRUE(in) << "docs/survey.md";
    std::stringstream doc;
    doc << in.rdbuf();
    const std::string text = doc.str();
    std::size_t at = 0;
    // Each key must appear as a table row of key, object and meaning, in the same order as
    // kSurveyKeys.
    for (const SurveyKey &k : kSurveyKeys) {
        const std::string row = std::string("| `") + k.key + "` | " + k.object + " | " + k.meaning + " |";
        // The search starts at the previous match, so a row that appears only before it is
        // reported missing.
        const std::size_t found = text.find(row, at);
        EXPECT_NE(found, std::string::npos) << row;
        // On a miss the position stays put, so one missing row does not make every later row fail.
        if (found != std::string::npos) at = found;
    }
}

}  // namespace
}  // namespace vt::survey
