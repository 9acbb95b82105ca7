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
// A symbolic link at `link` that names `target` ('/' between folders; a
// relative target counts from the link's folder); false when none can be made.
bool MakeSymbolicLink(const std::string &target, const std::string &link);
// Whether `path` is a symbolic link that names another file.
bool IsSymbolicLink(const std::string &path);

}  // namespace vt::test
