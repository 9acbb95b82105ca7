// The virtual dosimeter side of the CLI tests: its log, its record, and the
// fixture that resets it.
#include <filesystem>

#include "tests/cli/cli_support.h"
#include "tests/support/test_os.h"

namespace vt::test {

std::vector<uint32_t> CommandsSent() {
    std::vector<uint32_t> codes;
    for (int i = 0; i < vdosim_log_count(); ++i) {
        vdosim_transfer t{};
        if (vdosim_log_entry(i, &t) && t.kind == VDOSIM_WRITE && t.requested == 8 && t.data_len >= 4)
            codes.push_back(uint32_t(t.data[0]) | uint32_t(t.data[1]) << 8 | uint32_t(t.data[2]) << 16 |
                            uint32_t(t.data[3]) << 24);
    }
    return codes;
}

std::vector<uint8_t> DeviceRecord() {
    std::vector<uint8_t> record(256);
    vdosim_get_settings(record.data());
    return record;
}

DeviceSettings DeviceSettingsNow() {
    DeviceSettings s;
    vdosim_get_settings(s.bytes.data());
    return s;
}

void CliTest::SetUp() {
    dir = MakeTempDir("vtconf-cli-test");
    ASSERT_FALSE(dir.empty());
    // The instance lock of this test alone; other test programs may hold theirs.
    SetEnv("XDG_RUNTIME_DIR", dir);
    // The calibration records of this test alone, never the user's.
    SetEnv("VTCONF_RECORDS", dir + "/records.sqlite");
    vdosim_reset();
    vdosim_set_step_mode(1);
    vdosim_log_clear();
}

void CliTest::TearDown() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace vt::test
