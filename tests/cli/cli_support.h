// Running vtconf-cli in-process against the virtual dosimeter: captured output,
// a clock that moves one poll at a time, and a hook between polls.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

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
