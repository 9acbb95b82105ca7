// Every command checks its standard output at the end: output that did not
// all arrive (here Linux's /dev/full) is exit 1, never a silent success.
#include <gtest/gtest.h>

#include <cstdio>

#include "records/records.h"
#include "tests/cli/cli_support.h"

namespace vt::test {
namespace {

class CliOutput : public CliTest {};

std::string readAll(std::FILE *f) {
    std::string text;
    std::rewind(f);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return text;
}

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
        std::vector<std::string> words{"vtconf-cli"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        cli::Environment env;
        env.out = std::fopen("/dev/full", "w");
        ASSERT_TRUE(env.out);
        env.err = std::tmpfile();
        FakeTime t;
        env.now = [&t] { return t.clock; };
        env.wait = [](unsigned) { return false; };
        const int rc = cli::run(int(words.size()), argv.data(), env);
        std::fclose(env.out);
        const std::string err = readAll(env.err);
        EXPECT_EQ(rc, 1);
        EXPECT_NE(err.find("vtconf-cli: cannot write the output: No space left on device"), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace vt::test
