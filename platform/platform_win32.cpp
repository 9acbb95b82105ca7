// Windows side of the platform layer. Every text that crosses to the system is
// UTF-8 on our side and UTF-16 on the system's.
#include "platform/platform.h"
#include "platform/platform_os.h"
#include "platform/reparse_point.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#include <winioctl.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vt::platform {

namespace {

std::wstring toWide(const std::string &text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

std::string toUtf8(const std::wstring &text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::string systemMessage(DWORD code) {
    wchar_t *buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : toUtf8(text);
}

// The C library's error for a system error, so that callers report one
// errno text on every system ("No such file or directory", not "error 3").
int errnoOf(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY: return EINVAL;
    default: return EIO;
    }
}

std::size_t lastSeparator(const std::string &path) { return path.find_last_of("\\/"); }

bool writeAll(HANDLE file, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

// The fallback when another process holds the file open without letting it be
// renamed over (no FILE_SHARE_DELETE) but lets it be written: the bytes go into
// the file itself. Not atomic, but the file ends up whole and the holder's open
// handle sees the new contents.
bool overwriteInPlace(const std::wstring &path, std::string_view bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Only a file on a disk: never a device such as NUL or a COM port.
    bool ok = GetFileType(file) == FILE_TYPE_DISK && writeAll(file, bytes) && SetEndOfFile(file) &&
              FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    return ok;
}

bool replaceFileOnce(const std::string &path, std::string_view bytes) {
    if (path.empty() || path.back() == '/' || path.back() == '\\') {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // A name of its own in the same folder: the move then never crosses
    // volumes, and a left-over (after a crash) does not pose as results.
    const std::size_t slash = lastSeparator(path);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    static std::atomic<unsigned> counter{0};
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = toWide(folder + "." + base + "." + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(counter++) + ".tmp");
        file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = writeAll(file, bytes) && FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;

    const std::wstring target = toWide(path);
    const DWORD old = GetFileAttributesW(target.c_str());
    const bool exists = old != INVALID_FILE_ATTRIBUTES;
    // A holder that lets the file be deleted does not stop the move. (ReplaceFileW
    // fails in the same cases, and Wine's leaves files of its own behind then.)
    if (exists && (old & FILE_ATTRIBUTE_DIRECTORY)) SetLastError(ERROR_DIRECTORY);
    ok = ok && !(exists && (old & FILE_ATTRIBUTE_DIRECTORY)) &&
         (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
          (exists && overwriteInPlace(target, bytes)));
    const DWORD error = GetLastError();
    DeleteFileW(temp.c_str());  // gone already when it was moved
    SetLastError(error);
    return ok;
}

constexpr int kMaxLinks = 63;  // as many as Windows follows

// A path as the rest of the system takes it: "\\?\C:\dir" is "C:\dir",
// "\\?\UNC\server\share" is "\\server\share".
std::wstring withoutLongPrefix(const std::wstring &path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

// What a symbolic link names, from its reparse point; empty when `path` is
// no symbolic link.
std::wstring linkTarget(const std::wstring &path) {
    HANDLE link = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (link == INVALID_HANDLE_VALUE) return {};
    std::vector<char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    const bool ok = DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), DWORD(data.size()), &got,
                                    nullptr);
    CloseHandle(link);
    if (!ok) return {};
    const std::u16string target = symbolicLinkTarget(std::string_view(data.data(), got),
                                                     std::u16string(path.begin(), path.end()));
    return std::wstring(target.begin(), target.end());
}

// The file a name reaches through symbolic links and other reparse points
// (std::filesystem does not see Windows' links): the final path of a file
// that exists, and for a link whose file is still to be made, what the link
// names. Any other name stays as it is.
std::wstring fileReached(std::wstring path) {
    for (int depth = 0; depth < kMaxLinks; ++depth) {
        HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            std::vector<wchar_t> final(MAX_PATH);
            DWORD n = GetFinalPathNameByHandleW(file, final.data(), DWORD(final.size()), FILE_NAME_NORMALIZED);
            if (n >= final.size()) {
                final.resize(n + 1);
                n = GetFinalPathNameByHandleW(file, final.data(), DWORD(final.size()), FILE_NAME_NORMALIZED);
            }
            CloseHandle(file);
            // A device (NUL, a COM port) has no final path: its name stays.
            return n && n < final.size() ? withoutLongPrefix(std::wstring(final.data(), n)) : path;
        }
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
        const std::wstring next = linkTarget(path);
        if (next.empty()) return path;
        path = next;
    }
    return path;
}
}  // namespace

// errno tells what failed, as on other systems.
bool replaceFile(const std::string &chosen, std::string_view bytes) {
    // A symbolic link is written through: the file it names gets the bytes.
    const std::string path = chosen.empty() || chosen.back() == '/' || chosen.back() == '\\'
                                 ? chosen
                                 : toUtf8(fileReached(toWide(chosen)));
    SetLastError(ERROR_SUCCESS);
    const bool ok = replaceFileOnce(path, bytes);
    if (!ok) errno = GetLastError() == ERROR_SUCCESS ? EIO : errnoOf(GetLastError());
    return ok;
}

// ---- locks: named mutexes, gone with the last handle to them ----
//
// Plain names live in the session's namespace: a lock holds between the
// programs of one Windows session (this user's, elevated or not, and any other
// account's started there), as on Linux it holds between one user's programs.
// Our objects may be opened by this user alone; one that exists but may not
// be opened (another account's, or made with a stricter descriptor) is
// somebody's lock, and counts as held.

std::string InstanceLock::lockPath(const std::string &name) { return name; }

namespace {
// The holder's text lives in named shared memory beside the mutex: it goes with
// the holder's handle, so a dead holder leaves nothing behind.
constexpr DWORD kHolderBytes = 256;
std::wstring holderName(const std::string &name) { return toWide(InstanceLock::lockPath(name) + ".holder"); }

// A security descriptor that gives this user (the token's user: the same for
// an elevated and a plain program of the user) every right and nobody else any.
class OwnObjects {
public:
    OwnObjects() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user_.resize(size);
        const bool ok = size && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
        CloseHandle(token);
        if (!ok) return;
        PSID sid = reinterpret_cast<TOKEN_USER *>(user_.data())->User.Sid;
        acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
        auto *acl = reinterpret_cast<ACL *>(acl_.data());
        ready_ = InitializeAcl(acl, DWORD(acl_.size()), ACL_REVISION) &&
                 AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) &&
                 InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
                 SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
                 SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        attributes_ = {sizeof attributes_, &descriptor_, FALSE};
    }
    // Null (the token's default) only when the descriptor could not be made.
    SECURITY_ATTRIBUTES *attributes() { return ready_ ? &attributes_ : nullptr; }

private:
    std::vector<unsigned char> user_;  // TOKEN_USER, which the ACE's SID points into
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ready_ = false;
};

