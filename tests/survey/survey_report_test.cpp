// The report of a survey as a document: the calibration checks around its
// samples grouped into series and judged, page 1's result with the
// directive's verdicts on LEX,8h and on LEX,8h + U and the findings with
// their clauses, a table of samples per task, the uncertainty budget, one
// chart caption per sample, and English throughout with --lang en.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "records/records.h"
#include "report/report_rules.h"
#include "survey/iso9612.h"
#include "survey/survey_file.h"
#include "survey/survey_report.h"
#include "tests/support/report_fixture.h"
#include "tests/survey/survey_logs.h"

namespace vt::survey {
namespace {

using report::Document;
using report::Language;
using test::logOf;
using test::Logs;
using test::minute;

// A records store of a few events, in memory: the report only reads.
class MemoryStore : public records::RecordStore {
public:
    // Events served by events(); failing makes events() report failure with an empty result.
    std::vector<records::CalibrationEvent> list;
    bool failing = false;
    std::string location() const override { return "memory"; }
    bool writable() const override { return false; }
    const std::string &error() const override { return error_; }
    bool appendSighting(const records::DeviceSighting &) override { return false; }
    bool appendEvent(const records::CalibrationEvent &, int64_t *) override { return false; }
    bool devices(std::vector<records::Device> &out, const std::optional<std::string> &) override {
        out.clear();
        return true;
    }
    // Filters by serial only when the query names one; the list is cleared first, so a failing
    // read leaves nothing behind.
    bool events(std::vector<records::CalibrationEvent> &out, const records::EventQuery &q) override {
        out.clear();
        if (failing) return false;
        for (const records::CalibrationEvent &e : list)
            if (!q.serial || e.serial == *q.serial) out.push_back(e);
        return true;
    }
    bool lastCheckBefore(const std::string &, int64_t, std::optional<records::CalibrationEvent> &) override {
        return false;
    }
    bool firstCheckAfter(const std::string &, int64_t, std::optional<records::CalibrationEvent> &) override {
        return false;
    }

private:
    // Returned by error(); the checks test expects this text as the reason when the store cannot
    // be read.
    std::string error_ = "the store is locked";
};

// One day's log, three tasks of 15 minutes from 07:00, each sampled three
// times for 5 minutes: A 80/81/82 dB (2 h), B 88/89/92 dB (4 h, a spread of
// 4 dB), C 92/93/94 dB (2 h).
struct Day {
    Logs logs;
    Survey survey;
    SurveyResult result;
    // Nine 300-second runs follow each other from the start; each run is one sample, so task A
    // covers minutes 0 to 15, B 15 to 30 and C 30 to 45.
    Day() {
        logs.files["/p/day.csv"] = logOf(
            {{300, 80}, {300, 81}, {300, 82}, {300, 88}, {300, 89}, {300, 92}, {300, 92}, {300, 93}, {300, 94}});
        survey.company = "Odlewnia";
        survey.workplace = "Hala 3";
        survey.measuredBy = "A. Nowak";
        const double hours[] = {2, 4, 2};
        for (int t = 0; t < 3; ++t) {
            // Task names are the letters A, B and C; durations are hours·3600 s, and only B has a
            // duration uncertainty, 1800 s.
            Task task{std::string(1, char('A' + t)), uint64_t(hours[t] * 3600), t == 1 ? 1800u : 0u, {}};
            for (int n = 0; n < 3; ++n)
                task.samples.push_back(sampleBetween("/p/day.csv", minute(t * 15 + 5 * n), minute(t * 15 + 5 * n + 5)));
            survey.tasks.push_back(task);
        }
        std::string error;
        // A failure is reported by the test but the constructor goes on, so later checks still run
        // on whatever was computed.
        EXPECT_TRUE(evaluateSurvey(survey, result, error, logs.opener())) << error;
    }
};

const std::string kSerial = "012345";  // the logs' S012345 as the records keep it

// Every check is made under the records' serial, so the store's serial filter matches the logs'
// device.
records::CalibrationEvent check(int64_t utcMs, double deviationDb) {
    return vt::test::fixtureCheck(utcMs, deviationDb, kSerial);
}

// Joins the labels with spaces, e.g. "1.1 1.2", so a series can be compared as one string.
std::string labels(const CheckSeries &series) {
    std::string out;
    for (const SampleRef &ref : series.samples) out += (out.empty() ? "" : " ") + sampleLabel(ref);
    return out;
}

// Checks at minute −10, just after minute 30 and at minute 60 give two series: tasks A and B
// between the first two, task C between the last two.
TEST(SurveyChecks, SamplesBetweenTheSameChecksAreOneSeriesJudgedAsOneMeasurement) {
    const Day day;
    MemoryStore store;
    // Before the day; between task B's last sample and C's first (half a
    // second into C's first second: a stamp's slack, so before C); after C,
    // 0.9 dB off.
    store.list = {check(minute(-10), 0.1), check(minute(30) + 500, 0.2), check(minute(60), 0.9)};
    const SurveyChecks checks = surveyChecks(&store, day.result);
    EXPECT_TRUE(checks.problem.empty());
    ASSERT_EQ(checks.series.size(), 2u);
    EXPECT_EQ(labels(checks.series[0]), "1.1 1.2 1.3 2.1 2.2 2.3");
    EXPECT_EQ(checks.series[0].serial, kSerial);
    // Deviations 0.1 and 0.2 dB are both within ±0.5 dB and differ by 0.1 dB, so the first series
    // is valid.
    EXPECT_TRUE(records::judgeChecks(checks.series[0].checks).valid());
    EXPECT_EQ(labels(checks.series[1]), "3.1 3.2 3.3");
    // The 0.9 dB check is outside ±0.5 dB and differs from 0.2 dB by 0.7 dB, more than 0.5 dB; the
    // text below gives both reasons.
    EXPECT_TRUE(records::judgeChecks(checks.series[1].checks).discard());
    EXPECT_EQ(surveyChecksText(checks, Language::Polish),
              "próbki 3.1, 3.2, 3.3: ISO 9612: wyniki do odrzucenia: sprawdzenie po pomiarze poza ±0,5 dB od Lref; "
              "sprawdzenia różnią się o 0,70 dB, więcej niż 0,5 dB");

    // Both good: every series valid.
    store.list.back() = check(minute(60), 0.3);
    EXPECT_EQ(surveyChecksText(surveyChecks(&store, day.result), Language::English),
              "ISO 9612: results valid (every series between checks within ±0.5 dB)");

    // No store, or one that cannot be read: one series, unconfirmed, and why.
    for (MemoryStore *s : {static_cast<MemoryStore *>(nullptr), &store}) {
        store.failing = true;
        const SurveyChecks none = surveyChecks(s, day.result, s ? "" : "no records store at /x");
        ASSERT_EQ(none.series.size(), 1u);
        EXPECT_EQ(none.series[0].samples.size(), 9u);
        EXPECT_EQ(none.problem, s ? "the store is locked" : "no records store at /x");
        EXPECT_EQ(surveyChecksText(none, Language::Polish), "brak sprawdzeń kalibracji: wyniki niepotwierdzone");
    }
}

// The rows of a section, by label.
std::string row(const report::Section &s, const std::string &label) {
    // Gives a visible placeholder for a missing row, so a failed comparison names the label looked
    // for.
    for (const report::Row &r : s.rows)
        if (r.label == label) return r.value;
    return "(no row " + label + ")";
}

// True if any note contains the text, so a note may carry more words around the part checked.
bool hasNote(const report::Section &s, const std::string &part) {
    return std::any_of(s.notes.begin(), s.notes.end(),
                       [&](const std::string &n) { return n.find(part) != std::string::npos; });
}

// One check before and one after all samples, 0.1 and 0.2 dB, put all samples in one valid series.
Document documentOf(const Day &day, Language language) {
    MemoryStore store;
    store.list = {check(minute(-10), 0.1), check(minute(60), 0.2)};
    SurveyReportFacts facts;
    facts.surveyPath = "/p/survey.json";
    facts.program = "vtconf-report 2.05";
    facts.checks = surveyChecks(&store, day.result);
    return surveyDocument(day.survey, day.result, facts, language);
}

// Rows are compared with the same formatting helpers applied to the computed figures, so the test
// checks which figure goes in which row, not the arithmetic.
TEST(SurveyDocument, PageOneStatesLexWithUTheVerdictsAndWhatTheSurveyLacks) {
    const Day day;
    const Figures &f = day.result.figures;
    const Document d = documentOf(day, Language::Polish);
    ASSERT_FALSE(d.before.empty());
    const report::Section &result = d.before[0];
    EXPECT_EQ(result.heading, "Wynik");
    const std::string lex = report::levelNumber(f.lex8hDb, Language::Polish);
    const std::string upper = report::levelNumber(*statedUpperDb(f), Language::Polish);
    EXPECT_EQ(row(result, "Poziom ekspozycji LEX,8h"), lex + " dB");
    EXPECT_EQ(row(result, "Niepewność rozszerzona U"),
              report::figureText(figures::Figure::Uncertainty, *f.expandedDb, Language::Polish) +
                  " dB (k = 1,65: jednostronny przedział 95 %)");
    EXPECT_EQ(row(result, "LEX,8h + U"), upper + " dB");
    EXPECT_EQ(row(result, "Ocena LEX,8h (dyrektywa 2003/10/WE, art. 3 ust. 1)"),
              report::dailyExposureText(judgeDailyExposure(f.lex8hDb), Language::Polish));
    EXPECT_EQ(row(result, "Ocena LEX,8h + U (dyrektywa 2003/10/WE, art. 3 ust. 1)"),
              report::dailyExposureText(judgeDailyExposure(*statedUpperDb(f)), Language::Polish));
    // 114 dB is task C's 94 dB run plus the 20 dB peak offset the test logs give every second.
    EXPECT_EQ(row(result, "Maksymalny poziom szczytowy LCpeak"),
              "114,0 dB: poniżej 135 dB(C): poniżej dolnego progu działania");
    EXPECT_EQ(row(result, "Sprawdzenia kalibracji (ISO 9612:2009, 5.2)"),
              "ISO 9612: wyniki ważne (każda seria między sprawdzeniami w granicach ±0,5 dB)");
    EXPECT_EQ(row(result, "Zgodność z ISO 9612:2009"), "pomiar nie spełnia wymagań normy (powody poniżej)");
    // Task B's samples are 88, 89 and 92 dB, a spread of 4 dB, which is named with its clause.
    EXPECT_TRUE(hasNote(result, "Niespełnione: ISO 9612:2009, pkt 9.3: zadanie „B”: próbki różnią się o 4,0 dB"))
        << result.notes.front();
    EXPECT_TRUE(hasNote(result, "Bez ochronników słuchu powyżej 87 dB(A)")) << "LEX,8h is above the limit value";

    // Then the measurement, the work analysis, a section per task, the
    // budget, the instrument, the checks and the conditions.
    std::vector<std::string> headings;
    // Section order is fixed; the tests below reach sections by index in this list.
    for (const report::Section &s : d.before) headings.push_back(s.heading);
    EXPECT_EQ(headings,
              (std::vector<std::string>{"Wynik", "Pomiar", "Analiza pracy", "Zadanie 1: A", "Zadanie 2: B",
                                        "Zadanie 3: C", "Niepewność (ISO 9612:2009, zał. C)", "Przyrząd i kalibrator",
                                        "Sprawdzenia kalibracji (ISO 9612)", "Warunki pomiaru"}));
    // The footer keeps only the survey file's name, not its folder.
    EXPECT_EQ(d.footer, "Pomiar ISO 9612: survey.json · vtconf-report 2.05");
    EXPECT_EQ(d.title, "Odlewnia, Hala 3");
    EXPECT_EQ(d.signature.front(), "Pomiar wykonał(a)");
}

TEST(SurveyDocument, EachTaskListsItsSamplesAndTheBudgetItsTermsOfU) {
    const Day day;
    const Figures &f = day.result.figures;
    const Document d = documentOf(day, Language::Polish);
    // The work analysis: one row per task, then a total.
    const report::Section &analysis = d.before[2];
    ASSERT_EQ(analysis.tables.size(), 1u);
    const report::Table &tasks = analysis.tables[0];
    ASSERT_EQ(tasks.rows.size(), 4u);
    EXPECT_EQ(tasks.rows[1].cells, (std::vector<std::string>{"2. B", "4:00:00", "0:30:00", "3"}));
    // The total row adds the durations, 2 + 4 + 2 h, and the samples, 3 + 3 + 3, and leaves the
    // uncertainty blank.
    EXPECT_EQ(tasks.rows[3].cells, (std::vector<std::string>{"Razem", "8:00:00", "", "9"}));
    EXPECT_TRUE(tasks.rows[3].emphasis);

    // Task B's section, fifth in the order above; its table has one row per sample, then a
    // summary.
    const report::Section &b = d.before[4];
    ASSERT_EQ(b.tables.size(), 1u);
    const report::Table &samples = b.tables[0];
    ASSERT_EQ(samples.rows.size(), 4u) << "three samples and the task's figures";
    EXPECT_EQ(samples.rows[0].cells[0], "2.1");
    EXPECT_EQ(samples.rows[0].cells[1], "day.csv") << "the log as the survey names it";
    EXPECT_EQ(samples.rows[0].cells[4], "0:05:00");
    // Column 5 of B's third sample is its level, 92 dB.
    EXPECT_EQ(samples.rows[2].cells[5], "92,0 dB");
    ASSERT_EQ(samples.rows[3].cells.size(), 1u) << "the summary runs across the table";
    // The summary states the task's level, the formula taking it to LEX,8h,m with the task's
    // duration, and the spread between its extreme samples.
    EXPECT_EQ(samples.rows[3].cells[0], "L(m) = " + report::levelNumber(f.tasks[1].levelDb, Language::Polish) +
                                            " dB; LEX,8h,m = L(m) + 10·lg(Tm / 8 h) = " +
                                            report::levelNumber(f.tasks[1].lex8hDb, Language::Polish) +
                                            " dB; różnica skrajnych próbek 4,0 dB");

    // The budget section; its table has a row per task and a closing row with U.
    const report::Section &budget = d.before[6];
    EXPECT_EQ(row(budget, "u2 (przyrząd, tabl. C.5)"), "1,5 dB");
    ASSERT_EQ(budget.tables.size(), 1u);
    const report::Table &terms = budget.tables[0];
    ASSERT_EQ(terms.rows.size(), 4u);
    // Task B: u1b 0.5 h, and its share of u² at the workings' precision.
    EXPECT_EQ(terms.rows[1].cells[6], "0,50");
    // Column 7 is B's share of u², written at data precision with a decimal comma.
    EXPECT_EQ(terms.rows[1].cells[7], figures::text(figures::Figure::Uncertainty, f.tasks[1].varianceDb2,
                                                    {.medium = figures::Medium::Data, .point = ','}));
    EXPECT_NE(terms.rows[3].cells[0].find("U = 1,65·u = "), std::string::npos) << terms.rows[3].cells[0];

    // One caption per sample in task order, so index 4 is task B's second sample, measured at 89
    // dB.
    ASSERT_EQ(d.chartCaptions.size(), 9u);
    EXPECT_EQ(d.chartCaptions[4].rfind("Próbka 2.2 (B): day.csv, ", 0), 0u) << d.chartCaptions[4];
    EXPECT_NE(d.chartCaptions[4].find("LAeq,T 89,0 dB"), std::string::npos) << d.chartCaptions[4];
}

// Every text a document holds.
std::vector<std::string> textsOf(const Document &d) {
    // Every text field of the document, then each section's texts, so a check can scan them all.
    std::vector<std::string> all = {d.heading, d.title, d.generated, d.pageTemplate, d.footer, d.chartHeading};
    // Goes through both section lists, before and after the charts, by pointer to avoid copying
    // them.
    for (const auto *sections : {&d.before, &d.after})
        for (const report::Section &s : *sections) {
            all.push_back(s.heading);
            for (const report::Row &r : s.rows) all.insert(all.end(), {r.label, r.value});
            all.insert(all.end(), s.notes.begin(), s.notes.end());
            for (const report::Table &t : s.tables) {
                all.insert(all.end(), t.columns.begin(), t.columns.end());
                for (const report::TableRow &r : t.rows) all.insert(all.end(), r.cells.begin(), r.cells.end());
            }
        }
    all.insert(all.end(), d.chartCaptions.begin(), d.chartCaptions.end());
    all.insert(all.end(), d.signature.begin(), d.signature.end());
    return all;
}

TEST(SurveyDocument, InEnglishNoTextIsPolishAndFiguresTakeAPoint) {
    Day day;
    // The survey's own fields are printed as given, so they are set to English words here.
    day.survey.company = "Foundry";  // the survey's own words are the user's
    day.survey.workplace = "Hall 3";
    const Document d = documentOf(day, Language::English);
    EXPECT_EQ(d.heading, "Noise exposure survey (ISO 9612)");
    EXPECT_EQ(d.footer, "ISO 9612 survey: survey.json · vtconf-report 2.05");
    // Scans every text for Polish letters and the Polish opening quote; in English a task name is
    // quoted with plain double quotes, as the note checked below shows.
    for (const std::string &text : textsOf(d))
        for (const char *polish : {"ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż", "Ł", "Ś", "Ż", "„"})
            EXPECT_EQ(text.find(polish), std::string::npos) << text;
    const report::Section &result = d.before[0];
    EXPECT_EQ(row(result, "LEX,8h + U"),
              report::levelNumber(*statedUpperDb(day.result.figures), Language::English) + " dB");
    // In English, levels take a decimal point instead of a comma.
    EXPECT_NE(row(result, "Exposure level LEX,8h").find('.'), std::string::npos);
    EXPECT_TRUE(hasNote(result, "Not met: ISO 9612:2009, 9.3: task \"B\": the samples differ by 4.0 dB"));
}

}  // namespace
}  // namespace vt::survey
