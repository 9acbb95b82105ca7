// vtconf-cli and the platform layer between Windows processes: the named
// locks (one another account holds, one taken on a thread that ended), a
// settings file another process holds open, the virtual dosimeters' state file
// shared by two processes, the console's events ending a log with the device's
// settings back and its code page given back, libraries never loaded from the
// current folder, standard output in a file's bytes, and the program's version
// and manifest. The helper processes are this program started again with a
// role.
#include <windows.h>
// After windows.h, which they need.
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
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
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::sleep_for(5ms);
    return true;
}

std::string selfPath() {
    wchar_t buf[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return std::string(buf, buf + n);  // the build tree's path is ASCII
}

// A process of ours: its command line, standard output and errors to
// `outPath` (if any; the errors to `errPath` when given).
struct Child {
    PROCESS_INFORMATION pi{};
    unsigned long pid() const { return pi.dwProcessId; }
    bool start(const std::string &commandLine, DWORD flags = 0, const std::string &outPath = {},
               const std::string &currentDir = {}, const std::string &errPath = {}) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        HANDLE out = INVALID_HANDLE_VALUE, err = INVALID_HANDLE_VALUE;
        auto create = [](const std::string &path) {
            SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
            return CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        if (!outPath.empty()) {
            out = create(outPath);
            if (!errPath.empty()) err = create(errPath);
            si.dwFlags = STARTF_USESTDHANDLES;
            si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
            si.hStdOutput = out;
            si.hStdError = errPath.empty() ? out : err;
        }
        std::wstring line = wide(commandLine);
        const std::wstring folder = wide(currentDir);
        const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, !outPath.empty(), flags, nullptr,
                                       currentDir.empty() ? nullptr : folder.c_str(), &si, &pi);
        for (HANDLE h : {out, err})
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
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

// Holds lock `name` as another account's program would: a mutex whose
// descriptor (SDDL) lets this user do no more than `sddl` allows.
int holdRestrictedRole(const std::string &name, const std::string &sddl, const std::string &ready) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(wide(sddl).c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return 2;
    SECURITY_ATTRIBUTES sa{sizeof sa, descriptor, FALSE};
    HANDLE mutex = CreateMutexW(&sa, TRUE, wide(name).c_str());
    LocalFree(descriptor);
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return 2;
    std::ofstream(ready) << "held\n";
    Sleep(INFINITE);
    return 0;
}

// Tries lock `name`: 0 taken (and let go), 3 held elsewhere, 2 no lock made.
int tryLockRole(const std::string &name) {
    bool heldElsewhere = false;
    if (platform::InstanceLock::tryAcquire(name, &heldElsewhere)) return 0;
    return heldElsewhere ? 3 : 2;
}

// Loads `file` by its bare name, as any library of the program might, after
// restricting the search (or not): 0 loaded, 1 not.
int loadByNameRole(const std::string &file, bool restricted) {
    if (restricted) platform::restrictLibrarySearch();
    return LoadLibraryW(wide(file).c_str()) ? 0 : 1;
}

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

// What an elevated program's or another account's lock looks like to this
// user: a mutex that may not be opened (only waited for, or not at all). It is
// held: vtconf-cli says the dosimeter is in use (exit 3) and does not touch it.
TEST_F(WinProcess, ALockThisUserMayNotOpenIsHeld) {
    const std::string name = deviceLockName("S012345");
    struct Case {
        const char *name;
        const char *sddl;
    } cases[] = {
        {"wait only", "D:P(A;;0x00100000;;;WD)"},  // SYNCHRONIZE for everyone
        {"no access", "D:P"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ready = dir + "\\ready-" + std::to_string(&c - cases);
        Child holder;
        ASSERT_TRUE(holder.start(inQuotes(selfPath()) + " --hold-restricted " + name + " \"" + c.sddl + "\" " +
                                 inQuotes(ready)));
        ASSERT_TRUE(waitFor([&] { return LineCount(ready) == 1; }));
        bool heldElsewhere = false;
        EXPECT_EQ(platform::InstanceLock::tryAcquire(name, &heldElsewhere), nullptr);
        EXPECT_TRUE(heldElsewhere);
        Child cli;
        ASSERT_TRUE(cli.start(this->cli() + " --simulator status", 0, dir + "\\cli.out"));
        EXPECT_EQ(cli.wait(), cli::kExitInUse) << FileText(dir + "\\cli.out");
        EXPECT_NE(FileText(dir + "\\cli.out").find("in use by another program"), std::string::npos)
            << FileText(dir + "\\cli.out");
        holder.kill();
        EXPECT_NE(platform::InstanceLock::tryAcquire(name), nullptr) << "free again once its holder is gone";
    }
}

// A mutex belongs to the thread that took it; the lock belongs to the process.
TEST_F(WinProcess, ALockTakenOnAThreadThatEndsIsStillHeld) {
    const std::string name = "VtConfTestThreadLock";
    std::unique_ptr<platform::InstanceLock> lock;
    std::thread([&] { lock = platform::InstanceLock::tryAcquire(name); }).join();
    ASSERT_NE(lock, nullptr);
    Child other;
    ASSERT_TRUE(other.start(inQuotes(selfPath()) + " --try-lock " + name));
    EXPECT_EQ(other.wait(), 3) << "another process takes it over";
    bool heldElsewhere = false;
    EXPECT_EQ(platform::InstanceLock::tryAcquire(name, &heldElsewhere), nullptr);
    EXPECT_TRUE(heldElsewhere);
    // Let go on yet another thread: free for the next process.
    std::thread([&] { lock.reset(); }).join();
    Child after;
    ASSERT_TRUE(after.start(inQuotes(selfPath()) + " --try-lock " + name));
    EXPECT_EQ(after.wait(), 0);
}

// Each lock's thread, events, mutex and named memory, and each file lock's
// handle, go with it. (Wine's GetProcessHandleCount says 0: the handles open
// are counted one by one.)
TEST_F(WinProcess, LocksLeaveNoHandleBehind) {
    const std::string path = dir + "\\state";
    auto cycle = [&] {
        auto lock = platform::InstanceLock::tryAcquire("VtConfTestHandles");
        ASSERT_NE(lock, nullptr);
        EXPECT_TRUE(lock->setHolder("VtConf (pid 1)"));
        platform::FileLock fileLock(path, true);
        EXPECT_TRUE(fileLock.held());
        EXPECT_TRUE(platform::replaceFile(path + ".data", "x"));
    };
    auto openHandles = [] {
        int open = 0;
        DWORD flags = 0;
        for (std::uintptr_t h = 4; h < 0x4000; h += 4)
            open += GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags);
        return open;
    };
    cycle();  // what the first use sets up once
    const int before = openHandles();
    for (int i = 0; i < 20; ++i) cycle();
    EXPECT_EQ(openHandles(), before);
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

// A closed console window ends the run as Ctrl+C does: the handler holds the
// process until the run has given the settings back and ended it. (Windows
// would end the process as soon as the handler returned, and at the latest
// five seconds after the event; Wine does neither, so that limit is not shown
// here.)
TEST_F(WinProcess, CtrlCCtrlBreakAndAClosedConsoleEndTheLogWithTheSettingsBack) {
    struct Case {
        const char *name;
        DWORD event;
    } cases[] = {{"Ctrl+C", CTRL_C_EVENT}, {"Ctrl+Break", CTRL_BREAK_EVENT}, {"console closed", CTRL_CLOSE_EVENT}};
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

// Two processes on one set of virtual dosimeters (VDOSIM_STATE), at the same
// time, each changing its own device: both changes are kept, and a third
// process finds them.
TEST_F(WinProcess, TwoProcessesShareTheVirtualDosimetersState) {
    SetEnv("VDOSIM_STATE", dir + "\\dosimeters.state");
    SetEnv("VDOSIM_DEVICES", "2");
    struct Device {
        const char *serial, *weighting;
    } devices[] = {{"012345", "C"}, {"012346", "Z"}};
    Child setters[2];
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(setters[i].start(cli() + " --simulator --serial " + devices[i].serial +
                                         " settings set weighting=" + devices[i].weighting,
                                     0, dir + "\\set-" + std::to_string(i) + ".out"));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(setters[i].wait(), 0) << FileText(dir + "\\set-" + std::to_string(i) + ".out");
    for (const Device &d : devices) {
        SCOPED_TRACE(d.serial);
        Child show;
        ASSERT_TRUE(show.start(cli() + " --simulator --serial " + d.serial + " settings show", 0, dir + "\\show.out"));
        EXPECT_EQ(show.wait(), 0);
        const std::string out = FileText(dir + "\\show.out");
        std::istringstream lines(out);
        std::string line, weighting;
        while (std::getline(lines, line))
            if (line.rfind("weighting ", 0) == 0) weighting = line.substr(line.find_last_of(' ') + 1);
        EXPECT_EQ(weighting, d.weighting) << out;
    }
    UnsetEnv("VDOSIM_STATE");
    UnsetEnv("VDOSIM_DEVICES");
}

// A library in the current folder is not loaded by a bare name once the
// search is restricted, as both programs do at start; without it, it is.
TEST_F(WinProcess, ALibraryInTheCurrentFolderIsNotLoaded) {
    ASSERT_TRUE(CopyFileW(wide(platform::executableDirectory() + "\\" + VT_STUB_FULL_PATH).c_str(),
                          wide(dir + "\\planted.dll").c_str(), FALSE));
    Child plain, restricted;
    ASSERT_TRUE(plain.start(inQuotes(selfPath()) + " --load-by-name planted.dll plain", 0, {}, dir));
    EXPECT_EQ(plain.wait(), 0) << "found in the current folder without the restriction";
    ASSERT_TRUE(restricted.start(inQuotes(selfPath()) + " --load-by-name planted.dll restricted", 0, {}, dir));
    EXPECT_EQ(restricted.wait(), 1);
}

// A CSV on standard output has the bytes it has in a file: LF line ends.
TEST_F(WinProcess, StandardOutputCarriesTheBytesOfAFile) {
    Child log;
    ASSERT_TRUE(
        log.start(cli() + " --simulator log --duration 1s --output -", 0, dir + "\\log.out", {}, dir + "\\log.err"));
    EXPECT_EQ(log.wait(), 0) << FileText(dir + "\\log.err");
    const std::string out = FileText(dir + "\\log.out");
    EXPECT_EQ(out.find('\r'), std::string::npos) << "CR LF line ends";
    EXPECT_NE(out.find(levelCsvHeader() + "\n"), std::string::npos) << out;
    EXPECT_FALSE(CsvDataLines(out).empty()) << out;
}

// vtconf-cli.exe carries the project's version and a manifest that asks for
// UTF-8 as the code page and for paths beyond MAX_PATH.
TEST_F(WinProcess, TheProgramCarriesItsVersionAndManifest) {
    const std::wstring program = wide(platform::executableDirectory() + "\\" + VTCONF_CLI_PATH);
    DWORD ignored = 0;
    std::vector<char> info(GetFileVersionInfoSizeW(program.c_str(), &ignored));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, DWORD(info.size()), info.data()));
    wchar_t *version = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void **>(&version), &length));
    EXPECT_EQ(std::wstring(version), wide(VTCONF_VERSION));

    HMODULE image = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr);
    HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    const auto *text = static_cast<const char *>(LockResource(LoadResource(image, found)));
    const std::string manifest(text, SizeofResource(image, found));
    FreeLibrary(image);
    EXPECT_NE(manifest.find("WindowsSettings\">UTF-8</activeCodePage>"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("WindowsSettings\">true</longPathAware>"), std::string::npos) << manifest;
}

