// Running vtconf-cli in-process against the virtual dosimeter: captured output,
// a clock that moves one poll at a time, and a hook between polls.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

#include "cli/cli.h"
#include "exposure/level_csv.h"
#include "drivers/vdosim/vdosim_control.h"
#include "protocol/DeviceSettings.h"

namespace vt::test {

struct CliResult {
    int rc = -1;
    std::string out, err;
    std::vector<std::string> outLines() const;
};

// A run's time and waits without real time: every wait moves the clock on by
// its milliseconds and calls `between` with the number of waits so far; the
// run ends when it returns true.
struct FakeTime {
    std::time_t clock = 1797240600;  // 2026-12-14 09:30:00 UTC
    long long ms = 0;
    int waits = 0;
    std::function<bool(int waits)> between;
};

// `out`: standard output goes there instead, and is not read back.
CliResult RunCli(const std::vector<std::string> &args, FakeTime *time = nullptr, std::FILE *out = nullptr);

// The whole CSV line split at commas (empty fields kept).
std::vector<std::string> CsvFields(const std::string &line);
// A level log's data lines: neither '#' metadata nor the column header.
std::vector<std::string> CsvDataLines(const std::string &csv);
// One named field of a level log's data line.
std::string CsvField(const std::string &line, LevelCsvColumn column);

// How often `what` occurs in `text`.
std::size_t count(const std::string &text, const std::string &what);

#ifndef _WIN32
// The built vtconf-cli (at `program`) as a process with `args` and these
// environment variables on top of the test's; its standard output and
// error go to the two files.
pid_t startProgram(const std::string &program, const std::vector<std::string> &args, const std::string &outFile,
                   const std::string &errFile, const std::map<std::string, std::string> &env = {});
// Waits for a child to end, at most `limit` (then it is killed); its exit
// code, 128 + signal, or -1 when it was killed at the limit.
int waitExit(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(20));
// waitExit for a program startProgram started; its exit code and both files.
CliResult finishProgram(pid_t pid, const std::string &outFile, const std::string &errFile,
                        std::chrono::seconds limit = std::chrono::seconds(20));
#endif

// The device's own settings, clock fields aside (a restore writes the PC clock).
bool SameSettingsButClock(const DeviceSettings &a, const DeviceSettings &b);

// A file's whole text (empty when it cannot be read), and its count of lines.
std::string FileText(const std::string &path);
std::size_t LineCount(const std::string &path);

// ---- with the virtual dosimeter linked in (cli_vdosim.cpp) ----

// Commands the virtual dosimeter received since its log was cleared.
std::vector<uint32_t> CommandsSent();
// The virtual dosimeter's settings record now.
std::vector<uint8_t> DeviceRecord();
DeviceSettings DeviceSettingsNow();

// Virtual dosimeter reset (plugged, idle, step mode, empty log), a private
// runtime directory for the instance lock, and a fresh working directory.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string dir;  // this test's own directory
};

}  // namespace vt::test