SECURITY_ATTRIBUTES *ownObjects() {
    static OwnObjects own;
    return own.attributes();
}

// A mutex belongs to the thread that waited for it, and is given up when that
// thread ends; a lock belongs to the process, as a flock()ed file does. So each
// lock has a thread of its own that takes the mutex and keeps it until the
// lock is let go.
struct MutexHolder {
    HANDLE mutex = nullptr;
    HANDLE decided = nullptr;  // set once the thread has tried
    HANDLE letGo = nullptr;    // set to let go
    HANDLE thread = nullptr;
    bool owned = false;
    ~MutexHolder() {
        for (HANDLE h : {thread, letGo, decided, mutex})
            if (h) CloseHandle(h);
    }
};

DWORD WINAPI holdMutex(void *arg) {
    auto *holder = static_cast<MutexHolder *>(arg);
    // An abandoned mutex (its holder died without releasing it) is ours now.
    const DWORD wait = WaitForSingleObject(holder->mutex, 0);
    holder->owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    SetEvent(holder->decided);
    if (!holder->owned) return 0;
    WaitForSingleObject(holder->letGo, INFINITE);
    ReleaseMutex(holder->mutex);
    return 0;
}
}  // namespace

std::unique_ptr<InstanceLock> InstanceLock::tryAcquire(const std::string &name, bool *heldElsewhere) {
    if (heldElsewhere) *heldElsewhere = false;
    // Each lock's mutex is owned by a thread of its own, so a second lock of
    // the same name in this process finds it held, as a flock()ed file is.
    auto holder = std::make_unique<MutexHolder>();
    holder->mutex = CreateMutexW(ownObjects(), FALSE, toWide(lockPath(name)).c_str());
    if (!holder->mutex) {
        // It exists and may not be opened (access denied), or the name is
        // taken by another kind of object: either way it is not ours to use.
        if (heldElsewhere) *heldElsewhere = true;
        return nullptr;
    }
    holder->decided = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    holder->letGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (holder->decided && holder->letGo)
        holder->thread = CreateThread(nullptr, 0, holdMutex, holder.get(), 0, nullptr);
    if (!holder->thread) return nullptr;  // no lock can be made
    WaitForSingleObject(holder->decided, INFINITE);
    if (!holder->owned) {
        if (heldElsewhere) *heldElsewhere = true;
        WaitForSingleObject(holder->thread, INFINITE);
        return nullptr;
    }
    std::unique_ptr<InstanceLock> lock(new InstanceLock(reinterpret_cast<std::intptr_t>(holder.release())));
    // Room for the holder's text; without it the lock still holds, unnamed.
    lock->holder_ = reinterpret_cast<std::intptr_t>(CreateFileMappingW(INVALID_HANDLE_VALUE, ownObjects(),
                                                                       PAGE_READWRITE, 0, kHolderBytes,
                                                                       holderName(name).c_str()));
    lock->setHolder({});  // nothing of an earlier holder whose text someone still reads
    return lock;
}

