// The entry of a command-line program on Windows (linked with -municode): the
// UTF-16 command line, whatever the code page; the libraries the program loads
// later come from its own folder and the system's only.
#include <filesystem>

#include "platform/platform.h"
#include "platform/program_entry.h"

int wmain(int argc, wchar_t **argv) {
    vt::platform::restrictLibrarySearch();
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(vt::platform::utf8Of(std::filesystem::path(argv[i])));
    return vt::platform::programMain(args);
}
