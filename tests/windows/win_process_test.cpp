// vtconf-cli and the platform layer between Windows processes: the named
// single-instance mutex, a settings file another process holds open, and the
// console's Ctrl+C and Ctrl+Break ending a log with the device's settings back.
// The helper processes are this program started again with a role.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "drivers/vdosim/vdosim_control.h"
#include "exposure/level_csv.h"
#include "platform/instance_guard.h"
#include "platform/platform.h"
#include "protocol/DeviceSettings.h"
#include "tests/cli/cli_support.h"
#include "tests/support/test_os.h"

namespace vt::test {
namespace {

using namespace std::chrono_literals;

std::wstring wide(const std::string &s) { return std::wstring(s.begin(), s.end()); }  // ASCII paths only

bool waitFor(const std::function<bool()> &done, std::chrono::seconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done())
        if (std::chrono::steady_clock::now() > deadline) return false;
        else std::this_thread::sleep_for(5ms);
    return true;
}

std::string selfPath() {
    wchar_t buf[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return std::string(buf, buf + n);  // the build tree's path is ASCII
}

// A process of ours: its command line, standard output to `outPath` (if any).
struct Child {
    PROCESS_INFORMATION pi{};
    unsigned long pid() const { return pi.dwProcessId; }
    bool start(const std::string &commandLine, DWORD flags = 0, const std::string &outPath = {}) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        HANDLE out = INVALID_HANDLE_VALUE;
        if (!outPath.empty()) {
            SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
            out = CreateFileW(wide(outPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
            si.dwFlags = STARTF_USESTDHANDLES;
            si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
            si.hStdOutput = out;
            si.hStdError = out;
        }
        std::wstring line = wide(commandLine);
        const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, !outPath.empty(), flags, nullptr,
                                       nullptr, &si, &pi);
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        return ok;
    }
    // Its exit code, or -1 when it has not ended within `limit` (then it is ended).
    int wait(std::chrono::milliseconds limit = 30s) {
        if (!pi.hProcess) return -1;
        DWORD code = DWORD(-1);
        if (WaitForSingleObject(pi.hProcess, DWORD(limit.count())) != WAIT_OBJECT_0) {
            TerminateProcess(pi.hProcess, 255);
            WaitForSingleObject(pi.hProcess, INFINITE);
        } else {
            GetExitCodeProcess(pi.hProcess, &code);
        }
        close();
        return int(code);
    }
    void kill() {
        TerminateProcess(pi.hProcess, 255);
        WaitForSingleObject(pi.hProcess, INFINITE);
        close();
    }
    void close() {
        if (pi.hProcess) CloseHandle(pi.hProcess);
        if (pi.hThread) CloseHandle(pi.hThread);
        pi = {};
    }
    ~Child() {
        if (pi.hProcess) kill();
    }
};

std::string inQuotes(const std::string &s) { return "\"" + s + "\""; }

// Sends a console control event to `pi`'s process group. Without a console
// (a headless Wine, a service) the event is delivered as the console delivers
// it: a thread of the target process runs kernel32's CtrlRoutine, which calls
// the handlers the program registered.
bool sendConsoleEvent(const PROCESS_INFORMATION &pi, DWORD event) {
    if (GenerateConsoleCtrlEvent(event, pi.dwProcessId)) return true;
    auto *routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
    if (!routine)
        routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
            reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
    if (!routine) return false;
    HANDLE thread = CreateRemoteThread(pi.hProcess, nullptr, 0, routine,
                                       reinterpret_cast<void *>(std::uintptr_t(event)), 0, nullptr);
    if (!thread) return false;
    CloseHandle(thread);
    return true;
}

// ---- the helper roles ----

// Holds the named mutex until ended; "held" in `ready` once it has it.
// Holds the first virtual dosimeter's lock as the window does, until ended.
int holdDeviceRole(const std::string &ready) {
    setDeviceLockHolderName("VtConf");
    const DeviceClaim claim = claimDevice("S012345");
    if (!claim.lock) return 2;
    std::ofstream(ready) << "held\n";
    Sleep(INFINITE);
    return 0;
}

// Holds `path` open with the sharing of `share` ("r", "rw", "rwd") until ended.
int holdFileRole(const std::string &path, const std::string &share, const std::string &ready) {
    DWORD mode = 0;
    if (share.find('r') != std::string::npos) mode |= FILE_SHARE_READ;
    if (share.find('w') != std::string::npos) mode |= FILE_SHARE_WRITE;
    if (share.find('d') != std::string::npos) mode |= FILE_SHARE_DELETE;
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, mode, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    std::ofstream(ready) << "held\n";
    Sleep(INFINITE);
    return 0;
}

// A log run in this process on the virtual dosimeter in step mode, its CSV
// and messages into `dir`. Exit 0 only when the run gave 0 and the device has
// its own settings back and is out of live mode; 100 + the run's code else.
int logRole(const std::string &dir) {
    vdosim_reset();
    vdosim_set_step_mode(1);
    vdosim_set_ambient(80.0);
    DeviceSettings own;
    vdosim_get_settings(own.bytes.data());
    cli::Environment env;
    env.out = std::fopen((dir + "\\log.csv").c_str(), "wb");
    env.err = std::fopen((dir + "\\log.err").c_str(), "wb");
    char prog[] = "vtconf-cli", sim[] = "--simulator", log[] = "log", poll[] = "--poll-ms", ms[] = "2";
    char *argv[] = {prog, sim, log, poll, ms, nullptr};
    const int rc = cli::run(5, argv, env);
    DeviceSettings now;
    vdosim_get_settings(now.bytes.data());
    const bool restored = !vdosim_is_live() && SameSettingsButClock(own, now);
    std::fclose(env.out);
    std::fclose(env.err);
    return rc != 0 ? 100 + rc : restored ? 0 : 99;
}

// ---- the tests ----

class WinProcess : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("vtconf-win");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string cli() const { return inQuotes(platform::executableDirectory() + "\\" + VTCONF_CLI_PATH); }
    std::string dir;
};

TEST_F(WinProcess, ADeviceLockKeepsASecondProgramOutNamesItsHolderAndDiesWithIt) {
    const std::string ready = dir + "\\ready";
    Child holder;
    ASSERT_TRUE(holder.start(inQuotes(selfPath()) + " --hold-device " + inQuotes(ready)));
    ASSERT_TRUE(waitFor([&] { return LineCount(ready) == 1; }));

    const std::string name = deviceLockName("S012345");
    bool heldElsewhere = false;
    EXPECT_EQ(platform::InstanceLock::tryAcquire(name, &heldElsewhere), nullptr);
    EXPECT_TRUE(heldElsewhere);
    EXPECT_EQ(platform::InstanceLock::holderOf(name), "VtConf (pid " + std::to_string(holder.pid()) + ")");
    Child second;
    ASSERT_TRUE(second.start(cli() + " --simulator status", 0, dir + "\\second.out"));
    EXPECT_EQ(second.wait(), cli::kExitInUse);
    EXPECT_NE(FileText(dir + "\\second.out").find("in use by VtConf (pid " + std::to_string(holder.pid()) + ")"),
              std::string::npos)
        << FileText(dir + "\\second.out");

    // Ended without releasing it: the system closes its handles, the lock is
    // free and names nobody.
    holder.kill();
    auto lock = platform::InstanceLock::tryAcquire(name, &heldElsewhere);
    EXPECT_NE(lock, nullptr);
    lock.reset();
    EXPECT_EQ(platform::InstanceLock::holderOf(name), "");
    Child after;
    ASSERT_TRUE(after.start(cli() + " --simulator status", 0, dir + "\\after.out"));
    EXPECT_EQ(after.wait(), 0) << FileText(dir + "\\after.out");
}

TEST_F(WinProcess, ALockIsHeldOncePerProcessAsAFlockedFileIs) {
    // Within one process a second claim is refused, as a flock()ed file is.
    auto first = platform::InstanceLock::tryAcquire(kInstanceMutexName);
    ASSERT_NE(first, nullptr);
    bool heldElsewhere = false;
    EXPECT_EQ(platform::InstanceLock::tryAcquire(kInstanceMutexName, &heldElsewhere), nullptr);
    EXPECT_TRUE(heldElsewhere);
    first.reset();
    EXPECT_NE(platform::InstanceLock::tryAcquire(kInstanceMutexName), nullptr);
}

TEST_F(WinProcess, ASettingsFileAnotherProcessHoldsOpenIsReplacedWholeOrLeftAsItWas) {
    const std::string oldBytes(40, 'o'), newBytes(40, 'n');
    struct Case {
        const char *share;
        bool replaced;
    } cases[] = {
        {"rwd", true},  // renamed over the open file
        {"rw", true},   // no rename while open: written in place
        {"r", false},   // neither: refused, the old file untouched
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.share);
        const std::string path = dir + "\\ustawienia.vtu", ready = dir + "\\ready-" + c.share;
        ASSERT_TRUE(platform::replaceFile(path, oldBytes));
        Child holder;
        ASSERT_TRUE(holder.start(inQuotes(selfPath()) + " --hold-file " + inQuotes(path) + " " + c.share + " " +
                                 inQuotes(ready)));
        ASSERT_TRUE(waitFor([&] { return LineCount(ready) == 1; }));
        EXPECT_EQ(platform::replaceFile(path, newBytes), c.replaced);
        EXPECT_EQ(FileText(path), c.replaced ? newBytes : oldBytes);
        holder.kill();
        // Nothing left beside it but the holder's note.
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::erase_if(names, [](const std::string &n) { return n.rfind("ready", 0) == 0; });
        EXPECT_EQ(names, std::vector<std::string>{"ustawienia.vtu"});
    }
}

