// The single-instance guard and the command-line rule.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "process/process.h"

namespace {

// Each test its own name: ctest runs tests of this file in parallel processes.
TEST(InstanceLock, SecondHolderIsRefusedAndTheLockDiesWithItsProcess) {
    const char *kName = "VtConfTestMutexHolder";
    auto first = vt::platform::InstanceLock::tryAcquire(kName);
    ASSERT_NE(first, nullptr);
    bool heldElsewhere = false;
    EXPECT_EQ(vt::platform::InstanceLock::tryAcquire(kName, &heldElsewhere), nullptr);
    EXPECT_TRUE(heldElsewhere);
    first.reset();

    // A process that holds the lock and is killed leaves nothing behind.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto held = vt::platform::InstanceLock::tryAcquire(kName);
        char ok = held ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(vt::platform::InstanceLock::tryAcquire(kName), nullptr);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_NE(vt::platform::InstanceLock::tryAcquire(kName), nullptr);
}

TEST(InstanceLock, LivesInAPrivateFile) {
    const char *kName = "VtConfTestMutexPrivate";
    auto lock = vt::platform::InstanceLock::tryAcquire(kName);
    ASSERT_NE(lock, nullptr);
    struct stat st {};
    ASSERT_EQ(stat(vt::platform::InstanceLock::lockPath(kName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(CommandLine, ServiceSwitchAnywhereCaseSensitive) {
    struct Case {
        const char *line;
        bool service;
    } cases[] = {
        {"", false},          {"-serwis", true},          {"--simulator -serwis", true},
        {"x-serwisy", true},  {"-SERWIS", false},         {"-serwi", false},
        {"- serwis", false},  {"--serwis", true},         {"-s -serwis", true},
    };
    for (const Case &c : cases) EXPECT_EQ(vt::hasServiceSwitch(c.line), c.service) << c.line;
    char prog[] = "vtconf", a[] = "--simulator", b[] = "-serwis";
    char *argv[] = {prog, a, b};
    EXPECT_EQ(vt::joinCommandLine(3, argv), "--simulator -serwis");
}

// Run as root, a rename would replace even a device node with a plain file.
TEST(ReplaceFile, NeverRenamesOverADeviceOrAFolder) {
    char folder[] = "/tmp/vtconf-replace-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // A pipe and a folder of our own stand for any file that is not a plain file.
    const std::string pipe = std::string(folder) + "/pipe", sub = std::string(folder) + "/sub";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    for (const std::string &target : {pipe, sub}) {
        SCOPED_TRACE(target);
        struct stat before {};
        ASSERT_EQ(stat(target.c_str(), &before), 0);
        EXPECT_FALSE(vt::platform::replaceFile(target, "bytes"));
        struct stat after {};
        ASSERT_EQ(stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    unlink(pipe.c_str());
    rmdir(sub.c_str());
    rmdir(folder);
}

}  // namespace
