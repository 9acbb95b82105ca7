// vtconf-cli entry.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/platform.h"
#include "platform/program_entry.h"

int vt::platform::programMain(std::vector<std::string> &args) {
    // Output in UTF-8 on a console, and data on standard output in the same
    // bytes as in a file.
    useUtf8Console();
    binaryStandardOutput();
    std::vector<char *> pointers;
    for (std::string &a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    return vt::cli::run(int(args.size()), pointers.data());
}
