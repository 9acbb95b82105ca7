// The few operating-system calls the Qt-free tests make themselves, one
// implementation per system (test_os_posix.cpp, test_os_win32.cpp).
#pragma once

#include <string>

namespace vt::test {

// A new empty folder under the system's temporary folder.
std::string MakeTempDir(const std::string &prefix);
void SetEnv(const std::string &name, const std::string &value);
void UnsetEnv(const std::string &name);
// Whether the library at `path` is still loaded in this process.
bool LibraryStillLoaded(const std::string &path);

}  // namespace vt::test