// Needs a console: run under a terminal (the Windows stage gives it one).
TEST(WinConsole, TheConsolesCodePageComesBackWhenTheProgramEnds) {
    const UINT own = GetConsoleOutputCP();
    ASSERT_NE(own, 0u) << "no console";
    ASSERT_TRUE(SetConsoleOutputCP(850));
    Child cli;
    ASSERT_TRUE(cli.start(inQuotes(platform::executableDirectory() + "\\" + VTCONF_CLI_PATH) + " --version"));
    EXPECT_EQ(cli.wait(), 0);
    EXPECT_EQ(GetConsoleOutputCP(), 850u) << "left in UTF-8";
    SetConsoleOutputCP(own);
}

}  // namespace
}  // namespace vt::test

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() == 3 && args[1] == "--hold-device") return vt::test::holdDeviceRole(args[2]);
    if (args.size() == 5 && args[1] == "--hold-file") return vt::test::holdFileRole(args[2], args[3], args[4]);
    if (args.size() == 3 && args[1] == "--log") return vt::test::logRole(args[2]);
    if (args.size() == 5 && args[1] == "--hold-restricted")
        return vt::test::holdRestrictedRole(args[2], args[3], args[4]);
    if (args.size() == 3 && args[1] == "--try-lock") return vt::test::tryLockRole(args[2]);
    if (args.size() == 4 && args[1] == "--load-by-name")
        return vt::test::loadByNameRole(args[2], args[3] == "restricted");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
