// The virtual dosimeter as a set of devices, and its state file: kept between
// processes, merged by device, and never half-written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "drivers/vdosim/vdosim_control.h"

namespace {

constexpr int kCalibrationGainOffset = 32;

class StateFile : public ::testing::Test {
protected:
    void SetUp() override {
        char base[] = "/tmp/vdosim-state-XXXXXX";
        ASSERT_NE(mkdtemp(base), nullptr);
        dir_ = base;
        path_ = dir_ + "/set.state";
        vdosim_reset();
    }
    void TearDown() override {
        vdosim_reset();
        std::filesystem::remove_all(dir_);
    }
    // Runs `body` in a child process that starts like a new program on the
    // same state file; its exit code.
    template <class Body>
    int inAnotherProcess(Body body) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            vdosim_reset();
            _exit(body());
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static uint8_t gainByte(int device) {
        vdosim_select_device(device);
        uint8_t record[256];
        vdosim_get_settings(record);
        return record[kCalibrationGainOffset];
    }
    static void setGainByte(int device, uint8_t value) {
        vdosim_select_device(device);
        uint8_t record[256];
        vdosim_get_settings(record);
        record[kCalibrationGainOffset] = value;
        vdosim_set_settings(record);
    }

    // The measured seconds the file holds for a device.
    uint64_t secondsInFile(int device) const {
        std::ifstream in(path_);
        std::string line;
        bool inBlock = false;
        while (std::getline(in, line)) {
            if (line.rfind("device ", 0) == 0) inBlock = line == "device " + std::to_string(device);
            if (inBlock && line.rfind("seconds ", 0) == 0) return std::stoull(line.substr(8));
        }
        return 0;
    }

    std::string dir_, path_;
};

TEST_F(StateFile, EveryDeviceKeepsItsOwnStateInTheNextProcess) {
    ASSERT_EQ(inAnotherProcess([&] {
                  vdosim_set_device_count(3);
                  if (!vdosim_set_state_file(path_.c_str())) return 1;
                  setGainByte(1, 0x77);
                  vdosim_set_battery_raw(600);
                  vdosim_set_state(2);
                  vdosim_set_memory_info(0, 1000);
                  return 0;
              }),
              0);
    // A new process takes the file over, its device count included.
    ASSERT_EQ(vdosim_set_state_file(path_.c_str()), 1);
    EXPECT_EQ(vdosim_device_count(), 3);
    EXPECT_EQ(gainByte(1), 0x77);
    EXPECT_EQ(vdosim_state(), 2);
    EXPECT_EQ(gainByte(0), 0x00) << "the first device's unity gain is untouched";
    vdosim_select_device(0);
    EXPECT_EQ(vdosim_state(), 1);
    vdosim_select_device(2);
    EXPECT_EQ(vdosim_state(), 1);

    // Devices are merged: another process's change to device 2 keeps this
    // process's change to device 0, though this process read the file before.
    setGainByte(0, 0x11);
    ASSERT_EQ(inAnotherProcess([&] {
                  if (!vdosim_set_state_file(path_.c_str())) return 1;
                  setGainByte(2, 0x22);
                  return 0;
              }),
              0);
    setGainByte(1, 0x55);
    vdosim_reset();
    ASSERT_EQ(vdosim_set_state_file(path_.c_str()), 1);
    EXPECT_EQ(gainByte(0), 0x11);
    EXPECT_EQ(gainByte(1), 0x55);
    EXPECT_EQ(gainByte(2), 0x22);
}

TEST_F(StateFile, AKilledWriterNeverLeavesItHalfWritten) {
    // A large set, so that a write takes long enough to be cut by the kill.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        int progress[2];
        ASSERT_EQ(pipe(progress), 0);
        std::fflush(nullptr);
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            close(progress[0]);
            vdosim_reset();
            vdosim_set_device_count(64);
            vdosim_set_state_file(path_.c_str());
            for (uint32_t i = 1;; ++i) {
                vdosim_select_device(int(i % 64));
                vdosim_set_seconds(i);  // one whole write of the file each
                if (write(progress[1], &i, sizeof i) != sizeof i) _exit(1);
            }
        }
        close(progress[1]);
        // Killed at a different point of its work every round.
        uint32_t seen = 0;
        for (int n = 0; n < 5 + 7 * round; ++n) ASSERT_EQ(read(progress[0], &seen, sizeof seen), ssize_t(sizeof seen));
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
        close(progress[0]);

        vdosim_reset();
        ASSERT_EQ(vdosim_set_state_file(path_.c_str()), 1) << "the file is whole";
        EXPECT_EQ(vdosim_device_count(), 64);
        // The last write the writer reported is in (or a later one).
        EXPECT_GE(secondsInFile(int(seen % 64)), uint64_t(seen));
    }
}

TEST_F(StateFile, AWriterCutOffMidwayLeavesTheOldFileWhole) {
    ASSERT_EQ(inAnotherProcess([&] {
                  vdosim_set_device_count(64);
                  vdosim_set_state_file(path_.c_str());
                  setGainByte(5, 0x55);
                  return 0;
              }),
              0);
    const auto whole = std::filesystem::file_size(path_);
    // The next writer's file may not grow beyond half of it: its write stops
    // there, and then it dies.
    ASSERT_EQ(inAnotherProcess([&] {
                  if (!vdosim_set_state_file(path_.c_str())) return 1;
                  signal(SIGXFSZ, SIG_IGN);
                  const rlimit limit{whole / 2, whole / 2};
                  setrlimit(RLIMIT_FSIZE, &limit);
                  setGainByte(5, 0x66);
                  raise(SIGKILL);
                  return 2;
              }),
              -1);
    ASSERT_EQ(vdosim_set_state_file(path_.c_str()), 1) << "the file is whole";
    EXPECT_EQ(vdosim_device_count(), 64);
    EXPECT_EQ(gainByte(5), 0x55) << "the old state, not a part of the new one";
    // The next writer is not hindered by what the dead one left.
    setGainByte(5, 0x77);
    vdosim_reset();
    ASSERT_EQ(vdosim_set_state_file(path_.c_str()), 1);
    EXPECT_EQ(gainByte(5), 0x77);
}

TEST_F(StateFile, AnUnusableFileIsReportedAndWrittenAfresh) {
    for (const char *text :
         {"", "vdosim-state 1\ndevice 0\nserial S1\n", "garbage\n", "vdosim-state 1\ndevice 99\nend\n"}) {
        SCOPED_TRACE(text);
        vdosim_reset();
        std::ofstream(path_) << text;
        EXPECT_EQ(vdosim_set_state_file(path_.c_str()), 0);
        vdosim_reset();
        EXPECT_EQ(vdosim_set_state_file(path_.c_str()), 1) << "written afresh with the defaults";
    }
}

}  // namespace
