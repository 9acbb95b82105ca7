// The few operating-system services the program needs, behind plain functions.
// Nothing outside platform/ includes an operating-system header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vt::platform {

// Single-instance guard. On Linux a flock()ed file in the user's runtime
// directory (0600), on Windows a named mutex in the session's namespace that
// only this user may open, held by a thread of the lock's own; the system
// drops either when the process dies. The lock belongs to the process, not to
// the thread that took it.
class InstanceLock {
public:
    // Null when another process holds the lock named `name` (then
    // *heldElsewhere is set; on Windows also when the lock exists but may not
    // be opened, as another account's is) or when no lock can be made (it is
    // cleared).
    static std::unique_ptr<InstanceLock> tryAcquire(const std::string &name, bool *heldElsewhere = nullptr);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
    // Where the lock of `name` lives: a file in the user's runtime directory,
    // or the mutex's name on Windows.
    static std::string lockPath(const std::string &name);
    // Leaves a short text in the lock (who holds it), for a program that is
    // refused; false when it cannot be stored.
    bool setHolder(const std::string &text);
    // The text the holder of lock `name` left; empty when none.
    static std::string holderOf(const std::string &name);

private:
    explicit InstanceLock(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;      // descriptor, or (Windows) the mutex and its holding thread
    std::intptr_t holder_ = 0;  // Windows: the named memory that holds the holder's text
};

// A lock on a file shared by several processes, for one short read or
// read-merge-write: flock() on POSIX systems, LockFileEx on Windows; either
// belongs to the process and goes when it dies. Waits until it is granted;
// the file is made when missing. Without a usable file it locks nothing.
class FileLock {
public:
    FileLock(const std::string &path, bool exclusive);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    bool held() const { return held_; }

private:
    std::intptr_t handle_ = -1;  // descriptor or HANDLE
    bool held_ = false;
};

// Shared libraries by name, with the system's search order (on Windows the
// program's folder, then the system's; never the current directory).
struct LoadedLibrary {
    void *module = nullptr;
    std::string error;       // the loader's reason when module is null
    unsigned long code = 0;  // the system's last error code (errno on Linux)
};
LoadedLibrary loadLibrary(const std::string &file);
void *findSymbol(void *module, const char *name);
void unloadLibrary(void *module);

// Debugger output. Goes to stderr (on Windows to OutputDebugStringW) unless a
// sink is set (tests capture it).
void debugOutput(const std::string &text);
void setDebugOutputSink(std::function<void(const std::string &)> sink);

std::string currentDirectory();
// Writes `bytes` to a new file beside `path` and renames it onto `path`, so
// that `path` holds either all of the new bytes or what it held before. False
// (and nothing left behind) when the file cannot be created or fully written.
// A symbolic link is written through: the file it names gets the bytes. Where
// no new file can be made beside it (a read-only folder), an existing file
// that may be written is rewritten in place. On Windows a file another program
// holds open so that it cannot be renamed over, but can be written, gets the
// new bytes written into it in place. Every whole file the programs write
// (settings, exports, pictures, reports) goes through here. On failure errno
// says why (for a folder the user may not write: EACCES, file or not).
bool replaceFile(const std::string &path, std::string_view bytes);
// Writes `bytes` to a file that must not exist yet: false with errno EEXIST
// when it does (it is left as it was), false with another errno (and nothing
// left behind) when it cannot be created or fully written.
bool writeNewFile(const std::string &path, std::string_view bytes);
bool isRegularFile(const std::string &path);
// std::fopen for a UTF-8 file name (on Windows through the UTF-16 name). "x"
// in `mode` creates the file or fails when it exists, on every system.
std::FILE *openFile(const std::string &path, const char *mode);
// A std::filesystem path for a UTF-8 file name (a plain string would be taken
// in the code page on Windows), and back.
inline std::filesystem::path pathOf(const std::string &utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string utf8Of(const std::filesystem::path &path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
// The program's arguments in UTF-8, the program's name first (on Windows taken
// from the UTF-16 command line, not the code page's `argv`).
std::vector<std::string> commandLineArguments(int argc, char **argv);
// A console shows what the program writes as UTF-8 (Windows; elsewhere it
// does); the console's own code page comes back when the program ends.
void useUtf8Console();
// At the start of a program: libraries it loads come only from its own folder
// and the system's, never from the current directory or PATH (Windows;
// elsewhere nothing to do).
void restrictLibrarySearch();
// Standard output carries the bytes the program writes, with no line ends
// turned into CR LF (Windows), as a file written by the program has them.
void binaryStandardOutput();
// Which system this is, for the few texts that name the system's own things
// (platform/system_texts.h).
enum class System { Posix, Windows };
System thisSystem();
std::string executableDirectory();
void sleepMs(unsigned ms);
unsigned long processId();

// SIGTERM, SIGINT and SIGHUP (logout, Ctrl+C, a closed terminal) become a byte
// on the returned descriptor, so the event loop can close the window the normal
// way; -1 when it cannot be set up. On Windows the console's Ctrl+C, Ctrl+Break
// and close events count instead; there is no descriptor (always -1) and only
// waitForTerminationSignal sees them. After a console close, logoff or
// shutdown the process lives on until the run ends it (from main, the device's
// settings given back and the files closed) or the system does, five seconds
// after the event.
int terminationSignalFd();
void drainTerminationSignals();
// Waits up to `ms` for a termination signal on that descriptor (set up first
// with terminationSignalFd); true, with the signals drained, when one came.
bool waitForTerminationSignal(unsigned ms);
// A closed pipe on an output makes the write fail instead of ending the process.
void ignoreBrokenPipe();

// The user-interface thread and its "process pending messages" step, set by the
// program at start; the exchange lock uses them while it waits.
void markUiThread();
bool isUiThread();
void setMessagePump(std::function<void()> pump);
void processPendingMessages();
// The same while the window waits for a device that takes long to answer:
// input to the window's controls is dropped instead of held back, but a request
// to close the window gets through. Without its own pump it is the one above.
void setBusyMessagePump(std::function<void()> pump);
void processMessagesWhileBusy();

}  // namespace vt::platform
