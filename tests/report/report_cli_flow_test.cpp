// The way a safety officer takes: `vtconf-cli --simulator log` writes the
// day's CSV, `vtconf-cli calibrate --check` records the check after it, and
// vtconf-report finds that dosimeter's checks around the log in the records:
// the log's serial and the records' serial name the same dosimeter.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "records/records.h"
#include "report/report_cli.h"
#include "tests/cli/cli_support.h"
#include "tests/report/pdf_text.h"
#include "tests/support/report_fixture.h"

namespace vt::test {
namespace {

class ReportFromCliLog : public CliTest {};

TEST_F(ReportFromCliLog, TheChecksOfTheCliStandBesideTheFiguresOfItsLog) {
    // The log two hours ago (the records stamp checks with the real clock).
    FakeTime time;
    time.clock = std::time(nullptr) - 7200;
    const std::time_t logStart = time.clock;
    const std::string csv = dir + "/day.csv";
    const CliResult log = RunCli({"--simulator", "log", "--duration", "2m", "--output", csv, "--poll-ms", "1000"},
                                 &time);
    ASSERT_EQ(log.rc, 0) << log.err;

    // The dosimeter as the records know it from the log's connect, and a
    // check of it before the log; the check after it made now by the CLI.
    const std::string store = dir + "/records.sqlite";
    std::vector<records::Device> devices;
    {
        records::OpenedStore s = records::openSqliteRecords(store);
        ASSERT_TRUE(s.store) << s.problem;
        ASSERT_TRUE(s.store->devices(devices));
        ASSERT_EQ(devices.size(), 1u);
        ASSERT_TRUE(s.store->appendEvent(fixtureCheck((int64_t(logStart) - 600) * 1000, 0.1, devices[0].serial)));
    }
    vdosim_set_calibrator(94.0);
    const CliResult check = RunCli({"--simulator", "calibrate", "--check", "--lref", "94"});
    ASSERT_EQ(check.rc, 0) << check.err;

    const std::string pdf = dir + "/day.pdf";
    std::string a0 = "vtconf-report", a2 = "--output";
    std::string l = csv, o = pdf;
    char *args[] = {a0.data(), l.data(), a2.data(), o.data()};
    ASSERT_EQ(report::run(4, args, stdout, stderr), 0);
    const std::string t = pdfText(pdf);
    for (const std::string &s : {devices[0].serial, devices[0].description, std::string("0:02:00"),
                                 std::string("zmierzono 94,10 dB (+0,10 dB)"), std::string("wyniki ważne")})
        EXPECT_NE(t.find(s), std::string::npos) << s << "\n" << t;
    EXPECT_EQ(t.find("brak sprawdzeń"), std::string::npos) << t;
}

// The issue's whole way in one process: three logs of the virtual dosimeter,
// each at its own level, a survey of them, and its report. One task of 8 h
// sampled at 84, 86 and 85 dB(A), 2 min each, with checks before (+0.10 dB)
// and after (+0.20 dB):
//   L(m) = 10 lg((10^8.4 + 10^8.6 + 10^8.5)/3) = 85.08 dB = LEX,8h (Tm = T0);
//   u1a = √((1² + 1² + 0²)/6) = 0.577, c1a = 1: u² = 0.333 + 1.5² + 1.0² =
//   3.583, u = 1.893, U = 1.65·1.893 = 3.12 → 3.1 dB; LEX,8h + U = 85.1 +
//   3.1 = 88.2 dB; both above 85 dB(A): the upper action value exceeded.
TEST_F(ReportFromCliLog, ThreeLogsOfTheVirtualDosimeterMakeASurveyWhoseReportStatesLexUAndTheVerdicts) {
    FakeTime time;  // 2026-12-14 09:30:00 UTC, on for every wait
    const std::time_t start = time.clock;
    const double levels[] = {84.0, 86.0, 85.0};
    for (int i = 0; i < 3; ++i) {
        vdosim_set_calibrator(levels[i]);
        const std::string csv = dir + "/s" + std::to_string(i + 1) + ".csv";
        const CliResult log = RunCli({"--simulator", "log", "--duration", "2m", "--output", csv, "--poll-ms", "1000"},
                                     &time);
        ASSERT_EQ(log.rc, 0) << log.err;
    }
    {
        records::OpenedStore s = records::openSqliteRecords(dir + "/records.sqlite");
        ASSERT_TRUE(s.store) << s.problem;
        std::vector<records::Device> devices;
        ASSERT_TRUE(s.store->devices(devices));
        ASSERT_EQ(devices.size(), 1u);
        ASSERT_TRUE(s.store->appendEvent(fixtureCheck((int64_t(start) - 600) * 1000, 0.1, devices[0].serial)));
        ASSERT_TRUE(s.store->appendEvent(fixtureCheck((int64_t(time.clock) + 300) * 1000, 0.2, devices[0].serial)));
    }
    const std::string survey = dir + "/pomiar.json";
    {
        std::FILE *f = std::fopen(survey.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(R"({"vtconf_survey": 1, "strategy": "task", "te": "8h", "company": "Odlewnia",
                      "tasks": [{"name": "Toczenie", "duration": "8h",
                                 "samples": [{"log": "s1.csv"}, {"log": "s2.csv"}, {"log": "s3.csv"}]}]})",
                   f);
        std::fclose(f);
    }
    const std::string pdf = dir + "/pomiar.pdf";
    std::string a0 = "vtconf-report", a1 = survey, a2 = "--output", a3 = pdf;
    char *args[] = {a0.data(), a1.data(), a2.data(), a3.data()};
    ASSERT_EQ(report::run(4, args, stdout, stderr), 0);
    const std::string t = pdfText(pdf);
    for (const char *part : {"Poziom ekspozycji LEX,8h", "85,1 dB", "3,1 dB (k = 1,65", "88,2 dB",
                             "> 85 dB(A): górny próg działania przekroczony", "ISO 9612: wyniki ważne",
                             "pomiar spełnia wymagania normy", "0:02:00", "84,0 dB", "86,0 dB", "85,0 dB"})
        EXPECT_NE(t.find(part), std::string::npos) << part << "\n" << t;
    std::size_t at = t.find("Ocena LEX,8h + U");
    ASSERT_NE(at, std::string::npos) << t;
    EXPECT_NE(t.substr(at, 300).find("górny próg działania przekroczony"), std::string::npos) << t.substr(at, 300);
}

}  // namespace
}  // namespace vt::test
