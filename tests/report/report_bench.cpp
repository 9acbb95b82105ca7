// vtconf-report on a full day of seconds: a CSV of 86 400 lines (and of two
// days, to show that memory stays with the chart's one-day ring) read,
// summarised and written as a PDF. Prints the wall time of each run and the
// process's peak resident memory after each size. Not run by the tests.
//   report_bench [runs]
#include <QGuiApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>

#include "exposure/level_csv.h"
#include "report/report_cli.h"
#include "tests/support/report_fixture.h"

namespace {

constexpr int64_t kStartMs = 1'797'235'200'000;  // 2026-12-14T08:00:00Z

// A working day's levels: a slow swing between 70 and 95 dB(A), with missed
// seconds now and then and a C-weighted hour in the middle.
void writeLog(const std::string &path, int64_t seconds) {
    vt::LevelCsvWriter w;
    const vt::LevelCsvMetadata m = vt::test::fixtureMetadata("BENCH-1", kStartMs);
    std::ofstream out(path, std::ios::binary);
    out << w.begin(m);
    for (int64_t i = 0; i < seconds; ++i) {
        vt::SecondRecord s;
        s.timeMs = kStartMs + i * 1000;
        s.serial = vt::serialTextOf(m.serial);
        s.measured = i % 997 != 500;
        s.weighting = (i / 3600) % 24 == 12 ? vt::kWeightingC : vt::kWeightingA;
        s.segment = uint32_t(s.weighting);
        if (s.measured) {
            s.deviceSeconds = uint32_t(i + 1);
            s.leq = float(82.5 + 12.5 * std::sin(double(i) / 900.0));
            s.min = s.leq - 4;
            s.max = s.leq + 3;
            s.peak = s.leq + 25;
        }
        out << w.line(s);
    }
}

long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    // No calibration records: the report says so (on standard error too).
    setenv("VTCONF_RECORDS", dir.filePath(QStringLiteral("none.sqlite")).toLocal8Bit().constData(), 1);
    for (int64_t seconds : {int64_t(86400), int64_t(2 * 86400)}) {
        const std::string log = dir.filePath(QStringLiteral("day.csv")).toStdString();
        const std::string pdf = dir.filePath(QStringLiteral("day.pdf")).toStdString();
        writeLog(log, seconds);
        double best = 1e9, total = 0;
        for (int r = 0; r < runs; ++r) {
            std::string a0 = "vtconf-report", a2 = "--output", a4 = "--force";
            std::string l = log, o = pdf;
            char *args[] = {a0.data(), l.data(), a2.data(), o.data(), a4.data()};
            const auto t0 = std::chrono::steady_clock::now();
            const int rc = vt::report::run(int(std::size(args)), args, stdout, stderr);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (rc != 0) return rc;
            best = std::min(best, s);
            total += s;
        }
        std::printf("%lld seconds: best %.3f s, mean %.3f s of %d runs; peak resident memory %ld kB\n",
                    static_cast<long long>(seconds), best, total / runs, runs, peakRssKb());
    }
    return 0;
}
