// vtconf-cli's log and calibrate against the virtual dosimeter in step mode:
// every poll is one device second, and the clock moves one poll at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "exposure/level_csv.h"
#include "platform/instance_guard.h"
#include "platform/platform.h"
#include "protocol/DeviceSettings.h"
#include "protocol/commands.h"
#include "tests/cli/cli_support.h"
#include "tests/support/test_os.h"

namespace vt::test {
namespace {

using F = SettingsField;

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

using C = LevelCsvColumn;

std::string fileText(const std::string &path) {
    std::string text;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
        std::fclose(f);
    }
    return text;
}

void writeFile(const std::string &path, const std::string &text) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

TEST_F(CliLog, TenSecondsGiveMetadataAHeaderAndTenLinesAndTheDeviceItsSettingsBack) {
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
    EXPECT_EQ(r.out.rfind(std::string(kLevelCsvMagic) + "\n", 0), 0u) << r.out;
    for (const char *meta : {"# serial: S012345\n", "# weighting: C\n", "# time_constant: Slow\n", "# firmware: "})
        EXPECT_NE(r.out.find(meta), std::string::npos) << meta;
    EXPECT_NE(r.out.find("\n" + levelCsvHeader() + "\n"), std::string::npos);
    const std::vector<std::string> lines = CsvDataLines(r.out);
    ASSERT_EQ(lines.size(), 10u) << r.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        ASSERT_EQ(CsvFields(lines[i]).size(), kLevelCsvColumnCount);
        EXPECT_EQ(CsvField(lines[i], C::Time),
                  "2026-12-14T09:30:" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1) + "+00:00");
        EXPECT_EQ(CsvField(lines[i], C::Seconds), std::to_string(i + 1));
        EXPECT_EQ(CsvField(lines[i], C::Measured), "1");
        EXPECT_EQ(CsvField(lines[i], C::Weighting), "C");
        EXPECT_EQ(CsvField(lines[i], C::TimeConstant), "Slow");
        EXPECT_FALSE(CsvField(lines[i], C::Leq1s).empty());
        EXPECT_NEAR(std::stod(CsvField(lines[i], C::LeqRunning)), 89.0, 6.0) << "85 dB(A) ambient, C-weighted";
        // A-only figures are left empty for C levels.
        EXPECT_EQ(CsvField(lines[i], C::Lex8h), "");
        EXPECT_EQ(CsvField(lines[i], C::DailyDose), "");
        EXPECT_EQ(CsvField(lines[i], C::OshaDose), "");
    }
    EXPECT_EQ(live.get(F::Weighting), 1u);
    EXPECT_EQ(live.get(F::TimeConstant), 1u);
    EXPECT_TRUE(endsWithRestore());
    EXPECT_TRUE(SameSettingsButClock(DeviceSettingsNow(), own));
    for (const char *text : {"10 lines", "10 of 10 seconds measured (0 missed)", "LCeq,T", "max peak LCpk",
                             "for A-weighted levels only", "own settings back"})
        EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    EXPECT_EQ(r.err.find('%'), std::string::npos) << "no dose from C levels\n" << r.err;
}

TEST_F(CliLog, ADevicePulledAndPluggedBackGivesMissedLinesOnAContinuousTimeBase) {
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
    const CliResult r = RunCli({"--simulator", "log", "--duration", "10s", "--output", dir + "/day.csv", "--poll-ms",
                                "1000"},
                               &time);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string csv = fileText(dir + "/day.csv");
    const std::vector<std::string> lines = CsvDataLines(csv);
    // Seconds 1 to 3 measured at 09:30:01 to :03, 4 to 9 missed while the
    // device was away, 10 to 16 measured after it came back.
    ASSERT_EQ(lines.size(), 16u) << csv;
    EXPECT_EQ(csv.back(), '\n');
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const bool measured = i < 3 || i >= 9;
        EXPECT_EQ(CsvField(lines[i], C::Time),
                  "2026-12-14T09:30:" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1) + "+00:00");
        EXPECT_EQ(CsvField(lines[i], C::Seconds), std::to_string(i + 1)) << "the time base goes on across the gap";
        EXPECT_EQ(CsvField(lines[i], C::Measured), measured ? "1" : "0");
        EXPECT_EQ(CsvField(lines[i], C::Leq1s).empty(), !measured);
    }
    EXPECT_NE(CsvField(lines[9], C::Segment), CsvField(lines[2], C::Segment)) << "a reconnect starts a segment";
    const double laeq = 10.0 * std::log10((3 * std::pow(10.0, 8.5) + 7 * std::pow(10.0, 9.5)) / 10.0);
    EXPECT_NEAR(std::stod(CsvField(lines[2], C::LeqRunning)), 85.0, 0.01);
    EXPECT_NEAR(std::stod(CsvField(lines[15], C::LeqRunning)), laeq, 0.01) << "the running LAeq goes on";
    EXPECT_NE(r.err.find("lost at 2026-12-14T09:30:04+00:00"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("back at 2026-12-14T09:30:09+00:00"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("10 of 16 seconds measured (6 missed)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("OSHA dose"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("over the measured seconds only"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 interruption"), std::string::npos) << r.err;
    EXPECT_TRUE(endsWithRestore());
}

TEST_F(CliLog, SecondsTheProcessMissedAreWrittenAsUnmeasuredLines) {
    // Held for 3 s (a stopped process): the device's count jumps by 4.
    FakeTime time;
    time.between = [](int waits) {
        // Two seconds read; the next read finds 6 (it adds one): 3, 4 and 5 were missed.
        if (waits == 3) vdosim_set_seconds(5);
        return false;
    };
    const CliResult r = RunCli({"--simulator", "log", "--duration", "5s", "--poll-ms", "1000"}, &time);
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::vector<std::string> lines = CsvDataLines(r.out);
    ASSERT_EQ(lines.size(), 8u) << r.out;
    std::string measured;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(CsvField(lines[i], C::Seconds), std::to_string(i + 1));
        measured += CsvField(lines[i], C::Measured);
    }
    EXPECT_EQ(measured, "11000111");
    EXPECT_NE(r.err.find("5 of 8 seconds measured (3 missed)"), std::string::npos) << r.err;
}

