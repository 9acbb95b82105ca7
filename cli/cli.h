// vtconf-cli: the dosimeter from the command line, on the same libraries as the
// window (driver binding, device port, commands, records and their rules).
#pragma once

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace vt::cli {

// Documented exit codes.
enum ExitCode : int {
    kExitDone = 0,
    kExitUsage = 1,     // bad command line, a value out of range, a file that cannot be used
    kExitNoDevice = 2,  // no driver library, or no dosimeter found
    kExitInUse = 3,     // the window or another vtconf-cli drives the dosimeter
    kExitDevice = 4,    // the device answered wrongly, was lost, or refused the request
};

// Where a run reads the time and waits. The defaults are the wall clock and a
// wait that SIGINT, SIGTERM or SIGHUP ends; tests give their own.
struct Environment {
    std::FILE *out = stdout;  // data
    std::FILE *err = stderr;  // errors and progress
    std::function<std::time_t()> now;
    // Waits up to `ms`; true when the run is asked to end.
    std::function<bool(unsigned ms)> wait;
};

// Runs one command line (argv[0] is the program name); returns the exit code.
int run(int argc, char **argv, Environment env = {});

// What the last of `words` (the words after the program's name) may become:
// commands, options, settings' names and values, or a directive for the shell
// (process/completion.h). "vtconf-cli --complete WORD..." prints them.
std::vector<std::string> completionCandidates(const std::vector<std::string> &words);

}  // namespace vt::cli
