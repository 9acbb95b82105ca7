// vtconf-cli with several virtual dosimeters attached (in-process): list, a
// device command that must be told which one, and prepare over a set.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/DeviceSettings.h"
#include "protocol/commands.h"
#include "protocol/settings_rules.h"
#include "records/records.h"
#include "tests/cli/cli_support.h"
#include "tests/support/test_os.h"

namespace vt::test {
namespace {

using F = SettingsField;

// The commands device `index` received since its log was cleared; its record.
std::vector<uint32_t> commandsOf(int index) {
    vdosim_select_device(index);
    std::vector<uint32_t> codes = CommandsSent();
    vdosim_select_device(0);
    return codes;
}
DeviceSettings settingsOf(int index) {
    vdosim_select_device(index);
    const DeviceSettings s = DeviceSettingsNow();
    vdosim_select_device(0);
    return s;
}

class CliFleet : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        vdosim_set_device_count(3);
        for (int i = 0; i < 3; ++i) {
            vdosim_select_device(i);
            vdosim_set_step_mode(1);
            vdosim_log_clear();
        }
        vdosim_select_device(0);
    }
    void clearLogs() {
        for (int i = 0; i < 3; ++i) {
            vdosim_select_device(i);
            vdosim_log_clear();
        }
        vdosim_select_device(0);
    }
    // A settings file with weighting C and a 4 h duration.
    std::string shiftFile() {
        DeviceSettings s = settingsOf(0);
        s.set(F::Weighting, 1);
        s.set(F::DurationHours, 4);
        const std::string path = dir + "/shift.vtu";
        const auto bytes = settingsFileBytes(s);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        return path;
    }
};

TEST_F(CliFleet, ListShowsEveryDosimeterOnOneLine) {
    vdosim_select_device(1);
    vdosim_set_state(2);
    vdosim_set_firmware("v2.00 2011-01-01", 1);
    vdosim_select_device(2);
    vdosim_set_memory_info(0, 1000);
    vdosim_select_device(0);
    const CliResult r = RunCli({"--simulator", "list"});
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::vector<std::string> lines = r.outLines();
    ASSERT_EQ(lines.size(), 3u) << r.out;
    const char *expected[][4] = {
        {"012345", "v1.07 2009-03-12", "finished", "memory initialised (FAT16)"},
        {"012346", "v2.00 2011-01-01", "running", "memory initialised (FAT16)"},
        {"012347", "v1.07 2009-03-12", "finished", "memory no valid file system"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].rfind(expected[i][0], 0), 0u) << lines[i];
        for (const char *text : expected[i])
            EXPECT_NE(lines[i].find(text), std::string::npos) << text << ": " << lines[i];
        EXPECT_NE(lines[i].find("Dozymetr VT-40"), std::string::npos) << lines[i];
    }
    EXPECT_NE(lines[0].find("battery 87 %"), std::string::npos) << lines[0];

    const CliResult json = RunCli({"--simulator", "list", "--json"});
    ASSERT_EQ(json.rc, 0) << json.err;
    EXPECT_EQ(json.outLines().size(), 5u) << "brackets and one object a line:\n" << json.out;
    EXPECT_EQ(json.out.front(), '[');
    for (const char *text : {"\"serial\": \"012346\"", "\"state\": \"running\"", "\"battery_percent\": 87",
                             "\"memory\": \"no valid file system\"", "\"in_use_by\": null"})
        EXPECT_NE(json.out.find(text), std::string::npos) << text << "\n" << json.out;

    const CliResult one = RunCli({"--simulator", "--serial", "012347", "list"});
    ASSERT_EQ(one.rc, 0) << one.err;
    EXPECT_EQ(one.outLines().size(), 1u);
    EXPECT_EQ(RunCli({"--simulator", "--serial", "099999", "list"}).rc, 2);
}

