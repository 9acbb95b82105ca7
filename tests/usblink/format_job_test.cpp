// The formatting worker on the port without a window: its job runs beside
// another thread's exchanges, each reply reaching the thread that asked.
#include <gtest/gtest.h>

#include <atomic>

#include "drivers/vdosim/vdosim_control.h"
#include "protocol/device_ops.h"
#include "results/FormatMemoryThread.h"
#include "status/DeviceStatus.h"
#include "usblink/TVt40Port.h"
#include "usblink/UsbDriverApi.h"

namespace {

TEST(FormatJob, FormatsAndReadsTheMemoryWhileAnotherThreadPollsTheStatus) {
    vdosim_reset();
    vdosim_set_step_mode(1);
    vdosim_set_memory_info(0, 1000000);  // a card without a file system, until formatted
    vt::setUsbDriverLibraryFile(VT_VDOSIM_PATH);
    vt::TVt40Port port(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    port.PollDevice();
    ASSERT_EQ(port.LinkState, vt::LinkOpen);

    std::atomic<int> finished{0}, failed{0}, startingBeforeBusy{0};
    vt::MemoryInfo info;
    vt::FormatMemoryThread *self = nullptr;
    vt::FormatMemoryThread::Events events;
    events.starting = [&] { startingBeforeBusy += !self->Busy; };
    events.finished = [&](const vt::MemoryInfo &i) {
        info = i;
        ++finished;
    };
    events.failed = [&] { ++failed; };
    vt::FormatMemoryThread worker([&port] { return &port; }, events);
    self = &worker;

    worker.Start();
    int polls = 0;
    vt::DeviceStatus status;
    // At least a few polls, and on until the job is over.
    while (polls < 5 || !worker.Idle()) {
        ASSERT_EQ(vt::readStatusRecord(port, status), vt::Ok);
        EXPECT_EQ(status.state(), vt::Finished);
        ++polls;
    }
    worker.WaitForJob(nullptr);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(startingBeforeBusy, 1);
    EXPECT_NE(info.fatType(), 0) << "formatted";
    EXPECT_EQ(info.capacity(), 1000000u);
    EXPECT_EQ(port.LinkState, vt::LinkOpen);
}

}  // namespace