bool InstanceLock::setHolder(const std::string &text) {
    if (!holder_) return false;
    void *view = MapViewOfFile(reinterpret_cast<HANDLE>(holder_), FILE_MAP_WRITE, 0, 0, kHolderBytes);
    if (!view) return false;
    const std::size_t n = std::min<std::size_t>(text.size(), kHolderBytes - 1);
    auto *bytes = static_cast<char *>(view);
    std::memcpy(bytes, text.data(), n);
    std::memset(bytes + n, 0, kHolderBytes - n);
    UnmapViewOfFile(view);
    return n == text.size();
}

std::string InstanceLock::holderOf(const std::string &name) {
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, holderName(name).c_str());
    if (!mapping) return {};
    std::string holder;
    if (const void *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kHolderBytes)) {
        const auto *bytes = static_cast<const char *>(view);
        // Shown to the user: printable characters only.
        for (DWORD i = 0; i < kHolderBytes && bytes[i]; ++i)
            if (bytes[i] >= 0x20 && bytes[i] < 0x7f) holder += bytes[i];
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return holder;
}

InstanceLock::~InstanceLock() {
    if (holder_) CloseHandle(reinterpret_cast<HANDLE>(holder_));
    std::unique_ptr<MutexHolder> holder(reinterpret_cast<MutexHolder *>(handle_));
    SetEvent(holder->letGo);
    WaitForSingleObject(holder->thread, INFINITE);
}

// ---- a lock on a file: LockFileEx, held by the process's handle ----

FileLock::FileLock(const std::string &path, bool exclusive) {
    HANDLE file = CreateFileW(toWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    handle_ = reinterpret_cast<std::intptr_t>(file);
    OVERLAPPED at{};  // the first byte, which need not exist
    held_ = LockFileEx(file, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &at);
}

FileLock::~FileLock() {
    if (handle_ == -1) return;
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (held_) {
        OVERLAPPED at{};
        UnlockFileEx(file, 0, 1, 0, &at);
    }
    CloseHandle(file);
}

unsigned long processId() { return static_cast<unsigned long>(GetCurrentProcessId()); }

// ---- libraries ----

LoadedLibrary loadLibrary(const std::string &file) {
    LoadedLibrary r;
    const std::wstring wide = toWide(file);
    // A bare name: the program's folder, then the system's (the driver installer
    // puts libusbK.dll in System32); the current directory is no place to load
    // a driver library from. A path: that file, its own folder for what it needs.
    const bool bare = lastSeparator(file) == std::string::npos;
    HMODULE module = LoadLibraryExW(wide.c_str(), nullptr,
                                    bare ? LOAD_LIBRARY_SEARCH_DEFAULT_DIRS : LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        r.code = GetLastError();
        r.error = file + ": " + systemMessage(DWORD(r.code));
    }
    r.module = reinterpret_cast<void *>(module);
    return r;
}

void *findSymbol(void *module, const char *name) {
    return module ? reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), name)) : nullptr;
}