TEST_F(CliLog, ShiftLengthGivesLexOverTheShift) {
    vdosim_set_calibrator(85.0);
    const CliResult r = RunCli({"--simulator", "log", "--duration", "4s", "--shift", "8h"});
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::vector<std::string> lines = CsvDataLines(r.out);
    ASSERT_EQ(lines.size(), 4u);
    // 85 dB(A) measured, taken as the level of an 8-hour shift: LEX,8h 85.
    EXPECT_NEAR(std::stod(CsvField(lines[3], C::Lex8h)), 85.0, 0.02);
    EXPECT_NE(r.out.find("# shift_seconds: 28800\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("LEX,8h 85.0 dB (Te 8:00:00 given)"), std::string::npos) << r.err;
}

// Te is the working day the log is part of: a Te shorter than the time to
// be logged, or longer than a day, is refused before the device is touched;
// one the log outgrows ends it with exit 1, the lines kept and LEX,8h with
// that Te left empty.
TEST_F(CliLog, ATeTheLogDoesNotFitInIsRefused) {
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"--shift", "25h"}, {"--shift", "5s", "--duration", "10s"}}) {
        SCOPED_TRACE(args[1]);
        vdosim_log_clear();
        args.insert(args.begin(), {"--simulator", "log"});
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.rc, 1);
        EXPECT_NE(r.err.find("--shift: Te "), std::string::npos) << r.err;
        EXPECT_EQ(vdosim_log_count(), 0);
    }
    FakeTime time;
    time.between = [](int waits) { return waits == 11; };  // Ctrl-C after ten seconds
    const CliResult r = RunCli({"--simulator", "log", "--shift", "5s", "--poll-ms", "1000"}, &time);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("--shift: Te 0:00:05 is shorter than the exposure measured, 0:00:"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("the lines are kept"), std::string::npos) << r.err;
    const std::vector<std::string> lines = CsvDataLines(r.out);
    ASSERT_GE(lines.size(), 7u) << r.out;
    EXPECT_FALSE(CsvField(lines[4], C::Lex8h).empty()) << "5 s measured: within Te";
    EXPECT_TRUE(CsvField(lines[5], C::Lex8h).empty()) << "6 s measured: Te refused";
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
    for (const std::string &line : CsvDataLines(r.out)) EXPECT_EQ(CsvField(line, C::Serial), "S012345");
    EXPECT_NE(r.err.find("4 of 10 seconds measured"), std::string::npos) << r.err;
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
    EXPECT_EQ(CsvDataLines(r.out).size(), 2u) << r.out;
    EXPECT_NE(r.err.find("could not be given back"), std::string::npos) << r.err;
}

