// Where the virtual dosimeter's driver library lives, for --simulator in the
// window and in the command-line tool alike.
#pragma once

#include <string>

namespace vt {

// Beside the program in the build tree, in ../<libdir>/vtconf when installed; the
// first of them that exists, else the one beside the program.
std::string simulatorLibraryPath();

}  // namespace vt