void unloadLibrary(void *module) {
    if (module) FreeLibrary(static_cast<HMODULE>(module));
}

void systemDebugOutput(const std::string &text) { OutputDebugStringW(toWide(text).c_str()); }

// ---- files and folders ----

std::string currentDirectory() {
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::vector<wchar_t> buf(n + 1);
    const DWORD got = GetCurrentDirectoryW(DWORD(buf.size()), buf.data());
    return got && got < buf.size() ? toUtf8(std::wstring(buf.data(), got)) : ".";
}

bool isRegularFile(const std::string &path) {
    const DWORD attributes = GetFileAttributesW(toWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

std::FILE *openFile(const std::string &path, const char *mode) {
    const std::wstring name = toWide(path);
    if (!std::strchr(mode, 'x')) return _wfopen(name.c_str(), toWide(mode).c_str());
    // "x": created here or not at all, as C11 has it; not every C runtime
    // that mingw links knows the letter.
    std::string rest;
    for (const char *m = mode; *m; ++m)
        if (*m != 'x') rest += *m;
    int flags = _O_CREAT | _O_EXCL | (std::strchr(mode, 'b') ? _O_BINARY : _O_TEXT);
    flags |= std::strchr(mode, '+') ? _O_RDWR : _O_WRONLY;
    const int fd = _wopen(name.c_str(), flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE *f = _fdopen(fd, rest.c_str());
    if (!f) _close(fd);
    return f;
}

std::vector<std::string> commandLineArguments(int argc, char **argv) {
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(toUtf8(wide[i]));
    LocalFree(wide);
    return args;
}

namespace {
UINT g_consoleCodePage = 0;  // the console's own, given back at exit
void restoreConsoleCodePage() { SetConsoleOutputCP(g_consoleCodePage); }
}  // namespace

void useUtf8Console() {
    const UINT own = GetConsoleOutputCP();
    if (!own || own == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;  // no console, or UTF-8 already
    if (!g_consoleCodePage) std::atexit(restoreConsoleCodePage);
    g_consoleCodePage = own;
}

void restrictLibrarySearch() {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void binaryStandardOutput() {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

System thisSystem() { return System::Windows; }

std::string executableDirectory() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0) return ".";
        if (n < buf.size()) {
            const std::string path = toUtf8(std::wstring(buf.data(), n));
            const std::size_t slash = lastSeparator(path);
            return slash == std::string::npos ? "." : path.substr(0, slash);
        }
        buf.resize(buf.size() * 2);  // a long path: try again with more room
    }
}

// ---- console control events in place of termination signals ----

namespace {
HANDLE g_terminationEvent = nullptr;  // manual reset; set by the handler

BOOL WINAPI onConsoleControl(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        SetEvent(g_terminationEvent);
        // After a close, logoff or shutdown the system ends the process as
        // soon as the handler returns, or five seconds after the event: the
        // handler never returns, so the run ends the process itself (from
        // main, once the device has its settings back and the files are
        // closed) unless the system's limit comes first.
        if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) Sleep(INFINITE);
        return TRUE;
    default: return FALSE;
    }
}
}  // namespace

// No descriptor on Windows (-1): the handler is installed, and only
// waitForTerminationSignal sees the events.
int terminationSignalFd() {
    if (g_terminationEvent) return -1;
    g_terminationEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_terminationEvent) return -1;
    // A program started in a new process group has Ctrl+C turned off; it ends
    // a run here as it does in a terminal.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
    return -1;
}

void drainTerminationSignals() {
    if (g_terminationEvent) ResetEvent(g_terminationEvent);
}

bool waitForTerminationSignal(unsigned ms) {
    if (!g_terminationEvent) {
        sleepMs(ms);
        return false;
    }
    if (WaitForSingleObject(g_terminationEvent, ms) != WAIT_OBJECT_0) return false;
    drainTerminationSignals();
    return true;
}

// Windows has no broken-pipe signal: a write to a closed pipe fails.
void ignoreBrokenPipe() {}

}  // namespace vt::platform
