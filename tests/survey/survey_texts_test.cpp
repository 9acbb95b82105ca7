// The findings' texts in both languages with their clauses, and the survey
// check as vtconf-report --check-survey prints it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "survey/survey_texts.h"

namespace vt::survey {
namespace {

using report::Language;

Survey twoTasks() {
    Survey s;
    s.tasks = {Task{"Cięcie", 7200, 900, {}}, Task{"Szlifowanie", 3600, 0, {}}};
    return s;
}

Finding of(FindingKind kind, int task, double value, double limit = NAN, double other = NAN, int sample = -1) {
    return {.kind = kind, .task = task, .sample = sample, .value = value, .limit = limit, .other = other};
}

TEST(SurveyTexts, EveryFindingSaysWhatAndWhyInBothLanguages) {
    const Survey s = twoTasks();
    struct Case {
        Finding finding;
        const char *pl, *en, *clausePl, *clauseEn;
    } cases[] = {
        {of(FindingKind::TaskFewSamples, 0, 2, 3), "zadanie „Cięcie”: liczba próbek 2, wymagane co najmniej 3",
         "task \"Cięcie\": 2 sample(s), at least 3 required", "ISO 9612:2009, pkt 9.3", "ISO 9612:2009, 9.3"},
        {of(FindingKind::TaskSpread, 1, 3.04, 3),
         "zadanie „Szlifowanie”: próbki różnią się o 3,0 dB (3,0 dB lub więcej): wymagane co najmniej trzy dalsze "
         "próbki albo podział zadania",
         "task \"Szlifowanie\": the samples differ by 3.0 dB (3.0 dB or more): at least three more samples are "
         "required, or the task split",
         "ISO 9612:2009, pkt 9.3", "ISO 9612:2009, 9.3"},
        {of(FindingKind::TaskDurationsNotTe, -1, 10800, 28800),
         "czasy zadań sumują się do 3:00:00, podane Te wynosi 8:00:00: LEX,8h obliczono z czasów zadań",
         "the tasks' durations add up to 3:00:00, the Te given is 8:00:00: LEX,8h is computed from the tasks' "
         "durations",
         "", ""},
        {of(FindingKind::JobDurationShort, -1, 5 * 3600, 5.5 * 3600, 6),
         "łączny czas pomiarów 5:00:00, dla grupy o liczebności 6 wymagane co najmniej 5:30:00",
         "cumulative measurement duration 5:00:00, at least 5:30:00 required for a group of 6",
         "ISO 9612:2009, pkt 10, tabl. 1", "ISO 9612:2009, 10, Table 1"},
        {of(FindingKind::SamplingContributionHigh, -1, 5.31, 3.5),
         "c1·u1 = 5,3 dB przekracza 3,5 dB: należy zmienić plan pomiarów",
         "c1·u1 = 5.3 dB is above 3.5 dB: the measurement plan should be revised", "ISO 9612:2009, tabl. C.4",
         "ISO 9612:2009, Table C.4"},
        {of(FindingKind::UncertaintyNotComputed, -1, 4, 1.234),
         "niepewności nie obliczono: tablica C.4 nie podaje wartości dla N = 4, u1 = 1,23 dB",
         "uncertainty not computed: Table C.4 gives no value for N = 4, u1 = 1.23 dB", "ISO 9612:2009, tabl. C.4",
         "ISO 9612:2009, Table C.4"},
        {of(FindingKind::UncertaintyNotComputed, -1, 1, NAN),
         "niepewności nie obliczono: tablica C.4 nie podaje wartości dla N = 1, u1 = — dB",
         "uncertainty not computed: Table C.4 gives no value for N = 1, u1 = — dB", "ISO 9612:2009, tabl. C.4",
         "ISO 9612:2009, Table C.4"},
        {of(FindingKind::SampleMissedSeconds, 0, 240, 60, NAN, 1),
         "zadanie „Cięcie”, próbka 2: zmierzono 240 s, 60 s bez danych; poziom próbki obliczono ze zmierzonych sekund",
         "task \"Cięcie\", sample 2: 240 s measured, 60 s without data; the sample's level is that of the measured "
         "seconds",
         "", ""},
        {of(FindingKind::SampleOtherSeconds, -1, 120, NAN, NAN, 0), "próbka 1: pominięto 120 s bez charakterystyki A",
         "sample 1: 120 s not A-weighted left out", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(findingText(s, c.finding, Language::Polish), c.pl);
        EXPECT_EQ(findingText(s, c.finding, Language::English), c.en);
        EXPECT_EQ(findingClause(c.finding.kind, Language::Polish), c.clausePl);
        EXPECT_EQ(findingClause(c.finding.kind, Language::English), c.clauseEn);
    }
    // No kind is left with a placeholder or without a text.
    for (int k = 0; k < int(FindingKind::Count); ++k)
        for (Language l : {Language::Polish, Language::English}) {
            const std::string text = findingText(s, of(FindingKind(k), 0, 1, 2, 3, 0), l);
            EXPECT_EQ(text.find('%'), std::string::npos) << text;
            EXPECT_GT(text.size(), 20u) << k;
            EXPECT_NE(std::string(findingName(FindingKind(k))), "");
        }
}

// One 8-h task of three samples at 85 dB: LEX,8h 85.0 dB, U 2.97 dB.
struct Steady {
    Survey survey;
    SurveyResult result;
    Steady() {
        survey.tasks = {Task{"Cięcie", 8 * 3600, 0, {}}};
        result.taskSamples.emplace_back();
        std::vector<double> levels;
        for (int n = 0; n < 3; ++n) {
            Sample sample;
            sample.log = "/p/s" + std::to_string(n + 1) + ".csv";
            survey.tasks[0].samples.push_back(sample);
            SampleLevel level;
            level.levelDb = 85.0;
            level.measuredSeconds = 900;
            level.startMs = 1'797'141'600'000 + n * 900'000;
            level.endMs = level.startMs + 900'000;
            level.cPeakDb = 120.0 + n;
            result.taskSamples[0].push_back(level);
            levels.push_back(85.0);
        }
        result.figures = taskBasedFigures({{levels, 8 * 3600, 0}}, InstrumentClass::PersonalExposureMeter);
        result.cPeakDb = 122.0;
    }
};

TEST(SurveyCheck, PrintsTheFiguresAndTheVerdictOnTheSamplingRules) {
    const Steady s;
    const std::string text = surveyCheckText(s.survey, s.result);
    for (const char *line :
         {"strategy     task-based (ISO 9612:2009, clause 9)\n", "Te           8:00:00\n",
          "instrument   iec61252, u2 1.5 dB, u3 1.0 dB\n",
          "task 1       Cięcie: Tm 8:00:00, u1b 0:00:00, 3 sample(s)\n", "  sample 1   /p/s1.csv, ",
          ": 900 s, LAeq 85.0 dB\n",
          "             L(m) 85.0 dB, LEX,8h,m 85.0 dB, spread 0.0 dB, u1a 0.00 dB, c1a 1.00, c1b 0.54 dB/h\n",
          "LEX,8h       85.0 dB\n", "u            1.80 dB\n", "U            3.0 dB (k = 1.65)\n",
          "LEX,8h + U   88.0 dB\n", "LCpeak       122.0 dB(C)\n",
          "ISO 9612     the survey meets the standard's sampling rules\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    Steady two;
    two.survey.tasks[0].samples.pop_back();
    two.result.taskSamples[0].pop_back();
    two.result.figures = taskBasedFigures({{{85.0, 85.0}, 8 * 3600, 0}}, InstrumentClass::PersonalExposureMeter);
    const std::string found = surveyCheckText(two.survey, two.result);
    EXPECT_NE(found.find("ISO 9612     the survey does not meet the standard\n"
                         "  not met: ISO 9612:2009, 9.3: task \"Cięcie\": 2 sample(s), at least 3 required\n"),
              std::string::npos)
        << found;
}

TEST(SurveyCheck, GivesTheSameAsJson) {
    const Steady s;
    const nlohmann::json j = nlohmann::json::parse(surveyCheckJson(s.survey, s.result));
    EXPECT_EQ(j["strategy"], "task");
    EXPECT_DOUBLE_EQ(j["lex8h_db"].get<double>(), 85.0);
    EXPECT_NEAR(j["expanded_db"].get<double>(), 1.65 * std::sqrt(3.25), 1e-12);
    EXPECT_EQ(j["meets_standard"], true);
    EXPECT_EQ(j["tasks"][0]["name"], "Cięcie");
    EXPECT_EQ(j["tasks"][0]["samples"].size(), 3u);
    EXPECT_EQ(j["tasks"][0]["samples"][2]["measured_s"], 900);
    EXPECT_TRUE(j["tasks"][0]["samples"][0]["from"].is_null());
    EXPECT_TRUE(j["findings"].empty());

    Survey full;
    full.strategy = Strategy::FullDay;
    full.teS = 8 * 3600;
    SurveyResult r;
    r.figures = fullDayFigures({85, 86}, 8 * 3600, InstrumentClass::PersonalExposureMeter);
    const nlohmann::json f = nlohmann::json::parse(surveyCheckJson(full, r));
    EXPECT_TRUE(f["expanded_db"].is_null()) << "uncertainty not computed";
    EXPECT_TRUE(f["lcpeak_db"].is_null());
    EXPECT_EQ(f["findings"][0]["kind"], "uncertainty_not_computed");
    EXPECT_EQ(f["findings"][1]["clause"], "ISO 9612:2009, 11");
    EXPECT_EQ(f["findings"][1]["breaks_standard"], true);
    EXPECT_NE(surveyCheckText(full, r).find("U            uncertainty not computed\n"), std::string::npos);
}

}  // namespace
}  // namespace vt::survey
