// vtconf-cli's log and calibrate against the virtual dosimeter in step mode:
// every poll is one device second, and the clock moves one poll at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "exposure/level_log.h"
#include "protocol/DeviceSettings.h"
#include "protocol/commands.h"
#include "tests/cli/cli_support.h"
#include "tests/support/test_os.h"

namespace vt::test {
namespace {

using F = SettingsField;

// The device's own settings, clock fields aside (a restore writes the PC clock).
bool sameSettingsButClock(const DeviceSettings &a, const DeviceSettings &b) {
    return std::equal(a.bytes.begin(), a.bytes.begin() + 25, b.bytes.begin()) &&
           std::equal(a.bytes.begin() + 32, a.bytes.end(), b.bytes.begin() + 32);
}

// The last two commands: the settings written back, then Stop.
bool endsWithRestore() {
    const std::vector<uint32_t> codes = CommandsSent();
    return codes.size() >= 2 && codes[codes.size() - 2] == WriteSettings && codes.back() == DeviceControl &&
           !vdosim_is_live();
}

class CliLog : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        SetEnv("TZ", "UTC");
        tzset();
        vdosim_set_ambient(85.0);
    }
    void TearDown() override {
        UnsetEnv("TZ");
        tzset();
        CliTest::TearDown();
    }
};

TEST_F(CliLog, TenSecondsGiveAHeaderAndTenLinesAndTheDeviceItsSettingsBack) {
    const DeviceSettings own = DeviceSettingsNow();
    FakeTime time;
    DeviceSettings live;
    time.between = [&](int waits) {
        if (waits == 3) live = DeviceSettingsNow();
        return false;
    };
    const CliResult r = RunCli({"--simulator", "log", "--duration", "10s", "--weighting", "c", "--time-constant",
                                "slow", "--poll-ms", "1000"},
                               &time);
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::vector<std::string> lines = r.outLines();
    ASSERT_EQ(lines.size(), 11u) << r.out;
    EXPECT_EQ(lines[0], levelLogHeader());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const std::vector<std::string> f = CsvFields(lines[i]);
        ASSERT_EQ(f.size(), 10u);
        EXPECT_EQ(f[0], "2026-12-14T09:30:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "+00:00");
        EXPECT_EQ(f[1], std::to_string(i));
        EXPECT_FALSE(f[2].empty());
        EXPECT_NEAR(std::stod(f[7]), 89.0, 6.0) << "85 dB(A) ambient, C-weighted";
    }
    EXPECT_EQ(live.get(F::Weighting), 1u);
    EXPECT_EQ(live.get(F::TimeConstant), 1u);
    EXPECT_TRUE(endsWithRestore());
    EXPECT_TRUE(sameSettingsButClock(DeviceSettingsNow(), own));
    for (const char *text : {"10 lines", "LCeq,T", "LEX,8h", "daily dose", "OSHA dose", "own settings back"})
        EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
}

