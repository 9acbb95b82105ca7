// vtconf-cli built without a records store (a Windows build without SQLite):
// the device work goes on with one warning, nothing pretends to be a store,
// and the records command says why it has nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/cli_support.h"

namespace vt::test {
namespace {

constexpr const char *kNoStore = "calibration records are not available in this build";

TEST_F(CliTest, WithoutARecordsStoreCalibrationGoesOnWithOneWarningAndRecordsSaysWhy) {
    vdosim_set_calibrator(94.0);
    CliResult r = RunCli({"--simulator", "calibrate", "--lref", "93.8"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("new gain"), std::string::npos) << r.out;
    std::size_t warnings = 0;
    for (std::size_t at = r.err.find("warning"); at != std::string::npos; at = r.err.find("warning", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << r.err;
    EXPECT_NE(r.err.find(kNoStore), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not recorded"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/records.sqlite")) << "no file made";

    r = RunCli({"records"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find(kNoStore), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vt::test