TEST_F(WinProcess, CtrlCAndCtrlBreakEndTheLogWithTheSettingsBack) {
    struct Case {
        const char *name;
        DWORD event;
    } cases[] = {{"Ctrl+C", CTRL_C_EVENT}, {"Ctrl+Break", CTRL_BREAK_EVENT}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir + "\\log.csv").c_str());
        Child logging;
        // Its own process group: the event reaches it and not this program.
        ASSERT_TRUE(logging.start(inQuotes(selfPath()) + " --log " + inQuotes(dir), CREATE_NEW_PROCESS_GROUP));
        ASSERT_TRUE(waitFor([&] { return CsvDataLines(FileText(dir + "\\log.csv")).size() >= 6; }));
        ASSERT_TRUE(sendConsoleEvent(logging.pi, c.event)) << GetLastError();
        EXPECT_EQ(logging.wait(), 0) << FileText(dir + "\\log.err");
        const std::string csv = FileText(dir + "\\log.csv");
        ASSERT_FALSE(csv.empty());
        EXPECT_EQ(csv.back(), '\n') << "no line is cut";
        EXPECT_NE(csv.find(levelCsvHeader()), std::string::npos) << csv;
        const std::vector<std::string> data = CsvDataLines(csv);
        ASSERT_GE(data.size(), 6u);
        for (std::size_t n = 1; n <= data.size(); ++n) {
            const std::vector<std::string> f = CsvFields(data[n - 1]);
            ASSERT_EQ(f.size(), CsvFields(levelCsvHeader()).size()) << data[n - 1];
            EXPECT_EQ(f[1], std::to_string(n));
        }
        const std::string err = FileText(dir + "\\log.err");
        EXPECT_NE(err.find("LAeq,T"), std::string::npos) << err;
        EXPECT_NE(err.find("own settings back"), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace vt::test

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() == 3 && args[1] == "--hold-device") return vt::test::holdDeviceRole(args[2]);
    if (args.size() == 5 && args[1] == "--hold-file") return vt::test::holdFileRole(args[2], args[3], args[4]);
    if (args.size() == 3 && args[1] == "--log") return vt::test::logRole(args[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
