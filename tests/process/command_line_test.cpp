// The command-line rule: where "-serwis" switches service mode on.
#include <gtest/gtest.h>

#include "process/process.h"

namespace {

TEST(CommandLine, ServiceSwitchAnywhereCaseSensitive) {
    struct Case {
        const char *line;
        bool service;
    } cases[] = {
        {"", false},         {"-serwis", true},  {"--simulator -serwis", true},
        {"x-serwisy", true}, {"-SERWIS", false}, {"-serwi", false},
        {"- serwis", false}, {"--serwis", true}, {"-s -serwis", true},
    };
    for (const Case &c : cases) EXPECT_EQ(vt::hasServiceSwitch(c.line), c.service) << c.line;
    char prog[] = "vtconf", a[] = "--simulator", b[] = "-serwis";
    char *argv[] = {prog, a, b};
    EXPECT_EQ(vt::joinCommandLine(3, argv), "--simulator -serwis");
}

}  // namespace
