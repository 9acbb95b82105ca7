// The single-instance guard and the command-line rule.
#include <gtest/gtest.h>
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
    for (const Case &c : cases) EXPECT_EQ(vt::HasServiceSwitch(c.line), c.service) << c.line;
    char prog[] = "vtconf", a[] = "--simulator", b[] = "-serwis";
    char *argv[] = {prog, a, b};
    EXPECT_EQ(vt::JoinCommandLine(3, argv), "--simulator -serwis");
}

}  // namespace
