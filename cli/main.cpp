// vtconf-cli entry.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/platform.h"

int main(int argc, char **argv) {
    // File names and values in UTF-8 whatever the system's code page.
    std::vector<std::string> args = vt::platform::commandLineArguments(argc, argv);
    vt::platform::useUtf8Console();
    std::vector<char *> pointers;
    for (std::string &a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    return vt::cli::run(int(args.size()), pointers.data());
}
