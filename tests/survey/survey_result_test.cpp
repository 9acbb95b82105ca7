// A survey computed from its level logs: a sample takes the exposure seconds
// of its range only, says what it missed, and a log that cannot be used
// stops the survey with the path of the sample at fault. A folder of a survey
// and its logs still computes after it was moved.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "exposure/level_csv.h"
#include "survey/survey_file.h"
#include "survey/survey_result.h"
#include "tests/support/report_fixture.h"
#include "tests/survey/survey_logs.h"
#include "tests/support/test_os.h"

namespace vt::survey {
namespace {

using test::kStartMs;
using test::logOf;
using test::Logs;
using test::minute;
using test::Run;

// Reads the log through sampleLevel and hands its error back if asked; success must come with an
// empty error and failure with a message.
SampleLevel levelOf(const std::string &log, std::optional<int64_t> from, std::optional<int64_t> to,
                    std::string *error = nullptr) {
    std::istringstream in(log);
    SampleLevel level;
    std::string e;
    const bool ok = sampleLevel(in, from, to, level, e);
    if (error) *error = e;
    EXPECT_EQ(ok, e.empty()) << e;
    return level;
}

// A second counts only if it begins at or after the range start and ends at or before its end,
// both taken from its end stamp.
TEST(SurveySample, TakesTheSecondsWhollyWithinItsRange) {
    // 15 min at 85 dB from 07:00, then 15 min at 95 dB.
    const std::string log = logOf({{900, 85}, {900, 95}});
    struct Case {
        std::optional<int64_t> from, to;
        uint64_t seconds;
        double levelDb;
    } cases[] = {
        {minute(0), minute(15), 900, 85.0},
        {minute(15), minute(30), 900, 95.0},
        {minute(10), minute(20), 600, 10 * std::log10((300 * std::pow(10, 8.5) + 300 * std::pow(10, 9.5)) / 600)},
        {std::nullopt, std::nullopt, 1800, 10 * std::log10((std::pow(10, 8.5) + std::pow(10, 9.5)) / 2)},
        {minute(15), std::nullopt, 900, 95.0},
        {minute(0) + 1000, minute(15), 899, 85.0},  // the second that ends at 07:00:01 starts before
        {minute(0), minute(15) - 1, 899, 85.0},     // the one that ends at 07:15:00 ends after
    };
    for (const Case &c : cases) {
        const SampleLevel l = levelOf(log, c.from, c.to);
        EXPECT_EQ(l.measuredSeconds, c.seconds);
        EXPECT_NEAR(l.levelDb, c.levelDb, 1e-4);
        // This log has no unmeasured seconds and no seconds of other weighting.
        EXPECT_EQ(l.missedSeconds + l.otherSeconds, 0u);
    }
    const SampleLevel l = levelOf(log, minute(0), minute(15));
    // The start and end reported are those of the range asked for.
    EXPECT_EQ(l.startMs, minute(0));
    EXPECT_EQ(l.endMs, minute(15));
    // 85 dB plus the 20 dB peak offset of the test logs.
    EXPECT_DOUBLE_EQ(l.cPeakDb, 105.0);
    // The serial comes from the log's metadata.
    EXPECT_EQ(l.meta.serial, "S012345");
}

// Only measured A-weighted seconds form the level: 600 + 120 = 720 s; the 60 unmeasured seconds
// are missed and the 120 C-weighted seconds are other.
TEST(SurveySample, UsesItsMeasuredExposureSecondsAndCountsTheRest) {
    // 600 s at 85 dB(A), 60 s missed, 120 s C-weighted at 100 dB(C), 120 s at 91 dB(A):
    // LAeq = 10 lg((600·10^8.5 + 120·10^9.1)/720) over the 720 measured A seconds.
    const std::string log = logOf({{600, 85}, {60, 85, kWeightingA, false}, {120, 100, kWeightingC}, {120, 91}});
    const SampleLevel l = levelOf(log, std::nullopt, std::nullopt);
    EXPECT_EQ(l.measuredSeconds, 720u);
    EXPECT_EQ(l.missedSeconds, 60u);
    EXPECT_EQ(l.otherSeconds, 120u);
    EXPECT_NEAR(l.levelDb, 10 * std::log10((600 * std::pow(10, 8.5) + 120 * std::pow(10, 9.1)) / 720), 1e-4);
    // 111 dB is the 91 dB run's peak; the C-weighted run's 120 dB peaks are left out.
    EXPECT_DOUBLE_EQ(l.cPeakDb, 111.0) << "the C-weighted run's own peaks are not the exposure seconds'";
}

TEST(SurveySample, WithoutAMeasuredExposureSecondThereIsNoLevel) {
    std::string error;
    // A log of C-weighted seconds only has no second to form a level from.
    levelOf(logOf({{60, 100, kWeightingC}}), std::nullopt, std::nullopt, &error);
    EXPECT_EQ(error, "no A-weighted second with a level was measured in the log");
    // A range past the end of a one-minute log is reported differently from a log with no usable
    // second at all.
    levelOf(logOf({{60, 85}}), minute(5), minute(10), &error);
    EXPECT_EQ(error, "no A-weighted second with a level was measured within the sample's time range");
    levelOf("time,seconds\n", std::nullopt, std::nullopt, &error);
    EXPECT_EQ(error.rfind("line 1: no metadata block", 0), 0u) << error;
}

// Leaves the range open at both ends unless given.
Sample sampleOf(const std::string &log, std::optional<int64_t> from = {}, std::optional<int64_t> to = {}) {
    return sampleBetween(log, from, to);
}

// A day log of three tasks, each sampled three times for 5 minutes, one
// sample with a minute missed.
struct ThreeTasks {
    Logs logs;
    Survey survey;
    // The same layout as the report tests' day, but task B's second sample misses its last 60 s
    // and no task has a duration uncertainty.
    ThreeTasks() {
        logs.files["/p/day.csv"] = logOf({{300, 80},
                                          {300, 81},
                                          {300, 82},  // task A
                                          {300, 88},
                                          {240, 89},
                                          {60, 89, kWeightingA, false},
                                          {300, 92},  // task B
                                          {300, 92},
                                          {300, 93},
                                          {300, 94}});  // task C
        survey.strategy = Strategy::Task;
        const double durations[] = {2, 4, 2};
        for (int t = 0; t < 3; ++t) {
            Task task{std::string(1, char('A' + t)), uint64_t(durations[t] * 3600), 0, {}};
            const int first = t * 15;
            for (int n = 0; n < 3; ++n)
                task.samples.push_back(sampleOf("/p/day.csv", minute(first + 5 * n), minute(first + 5 * n + 5)));
            survey.tasks.push_back(task);
        }
    }
};

// Sample levels are checked against the runs, then the figures must equal those taskBasedFigures
// gives directly for the same levels and durations with the personal-exposure-meter class.
TEST(SurveyResults, ATaskSurveyIsComputedFromItsSamplesLevels) {
    ThreeTasks t;
    SurveyResult r;
    std::string error;
    ASSERT_TRUE(evaluateSurvey(t.survey, r, error, t.logs.opener())) << error;
    ASSERT_EQ(r.taskSamples.size(), 3u);
    const double levels[3][3] = {{80, 81, 82}, {88, 89, 92}, {92, 93, 94}};
    std::vector<TaskInput> inputs;
    for (int m = 0; m < 3; ++m) {
        // Each task input starts with no levels, its duration in seconds and no duration
        // uncertainty.
        inputs.push_back({{}, double(t.survey.tasks[m].durationS), 0});
        for (int n = 0; n < 3; ++n) {
            EXPECT_NEAR(r.taskSamples[m][n].levelDb, levels[m][n], 1e-4) << m << n;
            inputs.back().levelsDb.push_back(r.taskSamples[m][n].levelDb);
        }
    }
    // Task B's second sample: 240 s measured, 60 s missed; its level is of the 240.
    EXPECT_EQ(r.taskSamples[1][1].measuredSeconds, 240u);
    EXPECT_EQ(r.taskSamples[1][1].missedSeconds, 60u);
    const Figures expected = taskBasedFigures(inputs, InstrumentClass::PersonalExposureMeter);
    EXPECT_DOUBLE_EQ(r.figures.lex8hDb, expected.lex8hDb);
    EXPECT_DOUBLE_EQ(*r.figures.expandedDb, *expected.expandedDb);
    // Task C's 94 dB run plus the 20 dB peak offset.
    EXPECT_DOUBLE_EQ(r.cPeakDb, 114.0);
    // B's samples 88 to 92 dB: spread 4 dB; and the missed minute noted.
    ASSERT_EQ(r.figures.findings.size(), 2u);
    EXPECT_EQ(r.figures.findings[0].kind, FindingKind::TaskSpread);
    EXPECT_EQ(r.figures.findings[0].task, 1);
    const Finding &missed = r.figures.findings[1];
    EXPECT_EQ(missed.kind, FindingKind::SampleMissedSeconds);
    EXPECT_EQ(missed.task, 1);
    EXPECT_EQ(missed.sample, 1);
    EXPECT_EQ(missed.value, 240);
    EXPECT_EQ(missed.limit, 60);
}

// The opener counts its calls; the callback gets each second with its task and sample index and
// collects the stamps.
TEST(SurveyResults, ALogOfSeveralSamplesIsReadOnceAndEachGetsItsOwnSeconds) {
    ThreeTasks t;
    int opened = 0;
    const LogOpener counting = [&](const std::string &path, std::string &error) {
        ++opened;
        return t.logs.opener()(path, error);
    };
    std::map<std::pair<int, std::size_t>, std::vector<int64_t>> seconds;
    SurveyResult r;
    std::string error;
    ASSERT_TRUE(evaluateSurvey(t.survey, r, error, counting, [&](int task, std::size_t sample, const SecondRecord &s) {
        seconds[{task, sample}].push_back(s.timeMs);
    })) << error;
    EXPECT_EQ(opened, 1) << "nine samples of one day's log";
    ASSERT_EQ(seconds.size(), 9u);
    for (const auto &[where, times] : seconds) {
        const auto [task, sample] = where;
        SCOPED_TRACE(testing::Message() << task << "." << sample);
        // Each sample's 300 seconds (task B's second with its missed minute), its own range only.
        ASSERT_EQ(times.size(), 300u);
        const int64_t from = minute(task * 15 + 5 * int(sample));
        // Stamps are second ends, so the first is one second after the range start and the last
        // equals its end.
        EXPECT_EQ(times.front(), from + 1000);
        EXPECT_EQ(times.back(), from + 300'000);
    }
    // Computing again without a callback into the same result gives the same LEX,8h and missed
    // seconds, so the callback does not alter the figures and the result is rebuilt rather than
    // added to.
    const SurveyResult once = r;
    ASSERT_TRUE(evaluateSurvey(t.survey, r, error, t.logs.opener())) << error;
    EXPECT_EQ(r.figures.lex8hDb, once.figures.lex8hDb);
    EXPECT_EQ(r.taskSamples[1][1].missedSeconds, 60u);
}

TEST(SurveyResults, JobAndFullDaySurveysTakeTheirSamplesAndTe) {
    Logs logs;
    const double days[] = {88.0, 91.9, 87.6, 90.4, 89.0, 88.4};  // ISO 9612 Annex F
    Survey s;
    // Each log is 600 s at one day's level; in the full-day strategy each log is one sample, with
    // Te of 9 h 15 min.
    s.strategy = Strategy::FullDay;
    s.teS = 9 * 3600 + 15 * 60;
    for (int d = 0; d < 6; ++d) {
        const std::string path = "/p/day" + std::to_string(d) + ".csv";
        logs.files[path] = logOf({{600, float(days[d])}});
        s.samples.push_back(sampleOf(path));
    }
    SurveyResult r;
    std::string error;
    ASSERT_TRUE(evaluateSurvey(s, r, error, logs.opener())) << error;
    // Tolerances of 0.05 dB allow for rounding of the expected values to one decimal.
    EXPECT_NEAR(r.figures.lex8hDb, 90.1, 0.05);
    EXPECT_NEAR(*r.figures.expandedDb, 3.4, 0.05);
    ASSERT_EQ(r.samples.size(), 6u);

    // Job-based: the group is the workers named unless its size is given.
    s.strategy = Strategy::Job;
    s.workers = {"A", "B", "C", "D", "E", "F"};  // 6 members: 5.5 h needed, 6 × 10 min measured
    ASSERT_TRUE(evaluateSurvey(s, r, error, logs.opener())) << error;
    ASSERT_EQ(r.figures.findings.size(), 1u);
    // The six samples of 600 s add up to 3600 s, the value of the finding; other holds the group
    // size, here the six named workers.
    EXPECT_EQ(r.figures.findings[0].kind, FindingKind::JobDurationShort);
    EXPECT_EQ(r.figures.findings[0].value, 3600.0);
    EXPECT_EQ(r.figures.findings[0].other, 6.0);
    // A group size given overrides the count of workers.
    s.groupSize = 20;
    ASSERT_TRUE(evaluateSurvey(s, r, error, logs.opener())) << error;
    EXPECT_EQ(r.figures.findings[0].other, 20.0);
}

// Each error is prefixed with the path of the field at fault, with zero-based indices, so tasks[1]
// is task B.
TEST(SurveyResults, ASurveyThatCannotBeComputedNamesTheFieldAtFault) {
    Logs logs;
    logs.files["/p/day.csv"] = logOf({{600, 85}});
    logs.files["/p/bad.csv"] = "time,seconds\n";
    auto task = [](std::vector<Sample> samples) {
        Survey s;
        s.tasks = {Task{"A", 3600, 0, {sampleOf("/p/day.csv")}}, Task{"B", 3600, 0, std::move(samples)}};
        return s;
    };
    Survey job;
    job.strategy = Strategy::Job;
    job.samples = {sampleOf("/p/day.csv")};
    // The copy has Te but no samples, so the failure moves from the missing Te to the missing
    // samples.
    Survey jobWithoutSamples = job;
    jobWithoutSamples.teS = 8 * 3600;
    jobWithoutSamples.samples.clear();
    struct Case {
        Survey survey;
        std::string error;
    } cases[] = {
        {Survey{}, "tasks: no task to compute LEX,8h from"},
        {task({}), "tasks[1].samples: no sample of the task \"B\""},
        {task({sampleOf("/p/day.csv"), sampleOf("/p/gone.csv")}),
         "tasks[1].samples[1].log: cannot read /p/gone.csv (No such file or directory)"},
        {task({sampleOf("/p/bad.csv")}),
         "tasks[1].samples[0].log: /p/bad.csv: line 1: no metadata block: not a level log written by vtconf-cli log "
         "or the level history window"},
        {task({sampleOf("/p/day.csv", minute(20), minute(30))}),
         "tasks[1].samples[0]: no A-weighted second with a level was measured within the sample's time range"},
        {job, "te: required for strategy job (the effective duration of the working day, e.g. 8h)"},
        {jobWithoutSamples, "samples: no sample to compute LEX,8h from"},
    };
    for (const Case &c : cases) {
        SurveyResult r;
        std::string error;
        EXPECT_FALSE(evaluateSurvey(c.survey, r, error, logs.opener()));
        EXPECT_EQ(error, c.error);
    }
}

// The log is written under logs/ in a folder beside the survey file; after the folder is renamed
// the survey must still find it, so the logs are resolved from the survey file's location.
TEST(SurveyResults, AFolderOfASurveyAndItsLogsComputesTheSameAfterItMoved) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(vt::test::MakeTempDir("vtconf-survey"));
    const fs::path folder = root / "hala3";
    fs::create_directories(folder / "logs");
    ThreeTasks t;
    std::ofstream(folder / "logs" / "day.csv", std::ios::binary) << t.logs.files["/p/day.csv"];
    for (Task &task : t.survey.tasks)
        for (Sample &sample : task.samples) sample.log = (folder / "logs" / "day.csv").generic_string();
    const std::string surveyPath = (folder / "survey.json").generic_string();
    std::ofstream(surveyPath, std::ios::binary) << surveyFileText(t.survey, surveyPath);

    auto computed = [](const std::string &path) {
        Survey s;
        SurveyResult r;
        std::string error;
        EXPECT_TRUE(loadSurvey(path, s, error)) << error;
        // With no opener given the logs are read from disk.
        EXPECT_TRUE(evaluateSurvey(s, r, error)) << error;
        return r.figures.lex8hDb;
    };
    const double before = computed(surveyPath);
    // The task-based result for the three-task day written above.
    EXPECT_NEAR(before, 90.18, 0.005);
    fs::rename(folder, root / "przekazane");
    EXPECT_DOUBLE_EQ(computed((root / "przekazane" / "survey.json").generic_string()), before);

    Survey s;
    std::string error;
    // A missing survey file fails with the OS reason alone.
    EXPECT_FALSE(loadSurvey((root / "nic.json").generic_string(), s, error));
    EXPECT_EQ(error, "cannot be read (No such file or directory)");
    // Removes the folder made for this test, including the moved survey and log.
    fs::remove_all(root);
}

}  // namespace
}  // namespace vt::survey
