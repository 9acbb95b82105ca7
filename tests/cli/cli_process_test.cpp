// vtconf-cli as a process: termination signals during a log, the per-device
// locks shared with the window and other CLIs, the virtual set's state file
// across calls, and the built program with --simulator.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/cli.h"
#include "protocol/DeviceSettings.h"
#include "platform/instance_guard.h"
#include "tests/cli/cli_support.h"

namespace vt::test {
namespace {

using namespace std::chrono_literals;

std::string fileText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Data lines of a level log (metadata and header left out).
std::size_t lineCount(const std::string &path) { return CsvDataLines(fileText(path)).size(); }

// A child that runs a log in-process (the CLI with its own signal handling)
// on the virtual dosimeter in step mode, writing to files in `dir`. When the
// run ends the child checks that the device has its own settings back and is
// out of live mode: exit 0 only when the run gave 0 and that holds.
pid_t startLogChild(const std::string &dir, std::size_t silentAfterLines = 0, std::string serial = {}) {
    DeviceSettings own;
    vdosim_get_settings(own.bytes.data());
    // An earlier run's files must not count as this one's lines.
    std::remove((dir + "/log.csv").c_str());
    std::remove((dir + "/log.err").c_str());
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    cli::Environment env;
    env.out = std::fopen((dir + "/log.csv").c_str(), "w");
    env.err = std::fopen((dir + "/log.err").c_str(), "w");
    char prog[] = "vtconf-cli", sim[] = "--simulator", log[] = "log", poll[] = "--poll-ms", ms[] = "2",
         serialOption[] = "--serial";
    std::vector<char *> argv{prog, sim, log, poll, ms};
    if (!serial.empty()) argv.insert(argv.end(), {serialOption, serial.data()});
    argv.push_back(nullptr);
    if (silentAfterLines != 0)
        std::thread([dir, silentAfterLines] {
            while (lineCount(dir + "/log.csv") < silentAfterLines) std::this_thread::sleep_for(1ms);
            vdosim_inject_fault(VDOSIM_FAULT_STOPS_ANSWERING);  // reads now wait 30 s
        }).detach();
    const int rc = cli::run(int(argv.size() - 1), argv.data(), env);
    DeviceSettings now;
    vdosim_get_settings(now.bytes.data());
    const bool restored = !vdosim_is_live() && SameSettingsButClock(own, now);
    std::fclose(env.out);
    std::fclose(env.err);
    _exit(rc != 0 ? 100 + rc : restored ? 0 : 99);
}

bool waitForLines(const std::string &path, std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (lineCount(path) < n)
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::sleep_for(5ms);
    return true;
}

// The built vtconf-cli with `args`; its exit code and both outputs.
CliResult runProgram(const std::string &dir, const std::vector<std::string> &args) {
    const std::string outPath = dir + "/prog.out", errPath = dir + "/prog.err";
    return finishProgram(startProgram(VTCONF_CLI_PATH, args, outPath, errPath), outPath, errPath);
}

using CliProcess = CliTest;

TEST_F(CliProcess, SigintAndSigtermEndTheLogCleanlyWithTheSettingsBack) {
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        vdosim_set_ambient(80.0);
        const pid_t child = startLogChild(dir);
        ASSERT_TRUE(waitForLines(dir + "/log.csv", 6));
        kill(child, sig);
        EXPECT_EQ(waitExit(child), 0) << fileText(dir + "/log.err");
        const std::string csv = fileText(dir + "/log.csv");
        ASSERT_FALSE(csv.empty());
        EXPECT_EQ(csv.back(), '\n') << "no line is cut";
        std::size_t n = 0;
        for (const std::string &line : CsvDataLines(csv)) {
            ASSERT_EQ(CsvFields(line).size(), kLevelCsvColumnCount) << line;
            EXPECT_EQ(CsvField(line, LevelCsvColumn::Seconds), std::to_string(++n));
        }
        const std::string err = fileText(dir + "/log.err");
        EXPECT_NE(err.find("LAeq,T"), std::string::npos) << err;
        EXPECT_NE(err.find("own settings back"), std::string::npos) << err;
    }
}

TEST_F(CliProcess, ASignalDuringASlowButAnsweredReadStillGivesTheSettingsBack) {
    // Every reply takes a while: the signal nearly always lands during a read.
    vdosim_set_read_delay_ms(300);
    const pid_t child = startLogChild(dir);
    ASSERT_TRUE(waitForLines(dir + "/log.csv", 2));
    kill(child, SIGINT);
    EXPECT_EQ(waitExit(child), 0) << fileText(dir + "/log.err");
    const std::string err = fileText(dir + "/log.err");
    EXPECT_NE(err.find("own settings back"), std::string::npos) << err;
    vdosim_set_read_delay_ms(0);
}

TEST_F(CliProcess, AStoppedProcessGivesContinuousSecondsWithTheMissedOnesUnmeasured) {
    vdosim_set_step_mode(0);  // the device's seconds follow the wall clock while the log is stopped
    const pid_t child = startLogChild(dir);
    ASSERT_TRUE(waitForLines(dir + "/log.csv", 2));
    // Stopped (Ctrl+Z, a debugger) for a while: the seconds that end meanwhile
    // are not read, except the last, whose levels the next status still holds.
    std::this_thread::sleep_for(100ms);
    kill(child, SIGSTOP);
    std::this_thread::sleep_for(4400ms);
    kill(child, SIGCONT);
    const std::size_t stoppedAt = lineCount(dir + "/log.csv");
    ASSERT_TRUE(waitForLines(dir + "/log.csv", stoppedAt + 5));
    kill(child, SIGTERM);
    EXPECT_EQ(waitExit(child), 0) << fileText(dir + "/log.err");

    const std::vector<std::string> lines = CsvDataLines(fileText(dir + "/log.csv"));
    std::size_t unmeasured = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(CsvField(lines[i], LevelCsvColumn::Seconds), std::to_string(i + 1)) << "a continuous time base";
        const bool measured = CsvField(lines[i], LevelCsvColumn::Measured) == "1";
        unmeasured += !measured;
        // One run of the device's count from 1: each measured line has its own second.
        if (measured)
            EXPECT_EQ(CsvField(lines[i], LevelCsvColumn::DeviceSeconds), std::to_string(i + 1));
        else
            EXPECT_EQ(CsvField(lines[i], LevelCsvColumn::Leq1s), "");
    }
    EXPECT_GE(unmeasured, 3u);
    const std::string err = fileText(dir + "/log.err");
    EXPECT_NE(err.find("(" + std::to_string(unmeasured) + " missed)"), std::string::npos) << err;
    EXPECT_NE(err.find("OSHA dose"), std::string::npos) << err;
}

