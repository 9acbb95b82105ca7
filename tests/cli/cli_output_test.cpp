// Every command checks its standard output at the end: output that did not
// all arrive (here Linux's /dev/full) is exit 1, never a silent success.
#include <gtest/gtest.h>

#include <cstdio>

#include "records/records.h"
#include "tests/cli/cli_support.h"

namespace vt::test {
namespace {

class CliOutput : public CliTest {};

TEST_F(CliOutput, AnOutputThatCannotBeWrittenIsExitOne) {
    // One record, so that the history has something to write.
    vdosim_set_calibrator(94.0);
    ASSERT_EQ(RunCli({"--simulator", "calibrate", "--check", "--lref", "94"}).rc, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"records", "--csv"},
        {"records", "--json"},
        {"records"},
        {"--simulator", "list", "--json"},
        {"--simulator", "status"},
        {"--help"},
        {"--version"},
        {"records", "--help"},
    };
    for (const auto &args : commands) {
        std::string shown;
        for (const std::string &a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        std::FILE *full = std::fopen("/dev/full", "w");
        ASSERT_TRUE(full);
        const CliResult r = RunCli(args, nullptr, full);
        std::fclose(full);
        EXPECT_EQ(r.rc, 1);
        EXPECT_NE(r.err.find("vtconf-cli: cannot write the output: No space left on device"), std::string::npos)
            << r.err;
    }
}

}  // namespace
}  // namespace vt::test
