// vtconf-cli's calibration records end to end on the virtual dosimeter with a
// temporary store: checks that write nothing, calibrations, the history as
// JSON and CSV, and a store that cannot be used.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "protocol/commands.h"
#include "records/records.h"
#include "tests/cli/cli_support.h"

namespace vt::test {
namespace {

class CliRecords : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        store = dir + "/records.sqlite";
        vdosim_set_calibrator(94.0);
    }
    std::vector<records::CalibrationEvent> events() {
        records::OpenedStore s = records::openSqliteRecords(store);
        std::vector<records::CalibrationEvent> out;
        EXPECT_TRUE(s.store && s.store->events(out)) << s.problem;
        return out;
    }
    std::string store;
};

bool sent(uint32_t code) {
    for (uint32_t c : CommandsSent())
        if (c == code) return true;
    return false;
}

TEST_F(CliRecords, ACheckMeasuresWithTheDevicesOwnGainWritesNothingAndIsRecorded) {
    const DeviceSettings own = DeviceSettingsNow();
    vdosim_set_sensitivity_error(0.3);
    CliResult r = RunCli({"--simulator", "calibrate", "--check", "--lref", "94"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_FALSE(sent(WriteSettings)) << "nothing written to the device";
    const DeviceSettings now = DeviceSettingsNow();
    // The device's clock runs on inside its record; everything else is as it was.
    EXPECT_TRUE(SameSettingsButClock(own, now));
    EXPECT_FALSE(vdosim_is_live()) << "live mode ended";
    EXPECT_NE(r.out.find("check        passed\nlevel        94.30 dB\nreference    94.00 dB\ndeviation    +0.30 dB"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("recorded in " + store), std::string::npos) << r.err;

    // The microphone drifts by a whole decibel: the next check fails and is flagged.
    vdosim_set_sensitivity_error(1.3);
    r = RunCli({"--simulator", "calibrate", "--check", "--lref", "94"});
    EXPECT_EQ(r.rc, 4);
    EXPECT_NE(r.out.find("FAILED"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("drift        +1.00 dB since the check of "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DRIFT: ISO 9612: results between these checks are in doubt"), std::string::npos);

    const auto e = events();
    ASSERT_EQ(e.size(), 2u);
    for (const auto &x : e) {
        EXPECT_EQ(x.kind, records::EventKind::Check);
        EXPECT_EQ(x.serial, "012345");
        EXPECT_EQ(x.firmware, "v1.07 2009-03-12");
        EXPECT_EQ(x.gainBefore, x.gainAfter);
        EXPECT_EQ(x.by.program, "vtconf-cli");
    }
    EXPECT_NEAR(*e[0].levelBeforeDb, 94.3, 0.01);
    EXPECT_TRUE(e[0].accepted);
    EXPECT_NEAR(*e[1].deviationDb, 1.3, 0.01);
    EXPECT_FALSE(e[1].accepted);
    EXPECT_EQ(e[1].reason, "measured level more than 0.5 dB from the reference");
}

// A check that fails, a calibration, a check at 0.00 dB: the calibration ends
// the chain, so the new check is no drift against the failed one. The level
// measured right after the calibration is the first check of the new chain
// (a check of its own that names the calibration), so the new check is
// compared with it.
TEST_F(CliRecords, ACheckRightAfterACalibrationIsNeverDriftAgainstTheCheckBeforeIt) {
    vdosim_set_sensitivity_error(1.3);
    CliResult r = RunCli({"--simulator", "calibrate", "--check", "--lref", "94"});
    EXPECT_EQ(r.rc, 4);
    ASSERT_EQ(RunCli({"--simulator", "calibrate", "--lref", "94"}).rc, 0);
    r = RunCli({"--simulator", "calibrate", "--check", "--lref", "94"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("deviation    +0.00 dB"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("drift        +0.00 dB since the check of "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("DRIFT"), std::string::npos) << r.out;
    // The history says the same: the level after the calibration begins the
    // chain (no drift), the new check drifts 0.00 dB from it, not flagged.
    r = RunCli({"records", "--csv"});
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::vector<std::string> lines = r.outLines();
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_NE(lines[3].find(",check,94.00,94.00,"), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find(",,0,vtconf-cli,"), std::string::npos) << "the first of the chain: " << lines[3];
    EXPECT_NE(lines[4].find(",check,94.00,94.00,"), std::string::npos) << lines[4];
    EXPECT_NE(lines[4].find(",0.00,0,vtconf-cli,"), std::string::npos) << "no drift, not flagged: " << lines[4];
}

TEST_F(CliRecords, ChecksTakeAnyCalibratorFromNinetyTo125DecibelsTheRunKeepsItsRange) {
    vdosim_set_calibrator(114.0);
    EXPECT_EQ(RunCli({"--simulator", "calibrate", "--check", "--lref", "114"}).rc, 0);
    vdosim_log_clear();
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"calibrate", "--check", "--lref", "89.9"},
                                               {"calibrate", "--check", "--lref", "125.1"},
                                               {"calibrate", "--lref", "114"}}) {
        args.insert(args.begin(), "--simulator");
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.rc, 1) << args[3];
    }
    EXPECT_EQ(vdosim_log_count(), 0) << "nothing reaches the device";
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(CliRecords, RecordsListsDevicesAndEventsAsJsonAndCsv) {
    CliResult r = RunCli({"--simulator", "calibrate", "--lref", "93.8"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("level before 94.00 dB (at gain 1)\nreference    93.80 dB\ndeviation    +0.20 dB\n"
                         "correction   -0.20 dB\nlevel after  93.80 dB (with the new gain)\n"
                         "old gain     1.000000 (0x40000000)\nnew gain     0.977"),
              std::string::npos)
        << r.out;
    vdosim_set_calibrator(90.0);  // a rejected run is recorded too
    EXPECT_EQ(RunCli({"--simulator", "calibrate", "--lref", "94"}).rc, 4);

    r = RunCli({"records", "--json"});  // no device needed
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::string &j = r.out;
    EXPECT_EQ(j.rfind("{\"devices\": [\n  {\"serial\": \"012345\", \"description\": \"Dozymetr VT-40\", "
                      "\"firmware\": \"v1.07 2009-03-12\", \"first_seen\": ",
                      0),
              0u)
        << j;
    const std::size_t first = j.find(
        "\"kind\": \"calibration\", \"lref_db\": 93.80, \"level_before_db\": 94.00, "
        "\"gain_before\": 1.000000, \"gain_after\": 0.977");
    // The calibration is recorded when the gain is written; the level after
    // it is a check of its own that names it.
    EXPECT_NE(j.find("\"gain_after\": 0.977", first), std::string::npos) << j;
    EXPECT_NE(j.find("\"level_after_db\": null, \"deviation_db\": 0.20"), std::string::npos) << j;
    const std::size_t after = j.find("\"kind\": \"check\", \"lref_db\": 93.80, \"level_before_db\": 93.80");
    const std::size_t second = j.find(
        "\"kind\": \"calibration\", \"lref_db\": 94.00, \"level_before_db\": 90.00, "
        "\"gain_before\": 0.977");
    EXPECT_NE(first, std::string::npos) << j;
    EXPECT_NE(after, std::string::npos) << j;
    EXPECT_NE(second, std::string::npos) << j;
    EXPECT_LT(first, after) << "oldest first";
    EXPECT_LT(after, second) << "oldest first";
    // Each device and each event a line of its own.
    EXPECT_NE(j.find("\"}\n], \"events\": [\n  {\"id\": 1, \"time\": "), std::string::npos) << j;
    EXPECT_EQ(j.substr(j.size() - 5), "}\n]}\n") << j;
    EXPECT_NE(j.find("\"accepted\": false, \"reason\": \"measured level more than 2.5 dB from the reference\""),
              std::string::npos);
    const auto e = events();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].follows, e[0].uuid) << "the level after names its calibration";
    EXPECT_EQ(e[1].gainBefore, e[0].gainAfter);
    EXPECT_TRUE(e[1].accepted);
    EXPECT_EQ(e[2].follows, "");

    r = RunCli({"records", "--csv", "--serial", "012345", "--since", "2000-01-01"});
    ASSERT_EQ(r.rc, 0) << r.err;
    ASSERT_EQ(r.outLines().size(), 4u) << r.out;
    EXPECT_EQ(r.outLines()[0].substr(0, 40), "time,serial,firmware,kind,lref_db,level_");
    EXPECT_EQ(CsvFields(r.outLines()[2])[3], "check");
    EXPECT_EQ(CsvFields(r.outLines()[3])[3], "calibration");
    EXPECT_EQ(CsvFields(r.outLines()[3])[11], "0");
    for (std::vector<std::string> filter :
         std::vector<std::vector<std::string>>{{"--serial", "999999"}, {"--since", "2999-01-01"}}) {
        filter.insert(filter.begin(), {"records", "--csv"});
        r = RunCli(filter);
        EXPECT_EQ(r.outLines().size(), 1u) << filter[2];
    }
    EXPECT_EQ(RunCli({"records", "--since", "last week"}).rc, 1);
}

TEST_F(CliRecords, AStoreThatCannotBeUsedNeverBlocksTheDeviceWork) {
    const std::string garbage(4096, 'x');
    { std::ofstream(store, std::ios::binary) << garbage; }
    CliResult r = RunCli({"--simulator", "calibrate", "--lref", "93.8"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("new gain"), std::string::npos);
    std::size_t warnings = 0;
    for (std::size_t at = r.err.find("warning"); at != std::string::npos; at = r.err.find("warning", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << r.err;
    EXPECT_NE(r.err.find(store + " is damaged or not a database"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not recorded"), std::string::npos) << r.err;
    std::ifstream in(store, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage) << "left as it was";

    // --records names another file, before the environment's.
    const std::string other = dir + "/other.sqlite";
    r = RunCli({"--simulator", "--records", other, "calibrate", "--check", "--lref", "94"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.err.find("recorded in " + other), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos);
    EXPECT_EQ(RunCli({"records", "--json"}).rc, 1) << "the damaged file is still refused";
}

// Reading makes no store: a store that is not there is said, exit 1.
TEST_F(CliRecords, ReadingAStoreThatIsNotThereMakesNone) {
    for (const std::string &named : {store, dir + "/elsewhere.sqlite"}) {
        SCOPED_TRACE(named);
        const CliResult r = RunCli({"--records", named, "records"});
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.err, "vtconf-cli: no records at " + named + "\n");
        EXPECT_FALSE(std::filesystem::exists(named));
    }
}

TEST_F(CliRecords, SinceRefusesADateTheCalendarDoesNotHave) {
    ASSERT_EQ(RunCli({"--simulator", "calibrate", "--check", "--lref", "94"}).rc, 0);
    for (const char *since : {"2026-02-30", "+026-12-14", "2026-12-14T10:00+99:99", "2026-12-14T10:00+14:30"}) {
        const CliResult r = RunCli({"records", "--since", since});
        EXPECT_EQ(r.rc, 1) << since;
        EXPECT_NE(r.err.find("--since must be a date"), std::string::npos) << r.err;
    }
    EXPECT_EQ(RunCli({"records", "--since", "2024-02-29"}).rc, 0);
}

// The gain is in the device once it is written: the calibration is recorded
// then, so a run ended while it measures the level after loses nothing.
TEST_F(CliRecords, ACalibrationIsRecordedWhenItsGainIsWritten) {
    const uint32_t before = DeviceSettingsNow().get(SettingsField::CalibrationGain);
    FakeTime t;
    // Ended (as by Ctrl-C) as soon as the new gain is in the device.
    t.between = [before](int) { return DeviceSettingsNow().get(SettingsField::CalibrationGain) != before; };
    vdosim_set_calibrator(93.0);
    const CliResult r = RunCli({"--simulator", "calibrate", "--lref", "94"}, &t);
    EXPECT_NE(r.err.find("recorded in " + store), std::string::npos) << r.err;
    const auto e = events();
    ASSERT_EQ(e.size(), 1u) << "the calibration alone: no level after was measured";
    EXPECT_EQ(e[0].kind, records::EventKind::Calibration);
    EXPECT_TRUE(e[0].accepted);
    EXPECT_EQ(e[0].gainAfter, DeviceSettingsNow().get(SettingsField::CalibrationGain));
    EXPECT_NE(e[0].gainAfter, before);
}

// A row no dosimeter can have written is shown as damaged, none of its
// figures (here a deviation of 1.7e63 dB).
TEST_F(CliRecords, ADamagedRowIsShownAsDamagedNotAsFigures) {
    ASSERT_EQ(RunCli({"--simulator", "calibrate", "--check", "--lref", "94"}).rc, 0);
    {
        records::OpenedStore s = records::openSqliteRecords(store);
        ASSERT_TRUE(s.store);
        records::CalibrationEvent bad = events()[0];
        bad.uuid.clear();
        bad.at.utcMs += 1000;
        bad.deviationDb = 1.7e63;
        ASSERT_TRUE(s.store->appendEvent(bad));
    }
    CliResult r = RunCli({"records"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("DAMAGED RECORD: deviation 1.7e+63 dB is impossible"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("17000000"), std::string::npos) << r.out;
    r = RunCli({"records", "--json"});
    EXPECT_NE(r.out.find("\"lref_db\": null, \"level_before_db\": null"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"damaged\": \"deviation 1.7e+63 dB is impossible\"}"), std::string::npos) << r.out;
    r = RunCli({"records", "--csv"});
    ASSERT_EQ(r.outLines().size(), 3u);
    const std::vector<std::string> f = CsvFields(r.outLines()[2]);
    EXPECT_EQ(f.back(), "deviation 1.7e+63 dB is impossible");
    EXPECT_EQ(f[4] + f[5] + f[9], "") << "no Lref, level or deviation";
}

}  // namespace
}  // namespace vt::test