TEST_F(CliProcess, ASignalDuringASilentReadEndsTheLogAtOnceWithAMessage) {
    const pid_t child = startLogChild(dir, 3);
    ASSERT_TRUE(waitForLines(dir + "/log.csv", 3));
    std::this_thread::sleep_for(300ms);  // the next poll's read is waiting now
    const auto sent = std::chrono::steady_clock::now();
    kill(child, SIGINT);
    // The read alone would wait 30 s.
    EXPECT_EQ(waitExit(child, 10s), 100 + cli::kExitDevice);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 10s);
    const std::string err = fileText(dir + "/log.err");
    EXPECT_NE(err.find("own settings could not be given back"), std::string::npos) << err;
    const std::string csv = fileText(dir + "/log.csv");
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.back(), '\n') << "no line is cut";
}

// The built program with VDOSIM_DEVICES (and VDOSIM_STATE) set for it.
class CliSet : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        setenv("VDOSIM_DEVICES", "3", 1);
    }
    void TearDown() override {
        unsetenv("VDOSIM_DEVICES");
        unsetenv("VDOSIM_STATE");
        useDeviceLocks(false);
        CliTest::TearDown();
    }
};

TEST_F(CliSet, TwoProgramsUseTwoDosimetersAtOnceButNeverTheSameOne) {
    // The window holds the first dosimeter (its lock taken here as it takes it).
    useDeviceLocks(true);
    setDeviceLockHolderName("VtConf");
    DeviceClaim window = claimDevice("S012345");
    ASSERT_NE(window.lock, nullptr);
    const std::string windowName = "VtConf (pid " + std::to_string(getpid()) + ")";
    CliResult r = runProgram(dir, {"--simulator", "--serial", "012345", "status"});
    EXPECT_EQ(r.rc, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("the dosimeter 012345 is in use by " + windowName), std::string::npos) << r.err;
    r = runProgram(dir, {"--simulator", "--serial", "012346", "status"});
    EXPECT_EQ(r.rc, 0) << r.err;
    r = runProgram(dir, {"--simulator", "list"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("in use by " + windowName), std::string::npos) << r.out;
    EXPECT_EQ(r.outLines().size(), 3u) << r.out;
    window.lock.reset();

    // A CLI logging on the second dosimeter; another on the first at the same
    // time; a third on the second is refused, naming the first.
    vdosim_set_device_count(2);
    vdosim_select_device(1);
    vdosim_set_step_mode(1);
    const pid_t logging = startLogChild(dir, 0, "012346");
    ASSERT_TRUE(waitForLines(dir + "/log.csv", 2)) << fileText(dir + "/log.err");
    r = runProgram(dir, {"--simulator", "--serial", "012345", "settings", "show"});
    EXPECT_EQ(r.rc, 0) << r.err;
    r = runProgram(dir, {"--simulator", "--serial", "012346", "settings", "show"});
    EXPECT_EQ(r.rc, 3);
    EXPECT_NE(r.err.find("in use by vtconf-cli (pid " + std::to_string(logging) + ")"), std::string::npos) << r.err;
    // The window's single-instance rule is its own: a running CLI does not hold it.
    EXPECT_TRUE(acquireInstanceMutex());
    closeInstanceMutex();
    kill(logging, SIGTERM);
    EXPECT_EQ(waitExit(logging), 0) << fileText(dir + "/log.err");
    EXPECT_EQ(runProgram(dir, {"--simulator", "--serial", "012346", "settings", "show"}).rc, 0)
        << "free again once the log ended";
}

TEST_F(CliSet, WithAStateFileAScriptOfCallsTalksToOneSetOfDevices) {
    // Without it every call starts a fresh set, as before.
    ASSERT_EQ(runProgram(dir, {"--simulator", "--serial", "012346", "settings", "set", "weighting=C"}).rc, 0);
    EXPECT_NE(
        runProgram(dir, {"--simulator", "--serial", "012346", "settings", "show"}).out.find("weighting              A"),
        std::string::npos);

    setenv("VDOSIM_STATE", (dir + "/set.state").c_str(), 1);
    ASSERT_EQ(runProgram(dir, {"--simulator", "--serial", "012346", "settings", "set", "weighting=C"}).rc, 0);
    ASSERT_EQ(runProgram(dir, {"--simulator", "--serial", "012346", "settings", "save", dir + "/shift.vtu"}).rc, 0);
    EXPECT_NE(
        runProgram(dir, {"--simulator", "--serial", "012346", "settings", "show"}).out.find("weighting              C"),
        std::string::npos);
    EXPECT_NE(
        runProgram(dir, {"--simulator", "--serial", "012345", "settings", "show"}).out.find("weighting              A"),
        std::string::npos);

    CliResult r = runProgram(dir, {"--simulator", "prepare", dir + "/shift.vtu"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("3 of 3 dosimeters ready"), std::string::npos) << r.out;
    EXPECT_NE(
        runProgram(dir, {"--simulator", "--serial", "012345", "settings", "show"}).out.find("weighting              C"),
        std::string::npos);
    ASSERT_EQ(runProgram(dir, {"--simulator", "--serial", "012347", "start"}).rc, 0);
    r = runProgram(dir, {"--simulator", "prepare", dir + "/shift.vtu"});
    EXPECT_EQ(r.rc, 4);
    EXPECT_NE(r.out.find("012347   refused    is running; left untouched"), std::string::npos) << r.out;
}

TEST_F(CliProcess, TheBuiltProgramLoadsTheVirtualDosimeterWithSimulator) {
    CliResult r = runProgram(dir, {"--simulator", "status"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("Dozymetr VT-40"), std::string::npos) << r.out;
    r = runProgram(dir, {"--version"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out.rfind("vtconf-cli 2.", 0), 0u) << r.out;
    r = runProgram(dir, {"stats"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("unknown command 'stats'"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vt::test
