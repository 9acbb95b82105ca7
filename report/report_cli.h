// vtconf-report: the exposure report of a CSV level log, headless.
#pragma once

#include <cstdio>

namespace vt::report {

// Documented exit codes.
enum ExitCode : int {
    kExitDone = 0,
    kExitUsage = 1,  // bad command line, a log or output file that cannot be used
};

// Runs one command line (argv[0] is the program name). Needs a
// QGuiApplication for the PDF's fonts; returns the exit code.
int run(int argc, char **argv, std::FILE *out = stdout, std::FILE *err = stderr);

}  // namespace vt::report
