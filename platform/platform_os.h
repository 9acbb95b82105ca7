// What each operating system's side of the platform layer provides to the
// shared part.
#pragma once

#include <string>

namespace vt::platform {

// Debugger output when no sink is set.
void systemDebugOutput(const std::string &text);

}  // namespace vt::platform
