// The entry of a command-line program on POSIX systems: the arguments are
// bytes, UTF-8 by convention.
#include "platform/program_entry.h"

int main(int argc, char **argv) {
    std::vector<std::string> args(argv, argv + argc);
    return vt::platform::programMain(args);
}
