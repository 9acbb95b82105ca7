// Windows side of the tests' own system calls.
#include <windows.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>

#include "tests/support/test_os.h"

namespace vt::test {

std::string MakeTempDir(const std::string &prefix) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          (prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                                           std::to_string(random()));
        if (CreateDirectoryW(dir.wstring().c_str(), nullptr)) return dir.string();
    }
    return {};
}

// The C runtime's copy (getenv, the time zone) and the process's both change.
void SetEnv(const std::string &name, const std::string &value) {
    _putenv_s(name.c_str(), value.c_str());
    SetEnvironmentVariableA(name.c_str(), value.c_str());
    _tzset();
}

void UnsetEnv(const std::string &name) {
    _putenv_s(name.c_str(), "");
    SetEnvironmentVariableA(name.c_str(), nullptr);
    _tzset();
}

bool LibraryStillLoaded(const std::string &path) {
    return GetModuleHandleW(std::filesystem::path(path).wstring().c_str()) != nullptr;
}

}  // namespace vt::test
