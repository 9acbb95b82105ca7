// Windows side of the tests' own system calls.
#include <windows.h>

#include <algorithm>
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

namespace {
std::wstring wideOf(const std::string &utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

std::wstring withSeparator(std::wstring path, wchar_t from, wchar_t to) {
    std::replace(path.begin(), path.end(), from, to);
    return path;
}

// Wine's names of a file for the system underneath, and back.
using UnixNameOf = char *(__cdecl *)(const wchar_t *);
using DosNameOf = wchar_t *(__cdecl *)(const char *);
template <class F>
F wineFunction(const char *name) {
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

// Under Wine, a link of the system underneath, made by its own ln: Wine has no
// reparse points (8.0: CreateSymbolicLinkW reports success and makes nothing,
// FSCTL_SET_REPARSE_POINT is not supported), and it follows such a link as
// Windows follows its own.
bool makeWineLink(const std::wstring &target, const std::string &utf8Link) {
    const std::wstring link = wideOf(utf8Link);
    const auto unixName = wineFunction<UnixNameOf>("wine_get_unix_file_name");
    const auto dosName = wineFunction<DosNameOf>("wine_get_dos_file_name");
    if (!unixName || !dosName) return false;  // not Wine
    char *unixLink = unixName(link.c_str());
    wchar_t *ln = dosName("/bin/ln");
    bool made = false;
    if (unixLink && ln) {
        // An absolute target by its name underneath, a relative one as it stands.
        const bool absolute = target.size() > 1 && (target[1] == L':' || target[0] == L'\\');
        char *underneath = absolute ? unixName(target.c_str()) : nullptr;
        const std::wstring unixTarget = underneath ? wideOf(underneath) : withSeparator(target, L'\\', L'/');
        HeapFree(GetProcessHeap(), 0, underneath);
        std::wstring command = L"ln -s -- \"" + unixTarget + L"\" \"" + wideOf(unixLink) + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (CreateProcessW(ln, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            // Wine's handle of a process underneath does not wait for it:
            // look for the link until it is there.
            for (int tries = 0; tries < 1000 && !made; ++tries) {
                made = IsSymbolicLink(utf8Link);
                if (!made) Sleep(10);
            }
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
    HeapFree(GetProcessHeap(), 0, unixLink);
    HeapFree(GetProcessHeap(), 0, ln);
    return made;
}
}  // namespace

bool MakeSymbolicLink(const std::string &target, const std::string &link) {
    const std::wstring wideTarget = withSeparator(wideOf(target), L'/', L'\\'), wideLink = wideOf(link);
    // Windows' own, where this user may make one (Developer Mode, or elevated).
    if (CreateSymbolicLinkW(wideLink.c_str(), wideTarget.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        IsSymbolicLink(link))
        return true;
    return makeWineLink(wideTarget, link);
}

bool IsSymbolicLink(const std::string &path) {
    const std::wstring wide = wideOf(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    // Wine's link of the system underneath is no reparse point: it reaches
    // another file than the one named.
    HANDLE file = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    wchar_t reached[MAX_PATH], named[MAX_PATH];
    const DWORD n = GetFinalPathNameByHandleW(file, reached, MAX_PATH, FILE_NAME_NORMALIZED);
    CloseHandle(file);
    const DWORD m = GetFullPathNameW(wide.c_str(), MAX_PATH, named, nullptr);
    if (!n || n >= MAX_PATH || !m || m >= MAX_PATH) return false;
    std::wstring final(reached, n);
    if (final.rfind(L"\\\\?\\", 0) == 0) final = final.substr(4);
    return CompareStringOrdinal(final.c_str(), -1, named, -1, TRUE) != CSTR_EQUAL;
}

}  // namespace vt::test
