// The entry of a command-line program, the same on every system: the program
// defines programMain; the platform's entry (main, or wmain on Windows) calls
// it with the arguments in UTF-8, the program's name first.
#pragma once

#include <string>
#include <vector>

namespace vt::platform {

int programMain(std::vector<std::string> &args);

}  // namespace vt::platform
