// vtconf-report SURVEY.json --output REPORT.pdf, whole, on surveys of the
// sizes a survey has: 5 tasks × 3 samples of 15 minutes (each sample its own
// log, or all of them ranges of one day's log), and a full-day survey of
// three 8-hour logs. Each run reads the logs, computes the survey, draws a
// chart per sample and writes the PDF. The counter peak_rss_MB is the
// process's peak resident memory after the case (it only grows: run one case
// per process with --benchmark_filter to see each case's own).
//   survey_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "exposure/level_csv.h"
#include "report/report_cli.h"
#include "survey/survey_file.h"
#include "tests/support/report_fixture.h"

namespace {

constexpr int64_t kStartMs = 1'797'235'200'000;  // 2026-12-14T08:00:00Z
constexpr int kTasks = 5, kSamples = 3, kSampleSeconds = 15 * 60;

QTemporaryDir &folder() {
    static QTemporaryDir dir;
    return dir;
}
std::string pathOf(const std::string &name) { return folder().filePath(QString::fromStdString(name)).toStdString(); }

// A log of `seconds` seconds from `startMs`: levels swinging between 70 and
// 95 dB(A), a missed second now and then.
void writeLog(const std::string &path, int64_t startMs, int64_t seconds) {
    vt::LevelCsvWriter w;
    const vt::LevelCsvMetadata m = vt::test::fixtureMetadata("BENCH-1", startMs);
    std::ofstream out(path, std::ios::binary);
    out << w.begin(m);
    for (int64_t i = 0; i < seconds; ++i) {
        vt::SecondRecord s;
        s.timeMs = startMs + (i + 1) * 1000;
        s.serial = vt::serialTextOf(m.serial);
        s.measured = i % 997 != 500;
        s.segment = 1;
        if (s.measured) {
            s.deviceSeconds = uint32_t(i + 1);
            s.leq = float(82.5 + 12.5 * std::sin(double(i) / 300.0));
            s.min = s.leq - 4;
            s.max = s.leq + 3;
            s.peak = s.leq + 25;
        }
        out << w.line(s);
    }
}

std::string sampleJson(const std::string &log, std::optional<int64_t> from = {}, std::optional<int64_t> to = {}) {
    const vt::survey::Sample s = vt::survey::sampleBetween(log, from, to);
    std::string j = "{\"log\": \"" + log + "\"";
    if (s.from) j += ", \"from\": \"" + *s.from + "\", \"to\": \"" + *s.to + "\"";
    return j + "}";
}

// 5 tasks × 3 samples: each its own log, or 15 ranges of one log.
std::string taskSurvey(bool oneLog) {
    const std::string name = oneLog ? "tasks-one-log.json" : "tasks.json";
    const std::string path = pathOf(name);
    if (oneLog) writeLog(pathOf("day.csv"), kStartMs, int64_t(kTasks) * kSamples * kSampleSeconds);
    std::string tasks;
    for (int t = 0; t < kTasks; ++t) {
        std::string samples;
        for (int n = 0; n < kSamples; ++n) {
            const int k = t * kSamples + n;
            const int64_t from = kStartMs + int64_t(k) * kSampleSeconds * 1000;
            std::string sample;
            if (oneLog) {
                sample = sampleJson("day.csv", from, from + int64_t(kSampleSeconds) * 1000);
            } else {
                const std::string log = "s" + std::to_string(k) + ".csv";
                writeLog(pathOf(log), from, kSampleSeconds);
                sample = sampleJson(log);
            }
            samples += (n ? ", " : "") + sample;
        }
        tasks += std::string(t ? ", " : "") + "{\"name\": \"Zadanie " + std::to_string(t + 1) +
                 "\", \"duration\": \"1h30m\", \"duration_u\": \"15m\", \"samples\": [" + samples + "]}";
    }
    std::ofstream(path, std::ios::binary) << "{\"vtconf_survey\": 1, \"strategy\": \"task\", \"te\": \"7h30m\", "
                                             "\"tasks\": [" +
                                                 tasks + "]}";
    return path;
}

std::string fullDaySurvey() {
    std::string samples;
    for (int d = 0; d < 3; ++d) {
        const std::string log = "day" + std::to_string(d) + ".csv";
        writeLog(pathOf(log), kStartMs + int64_t(d) * 86'400'000, 8 * 3600);
        samples += (d ? ", " : "") + sampleJson(log);
    }
    const std::string path = pathOf("full-day.json");
    std::ofstream(path, std::ios::binary) << "{\"vtconf_survey\": 1, \"strategy\": \"full-day\", \"te\": \"8h\", "
                                             "\"samples\": [" +
                                                 samples + "]}";
    return path;
}

double peakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void report(benchmark::State &state, const std::string &survey) {
    const std::string pdf = pathOf("survey.pdf");
    for (auto _ : state) {
        std::string a0 = "vtconf-report", a1 = survey, a2 = "--output", a3 = pdf, a4 = "--force";
        char *args[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data()};
        if (vt::report::run(5, args, stdout, stderr) != 0) state.SkipWithError("vtconf-report failed");
    }
    state.counters["peak_rss_MB"] = peakRssMb();
}

void BM_TaskSurvey15Logs(benchmark::State &state) {
    static const std::string survey = taskSurvey(false);
    report(state, survey);
}
void BM_TaskSurveyRangesOfOneLog(benchmark::State &state) {
    static const std::string survey = taskSurvey(true);
    report(state, survey);
}
void BM_FullDaySurvey3x8h(benchmark::State &state) {
    static const std::string survey = fullDaySurvey();
    report(state, survey);
}
BENCHMARK(BM_TaskSurvey15Logs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TaskSurveyRangesOfOneLog)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FullDaySurvey3x8h)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    // No calibration records: the report says so (on standard error too).
    setenv("VTCONF_RECORDS", pathOf("none.sqlite").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