TEST_F(CliFleet, ADeviceCommandWithoutSerialAmongSeveralRefusesAndSendsNothing) {
    vdosim_set_device_count(2);
    const std::vector<std::vector<std::string>> commands = {
        {"status"}, {"settings", "show"}, {"settings", "set", "weighting=C"}, {"clock", "sync"}, {"start"}, {"stop"},
        {"memory"}, {"format", "--yes"},  {"calibrate", "--lref", "94"},      {"log"},
    };
    for (const std::vector<std::string> &command : commands) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> args{"--simulator"};
        args.insert(args.end(), command.begin(), command.end());
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("2 dosimeters are attached (serials 012345, 012346)"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--serial"), std::string::npos) << r.err;
        EXPECT_TRUE(commandsOf(0).empty());
        EXPECT_TRUE(commandsOf(1).empty());
    }
    // Named, it goes to that one only; a serial not attached is named as such.
    const CliResult r = RunCli({"--simulator", "status", "--serial=012346"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("serial       012346"), std::string::npos) << r.out;
    EXPECT_TRUE(commandsOf(0).empty());
    const CliResult absent = RunCli({"--simulator", "--serial", "099999", "status"});
    EXPECT_EQ(absent.rc, 2);
    EXPECT_NE(absent.err.find("no dosimeter with serial 099999 is attached; attached: 012345, 012346"),
              std::string::npos)
        << absent.err;
    EXPECT_EQ(RunCli({"--simulator", "--serial", "012345", "--serial", "012346", "status"}).rc, 1);
}

TEST_F(CliFleet, PrepareReportsEachDeviceAndLeavesTheMeasuringOneAlone) {
    SetEnv("TZ", "UTC");
    tzset();
    DeviceSettings own = settingsOf(0);
    own.set(F::CalibrationGain, 0x41000000);
    own.setLevelOffset(1.5f);
    vdosim_set_settings(own.bytes.data());
    vdosim_select_device(1);
    vdosim_set_state(2);  // measuring
    vdosim_select_device(2);
    vdosim_set_battery_raw(650);  // low
    vdosim_select_device(0);
    const DeviceSettings measuring = settingsOf(1);
    const std::string file = shiftFile();
    clearLogs();

    FakeTime time;  // 2026-12-14 09:30:00 UTC
    const CliResult r = RunCli({"--simulator", "prepare", file}, &time);
    EXPECT_EQ(r.rc, 4) << r.err;
    const std::vector<std::string> lines = r.outLines();
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "012345   ready      battery 87 %, memory FAT16 1886MB, clock 2026-12-14 09:30:00");
    EXPECT_EQ(lines[1], "012346   refused    is running; left untouched");
    EXPECT_EQ(lines[2].rfind("012347   not ready  battery ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("% (below 50 %)"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "1 of 3 dosimeters ready");

    // The measuring one was only asked what it is (firmware, for the records) and its state.
    EXPECT_EQ(commandsOf(1), (std::vector<uint32_t>{ReadFirmware, ReadStatus}));
    const DeviceSettings after = settingsOf(1);  // its clock runs on (bytes 25 to 31)
    EXPECT_TRUE(std::equal(after.bytes.begin(), after.bytes.begin() + 25, measuring.bytes.begin()));
    EXPECT_TRUE(std::equal(after.bytes.begin() + 32, after.bytes.end(), measuring.bytes.begin() + 32));
    vdosim_select_device(1);
    EXPECT_EQ(vdosim_state(), 2);
    vdosim_select_device(0);
    // The others have the file's settings, their own calibration, the clock.
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        const DeviceSettings now = settingsOf(i);
        EXPECT_EQ(now.get(F::Weighting), 1u);
        EXPECT_EQ(now.get(F::DurationHours), 4u);
        EXPECT_EQ(now.get(F::ClockHour), 9u);
        const std::vector<uint32_t> sent = commandsOf(i);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), uint32_t(WriteSettings)), 1);
    }
    EXPECT_EQ(settingsOf(0).get(F::CalibrationGain), 0x41000000u);
    EXPECT_EQ(settingsOf(0).levelOffset(), 1.5f);

    struct Case {
        std::vector<std::string> extra;
        int rc;
        const char *summary;
    } cases[] = {
        {{"--min-battery", "0"}, 4, "2 of 3 dosimeters ready"},
        {{"--serial", "012345", "--serial", "012347", "--min-battery", "0"}, 0, "2 of 2 dosimeters ready"},
        {{"--serial", "012345", "--serial", "099999"}, 2, "1 of 2 dosimeters ready"},
        {{"--json", "--serial", "012345"}, 0, "\"ready\": 1, \"total\": 1}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.summary);
        std::vector<std::string> args{"--simulator", "prepare", file};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CliResult again = RunCli(args);
        EXPECT_EQ(again.rc, c.rc) << again.err;
        EXPECT_NE(again.out.find(c.summary), std::string::npos) << again.out;
    }
}

