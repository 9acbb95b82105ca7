// The way a safety officer takes: `vtconf-cli --simulator log` writes the
// day's CSV, `vtconf-cli calibrate --check` records the check after it, and
// vtconf-report finds that dosimeter's checks around the log in the records:
// the log's serial and the records' serial name the same dosimeter.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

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

}  // namespace
}  // namespace vt::test
