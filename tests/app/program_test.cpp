// The program as a whole: the single-instance refusal and ending on a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "drivers/vdosim/vdosim_control.h"
#include "platform/platform.h"
#include "protocol/commands.h"
#include "process/process.h"
#include "shell/program.h"
#include "shell/vt_cmd.h"
#include "tests/support/window_fixture.h"

namespace {

TEST(Program, SecondInstanceShowsTheInformationAndOpensNoWindow) {
    auto running = vt::platform::InstanceLock::tryAcquire(vt::kInstanceMutexName);
    ASSERT_NE(running, nullptr);
    vt::test::Dialogs().clear();
    char prog[] = "vtconf";
    char *argv[] = {prog, nullptr};
    EXPECT_EQ(vt::runVtConf(1, argv), 0);
    auto shown = vt::test::Dialogs().shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Information");
    EXPECT_EQ(shown[0].text, "Aplikacja DaDevovi jest już uruchomiona. Dozwolona jest jedna instancja VtConf.");
    EXPECT_EQ(shown[0].icon, vt::platform::MsgIcon::Information);
    EXPECT_FALSE(shown[0].hadOwner);
    for (QWidget *w : QApplication::topLevelWidgets()) EXPECT_EQ(dynamic_cast<vt::TVtConfMainForm *>(w), nullptr);
}

TEST(Program, NoUsableRuntimeDirectoryIsNotAnotherInstance) {
    const std::string saved = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
    setenv("XDG_RUNTIME_DIR", "/nonexistent/runtime", 1);
    bool heldElsewhere = true;
    EXPECT_EQ(vt::platform::InstanceLock::tryAcquire("VtConfTestMutexNoRuntimeDir", &heldElsewhere), nullptr);
    EXPECT_FALSE(heldElsewhere);
    EXPECT_TRUE(vt::acquireInstanceMutex());
    vt::closeInstanceMutex();
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// True once the process has installed a handler for `sig` (its SigCgt mask).
bool catches(pid_t pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0) {
            unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return mask & (1ULL << (sig - 1));
        }
    return false;
}

// Waits for the child to end, at most `limit`; -1 when it did not.
int waitExit(pid_t pid, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST(Program, TerminationSignalsEndItLikeTheCloseBoxAndTheSettingsFileIsWrittenInTheStartDirectory) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        char base[] = "/tmp/vtconf-signal-XXXXXX";
        ASSERT_NE(mkdtemp(base), nullptr);
        // Longer than the 256 bytes such a path was once cut to.
        const std::string dirPath = std::string(base) + "/" + std::string(120, 'a') + "/" + std::string(120, 'b');
        std::filesystem::create_directories(dirPath);
        ASSERT_GT(dirPath.size(), 256u);
        const char *dir = dirPath.c_str();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (chdir(dir) != 0) _exit(90);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("XDG_RUNTIME_DIR", dir, 1);  // its own instance lock
            setenv("VTCONF_RECORDS", (dirPath + "/records.sqlite").c_str(), 1);
            execl(VTCONF_PATH, "vtconf", "--simulator", static_cast<char *>(nullptr));
            _exit(91);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!catches(child, sig) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(catches(child, sig));
        kill(child, sig);
        EXPECT_EQ(waitExit(child, std::chrono::seconds(30)), 0);
        struct stat st {};
        EXPECT_EQ(stat((std::string(dir) + "/ustawienia.vtu").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 40);
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }
}

// The program in this process, so that its device can stop answering: a
// termination signal during the silent read ends it at once, the normal way.
TEST(Program, ATerminationSignalDuringASilentReadEndsItAtOnceAndTheSettingsFileIsWritten) {
    const std::string previous = vt::platform::currentDirectory();
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        char dir[] = "/tmp/vtconf-silent-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        ASSERT_EQ(chdir(dir), 0);
        vt::test::UseVirtualDosimeter();
        vt::test::Dialogs().clear();
        vdosim_inject_fault(VDOSIM_FAULT_STOPS_ANSWERING);  // with the pipe's own 30 s time-out
        // Once the window runs: a probe finds the device, whose connect sequence
        // then waits for an answer; the signal comes during that wait.
        QTimer::singleShot(0, [] {
            if (vt::VtConfMainForm) vt::VtConfMainForm->UsbInitTimer1Timer();
        });
        std::chrono::steady_clock::time_point raised{};
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (vdosim_reads_in_progress() == 0) return;
            watch.stop();
            raised = std::chrono::steady_clock::now();
            raise(sig);
        });
        watch.start();
        char prog[] = "vtconf";
        char *argv[] = {prog, nullptr};
        EXPECT_EQ(vt::runVtConf(1, argv), 0);
        ASSERT_FALSE(watch.isActive());
        EXPECT_LT(std::chrono::steady_clock::now() - raised, std::chrono::seconds(10))
            << "the read ran to its time-out";
        EXPECT_EQ(vt::test::CommandsSent(), std::vector<uint32_t>{vt::ReadSettings});
        EXPECT_TRUE(vt::test::Dialogs().shown().empty()) << "no bad-response message";
        struct stat st {};
        EXPECT_EQ(stat((std::string(dir) + "/ustawienia.vtu").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 40);
        ASSERT_EQ(chdir(previous.c_str()), 0);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    vdosim_clear_faults();
}

}  // namespace