TEST_F(CliFleet, PrepareGoesOnPastALostDeviceAndRefusesABadFileBeforeAnyDevice) {
    const std::string file = shiftFile();
    vdosim_select_device(1);
    vdosim_inject_fault(VDOSIM_FAULT_SHORT_PAYLOAD_READ);
    vdosim_select_device(0);
    const CliResult r = RunCli({"--simulator", "prepare", file});
    EXPECT_EQ(r.rc, 4);
    const std::vector<std::string> lines = r.outLines();
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[1].rfind("012346   lost       ", 0), 0u) << lines[1];
    EXPECT_EQ(count(r.out, " ready      "), 2u) << r.out;
    EXPECT_EQ(lines[3], "2 of 3 dosimeters ready");

    clearLogs();
    const std::string bad = dir + "/bad.vtu";
    std::ofstream(bad, std::ios::binary) << "short";
    EXPECT_EQ(RunCli({"--simulator", "prepare", bad}).rc, 1);
    EXPECT_EQ(RunCli({"--simulator", "prepare", file, "--min-battery", "101"}).rc, 1);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(commandsOf(i).empty()) << i;
}

TEST_F(CliFleet, PrepareWithCheckMeasuresEachDeviceWithItsOwnGainAndRecordsIt) {
    const std::string file = shiftFile();
    for (int i = 0; i < 3; ++i) {
        vdosim_select_device(i);
        vdosim_set_calibrator(94.0);
        vdosim_set_sensitivity_error(i == 1 ? 1.3 : 0.2);
    }
    vdosim_select_device(0);
    const CliResult r = RunCli({"--simulator", "prepare", file, "--check", "--lref", "94"});
    EXPECT_EQ(r.rc, 4) << r.err;
    const std::vector<std::string> lines = r.outLines();
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_NE(lines[0].find(" ready "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("check +0.20 dB"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "012346   not ready  calibration check +1.30 dB from the reference (more than 0.5 dB)");
    EXPECT_EQ(lines[3], "2 of 3 dosimeters ready");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint32_t> sent = commandsOf(i);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), uint32_t(WriteSettings)), 1) << "the settings only";
        vdosim_select_device(i);
        EXPECT_FALSE(vdosim_is_live());
    }
    vdosim_select_device(0);

    records::OpenedStore store = records::openSqliteRecords(dir + "/records.sqlite");
    ASSERT_TRUE(store.store) << store.problem;
    std::vector<records::CalibrationEvent> events;
    ASSERT_TRUE(store.store->events(events));
    ASSERT_EQ(events.size(), 3u);
    const char *serials[] = {"012345", "012346", "012347"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].serial, serials[i]);
        EXPECT_EQ(events[i].kind, records::EventKind::Check);
        EXPECT_EQ(events[i].accepted, i != 1);
    }

    EXPECT_EQ(RunCli({"--simulator", "prepare", file, "--lref", "94"}).rc, 1) << "--lref without --check";
    EXPECT_EQ(RunCli({"--simulator", "prepare", file, "--check"}).rc, 1) << "--check without --lref";
}

}  // namespace
}  // namespace vt::test
