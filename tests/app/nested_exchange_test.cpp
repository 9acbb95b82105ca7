// Timer ticks that arrive while the window's thread is inside an exchange (its
// message pumping) must neither hang nor slip a command between another
// command and its reply.
#include <gtest/gtest.h>

#include <QTimer>
#include <thread>

#include "protocol/commands.h"
#include "shell/vt_cmd.h"
#include "tests/support/window_fixture.h"
#include "usblink/TVt40Port.h"

namespace vt::test {
namespace {

class NestedExchange : public WindowTest {};

TEST_F(NestedExchange, TimerTicksDuringATransferNeitherHangNorSendAnything) {
    Connect();
    ASSERT_EQ(form->Port->LinkState, LinkOpen);
    // Both exchanging timers due at every pump of the transfer's lamp updates.
    form->MeterResultsTimer1->setInterval(0);
    form->UsbInitTimer1->setInterval(0);
    form->MeterResultsTimer1->start();
    form->UsbInitTimer1->start();
    vdosim_log_clear();
    form->ReadSettingsFromDevice();
    form->MeterResultsTimer1->stop();
    form->UsbInitTimer1->stop();
    EXPECT_EQ(CommandsSent(), std::vector<uint32_t>{ReadSettings});
    EXPECT_EQ(form->Port->LinkState, LinkOpen);
    EXPECT_TRUE(Dialogs().shown().empty());
}

TEST_F(NestedExchange, WindowWaitsForTheWorkersExchangeWithoutHanging) {
    Connect();
    ASSERT_EQ(form->Port->LinkState, LinkOpen);
    vdosim_set_read_delay_ms(150);
    std::thread worker([this] {
        CommandFrame c;
        ResponseFrame r;
        c.set(ReadMemoryInfo);
        EXPECT_EQ(exchange(*form->Port, c, r), Ok);
        EXPECT_EQ(r.length(), 5u);
    });
    // Let the worker take the lock first; the window then waits, pumping.
    while (vdosim_log_count() == 0) std::this_thread::yield();
    form->MeterResultsTimer1->setInterval(0);
    form->MeterResultsTimer1->start();
    CommandFrame c;
    ResponseFrame r;
    c.set(ReadSettings);
    EXPECT_EQ(exchange(*form->Port, c, r), Ok);
    EXPECT_EQ(r.length(), 256u);
    form->MeterResultsTimer1->stop();
    worker.join();
    vdosim_set_read_delay_ms(0);
}

}  // namespace
}  // namespace vt::test