TEST_F(CliLog, AnOutputThatFailsEndsTheLogWithTheSettingsBack) {
    const CliResult r = RunCli({"--simulator", "log", "--output", "/dev/full", "--force"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("cannot write the log (No space left on device)"), std::string::npos) << r.err;
    EXPECT_TRUE(endsWithRestore());
}

std::unique_ptr<platform::InstanceLock> &heldDevice() {
    static std::unique_ptr<platform::InstanceLock> lock;
    return lock;
}

TEST_F(CliLog, AnExistingFileIsLeftByteForByteWhateverEndsTheRun) {
    const std::string path = dir + "/yesterday.csv";
    const std::string old = "# yesterday's log\nline 1\nline 2\n";
    struct Case {
        const char *what;
        std::vector<std::string> extra;
        void (*setup)();
        int rc;
    } cases[] = {
        {"refused", {}, [] {}, 1},
        {"refused with standard output named too", {"--duration", "2s"}, [] {}, 1},
        {"no dosimeter", {"--force"}, [] { vdosim_set_plugged(0); }, 2},
        {"in use",
         {"--append"},
         [] {
             // Another program holds the dosimeter, as the window would.
             useDeviceLocks(true);
             heldDevice() = claimDevice("S012345").lock;
             ASSERT_NE(heldDevice(), nullptr);
         },
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, old);
        c.setup();
        std::vector<std::string> args{"--simulator", "log", "--output", path};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CliResult r = RunCli(args);
        heldDevice().reset();
        useDeviceLocks(false);
        vdosim_set_plugged(1);
        EXPECT_EQ(r.rc, c.rc) << r.err;
        EXPECT_EQ(fileText(path), old);
        if (c.rc == 1) {
            EXPECT_NE(r.err.find("already exists; it was left as it is"), std::string::npos) << r.err;
        }
    }
}

TEST_F(CliLog, AppendContinuesTheFileWithANewBlockAndForceReplacesIt) {
    const std::string path = dir + "/shift.csv";
    ASSERT_EQ(RunCli({"--simulator", "log", "--duration", "3s", "--output", path}).rc, 0);
    const std::string first = fileText(path);
    ASSERT_EQ(CsvDataLines(first).size(), 3u);
    ASSERT_EQ(RunCli({"--simulator", "log", "--duration", "2s", "--output", path, "--append"}).rc, 0);
    const std::string both = fileText(path);
    EXPECT_EQ(both.rfind(first, 0), 0u) << "the old lines stay as they were";
    EXPECT_EQ(CsvDataLines(both).size(), 5u);
    EXPECT_NE(both.find(kLevelCsvMagic, first.size()), std::string::npos) << "a new metadata block";
    ASSERT_EQ(RunCli({"--simulator", "log", "--duration", "1s", "--output", path, "--force"}).rc, 0);
    EXPECT_EQ(CsvDataLines(fileText(path)).size(), 1u);
    // "-" is standard output, whatever file of that name exists.
    writeFile(dir + "/-", "keep");
    const CliResult r = RunCli({"--simulator", "log", "--duration", "1s", "--output", "-"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(CsvDataLines(r.out).size(), 1u);
}

TEST_F(CliLog, BadOptionsExitOneBeforeTheDeviceIsTouched) {
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"--weighting", "B"},
                                               {"--time-constant", "medium"},
                                               {"--duration", "0s"},
                                               {"--duration", "8x"},
                                               {"--shift", "8y"},
                                               {"--append", "--force", "--output", "x.csv"},
                                               {"--append"},
                                               {"--force"}}) {
        SCOPED_TRACE(args[0]);
        vdosim_log_clear();
        args.insert(args.begin(), {"--simulator", "log"});
        EXPECT_EQ(RunCli(args).rc, 1);
        EXPECT_EQ(vdosim_log_count(), 0);
    }
}

TEST_F(CliLog, AnUnwritablePathExitsOneWithoutLiveMode) {
    const CliResult r = RunCli({"--simulator", "log", "--output", "/nonexistent/dir/log.csv"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("cannot write /nonexistent/dir/log.csv (No such file or directory)"), std::string::npos)
        << r.err;
    for (uint32_t code : CommandsSent()) EXPECT_NE(code, WriteSettings) << "live mode never entered";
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
    for (const std::string &line : CsvDataLines(log.out))
        EXPECT_NEAR(std::stod(CsvField(line, LevelCsvColumn::Leq1s)), 93.8, 0.02);
}

TEST_F(CliLog, CalibrateOutsideTheWindowWritesNothingAndExitsFour) {
    const DeviceSettings own = withGain(1.12);
    vdosim_set_calibrator(90.0);
    const CliResult r = RunCli({"--simulator", "calibrate", "--lref", "94"});
    EXPECT_EQ(r.rc, 4);
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(SameSettingsButClock(DeviceSettingsNow(), own)) << "the old gain is back";
    EXPECT_TRUE(endsWithRestore());

    vdosim_log_clear();
    EXPECT_EQ(RunCli({"--simulator", "calibrate", "--lref", "95"}).rc, 1);
    EXPECT_EQ(RunCli({"--simulator", "calibrate"}).rc, 1);
    EXPECT_EQ(vdosim_log_count(), 0);
}

}  // namespace
}  // namespace vt::test