TEST_F(CliLog, ADevicePulledAndPluggedBackGivesAGapAndLosesNoLine) {
    // A steady 85 dB before the gap and 95 dB after it: the running LAeq
    // adds both runs up.
    vdosim_set_calibrator(85.0);
    FakeTime time;
    time.between = [](int waits) {
        if (waits == 4) vdosim_set_plugged(0);
        if (waits == 9) {
            vdosim_set_calibrator(95.0);
            vdosim_set_plugged(1);
        }
        return false;
    };
    const CliResult r =
        RunCli({"--simulator", "log", "--duration", "10s", "--output", dir + "/day.csv", "--poll-ms", "1000"}, &time);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::FILE *f = std::fopen((dir + "/day.csv").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string csv;
    for (int c; (c = std::fgetc(f)) != EOF;) csv += char(c);
    std::fclose(f);
    CliResult file;
    file.out = csv;
    const std::vector<std::string> lines = file.outLines();
    ASSERT_EQ(lines.size(), 11u) << csv;
    EXPECT_EQ(csv.back(), '\n');
    // Seconds 1 to 3 before the device left, 4 to 10 after it came back, at
    // 09:30:01 to :03 and from :10 on.
    const char *times[] = {"01", "02", "03", "10", "11", "12", "13", "14", "15", "16"};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const std::vector<std::string> fields = CsvFields(lines[i]);
        ASSERT_EQ(fields.size(), 10u);
        EXPECT_EQ(fields[0], std::string("2026-12-14T09:30:") + times[i - 1] + "+00:00");
        EXPECT_EQ(fields[1], std::to_string(i)) << "measured seconds go on across the gap";
    }
    const double laeq = 10.0 * std::log10((3 * std::pow(10.0, 8.5) + 7 * std::pow(10.0, 9.5)) / 10.0);
    EXPECT_NEAR(std::stod(CsvFields(lines[3])[7]), 85.0, 0.01);
    EXPECT_NEAR(std::stod(CsvFields(lines[10])[7]), laeq, 0.01) << "the running LAeq goes on across the gap";
    EXPECT_NE(r.err.find("lost at 2026-12-14T09:30:04+00:00"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("back at 2026-12-14T09:30:09+00:00"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 interruption"), std::string::npos) << r.err;
    EXPECT_TRUE(endsWithRestore());
}

TEST_F(CliLog, AnotherDosimeterPluggedInMeanwhileIsLeftAlone) {
    FakeTime time;
    int exchangesWithStranger = -1;
    time.between = [&](int waits) {
        if (waits == 3) vdosim_set_plugged(0);
        if (waits == 4) {
            vdosim_set_serial("S077777");
            vdosim_set_plugged(1);
            exchangesWithStranger = vdosim_log_count();
        }
        if (waits == 7) {
            exchangesWithStranger = vdosim_log_count() - exchangesWithStranger;
            vdosim_set_plugged(0);
        }
        if (waits == 8) {
            vdosim_set_serial("S012345");
            vdosim_set_plugged(1);
        }
        return false;
    };
    const CliResult r = RunCli({"--simulator", "log", "--duration", "4s", "--poll-ms", "1000"}, &time);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(exchangesWithStranger, 0);
    EXPECT_EQ(r.outLines().size(), 5u) << r.out;
    EXPECT_NE(r.err.find("another dosimeter (serial 077777)"), std::string::npos) << r.err;
    EXPECT_TRUE(endsWithRestore());
}

TEST_F(CliLog, EndedWhileTheDeviceIsAwayKeepsTheLinesAndSaysTheSettingsAreNotBack) {
    FakeTime time;
    time.between = [](int waits) {
        if (waits == 3) vdosim_set_plugged(0);
        return waits == 6;  // Ctrl-C
    };
    const CliResult r = RunCli({"--simulator", "log"}, &time);
    EXPECT_EQ(r.rc, 4);
    EXPECT_EQ(r.outLines().size(), 3u) << r.out;
    EXPECT_NE(r.err.find("could not be given back"), std::string::npos) << r.err;
}

TEST_F(CliLog, AnOutputThatFailsEndsTheLogWithTheSettingsBack) {
    const CliResult r = RunCli({"--simulator", "log", "--output", "/dev/full"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("cannot write the log"), std::string::npos) << r.err;
    EXPECT_TRUE(endsWithRestore());
}

TEST_F(CliLog, BadOptionsExitOneBeforeTheDeviceIsTouched) {
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"--weighting", "B"}, {"--time-constant", "medium"}, {"--duration", "0s"}, {"--duration", "8x"},
             {"--output", "/nonexistent/dir/log.csv"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        vdosim_log_clear();
        args.insert(args.begin(), {"--simulator", "log"});
        EXPECT_EQ(RunCli(args).rc, 1);
        EXPECT_EQ(vdosim_log_count(), 0);
    }
}

// ---- calibrate ----

DeviceSettings withGain(double gain) {
    DeviceSettings s = DeviceSettingsNow();
    s.set(F::CalibrationGain, uint32_t(gain * double(kUnityCalibrationGain)));
    vdosim_set_settings(s.bytes.data());
    return s;
}

TEST_F(CliLog, CalibrateCorrectsAMiscalibratedDevice) {
    withGain(1.12);  // reads about 1 dB high
    vdosim_set_calibrator(94.0);
    FakeTime time;
    const CliResult r = RunCli({"--simulator", "calibrate", "--lref", "93.8"}, &time);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("old gain     1.120000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("new gain     0.977"), std::string::npos) << r.out;
    EXPECT_GE(time.waits, 5) << "the level counts only after 5 s";
    const double gain = double(DeviceSettingsNow().get(F::CalibrationGain)) / double(kUnityCalibrationGain);
    EXPECT_NEAR(gain, std::pow(10.0, -0.2 / 20.0), 1e-4);
    EXPECT_TRUE(endsWithRestore());

    // The calibrated device now reads the calibrator's level.
    const CliResult log = RunCli({"--simulator", "log", "--duration", "3s"});
    ASSERT_EQ(log.rc, 0) << log.err;
    for (std::size_t i = 1; i < log.outLines().size(); ++i)
        EXPECT_NEAR(std::stod(CsvFields(log.outLines()[i])[2]), 93.8, 0.02);
}

TEST_F(CliLog, CalibrateOutsideTheWindowWritesNothingAndExitsFour) {
    const DeviceSettings own = withGain(1.12);
    vdosim_set_calibrator(90.0);
    const CliResult r = RunCli({"--simulator", "calibrate", "--lref", "94"});
    EXPECT_EQ(r.rc, 4);
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(sameSettingsButClock(DeviceSettingsNow(), own)) << "the old gain is back";
    EXPECT_TRUE(endsWithRestore());

    vdosim_log_clear();
    EXPECT_EQ(RunCli({"--simulator", "calibrate", "--lref", "95"}).rc, 1);
    EXPECT_EQ(RunCli({"--simulator", "calibrate"}).rc, 1);
    EXPECT_EQ(vdosim_log_count(), 0);
}

}  // namespace
}  // namespace vt::test
