// The device port against the virtual dosimeter: bytes on the wire, the fault
// paths with their callbacks, discovery, and two threads sharing the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "drivers/vdosim/vdosim_control.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "protocol/commands.h"
#include "usblink/TVt40Port.h"
#include "usblink/UsbDriverApi.h"

namespace {

// What the callbacks saw, in order: "connect", "disconnect0", "disconnect1",
// "rx+", "rx-", "tx+", "tx-"; and the thread of the last one.
std::vector<std::string> g_events;
std::function<void()> g_onTxEnd;
std::function<void()> g_onDisconnect;
std::thread::id g_callbackThread;

void event(const char *what) {
    g_events.push_back(what);
    g_callbackThread = std::this_thread::get_id();
}
void onConnect() { event("connect"); }
void onDisconnect(uint8_t show) {
    event(show ? "disconnect1" : "disconnect0");
    if (g_onDisconnect) g_onDisconnect();
}
void onRxBegin() { event("rx+"); }
void onRxEnd() { event("rx-"); }
void onTxBegin() { event("tx+"); }
void onTxEnd() {
    event("tx-");
    if (g_onTxEnd) g_onTxEnd();
}

std::vector<vdosim_transfer> transfers() {
    std::vector<vdosim_transfer> out(static_cast<size_t>(vdosim_log_count()));
    for (size_t i = 0; i < out.size(); ++i) vdosim_log_entry(static_cast<int>(i), &out[i]);
    return out;
}

class Port : public ::testing::Test {
protected:
    void SetUp() override {
        vdosim_reset();
        vdosim_set_step_mode(1);
        vt::setUsbDriverLibraryFile(VT_VDOSIM_PATH);
        vt::platform::setDialogService(&dialogs);
        g_events.clear();
        g_onTxEnd = nullptr;
        g_onDisconnect = nullptr;
    }
    void TearDown() override {
        port.reset();
        vt::platform::setDialogService(nullptr);
        g_onTxEnd = nullptr;
        g_onDisconnect = nullptr;
        vdosim_set_read_delay_ms(0);
    }
    void makePort() {
        port.reset();  // one port at a time: the binding table is process-wide
        port = std::make_unique<vt::TVt40Port>(onConnect, onDisconnect, onRxBegin, onRxEnd, onTxBegin, onTxEnd);
    }
    void openPort() {
        makePort();
        port->PollDevice();
        ASSERT_EQ(port->LinkState, vt::LinkOpen);
        g_events.clear();
        vdosim_log_clear();
    }
    vt::ExchangeResult exchange(uint32_t code, const void *payload = nullptr, uint32_t len = 0) {
        command = vt::CommandFrame{};
        command.set(code, payload, len);
        return vt::exchange(*port, command, reply);
    }

    vt::platform::ScriptedDialogs dialogs;
    std::unique_ptr<vt::TVt40Port> port;
    vt::CommandFrame command;
    vt::ResponseFrame reply;
};

TEST_F(Port, RequestsGoOutAsHeaderThenPayloadWithExactSizes) {
    openPort();
    uint8_t record[256];
    for (int i = 0; i < 256; ++i) record[i] = uint8_t(i);
    const uint8_t stop = vt::Stop;
    struct Case {
        uint32_t code;
        const void *payload;
        uint32_t len;
        std::vector<uint32_t> writes;
    } cases[] = {
        {vt::ReadStatus, nullptr, 0, {8}},
        {vt::DeviceControl, &stop, 1, {8, 1}},
        {vt::WriteSettings, record, 256, {8, 256}},
    };
    for (const Case &c : cases) {
        vdosim_log_clear();
        ASSERT_EQ(exchange(c.code, c.payload, c.len), vt::Ok) << c.code;
        std::vector<uint32_t> writes;
        for (const auto &t : transfers())
            if (t.kind == VDOSIM_WRITE) {
                EXPECT_EQ(t.pipe, 0x01);
                writes.push_back(t.transferred);
            }
        EXPECT_EQ(writes, c.writes) << c.code;
    }
    // DeviceControl Stop on the wire: 22, 1, then the sub-code.
    vdosim_log_clear();
    ASSERT_EQ(exchange(vt::DeviceControl, &stop, 1), vt::Ok);
    auto t = transfers();
    std::vector<uint8_t> wire(t[0].data, t[0].data + t[0].data_len);
    wire.insert(wire.end(), t[1].data, t[1].data + t[1].data_len);
    EXPECT_EQ(wire, (std::vector<uint8_t>{22, 0, 0, 0, 1, 0, 0, 0, 7}));
}

TEST_F(Port, ReplyWithoutPayloadIsOneTwelveByteReadAndLeavesThePayloadAlone) {
    openPort();
    std::memset(reply.payload(), 0xA5, vt::kPayloadArea);
    ASSERT_EQ(exchange(0x63 /* unknown: the device answers with length 0 */), vt::Ok);
    std::vector<uint32_t> reads;
    for (const auto &t : transfers())
        if (t.kind == VDOSIM_READ) reads.push_back(t.requested);
    EXPECT_EQ(reads, (std::vector<uint32_t>{12}));
    EXPECT_EQ(reply.length(), 0u);
    for (size_t i = 0; i < vt::kPayloadArea; ++i) ASSERT_EQ(reply.payload()[i], 0xA5) << i;
}

TEST_F(Port, ReplyPayloadIsReadAfterItsHeader) {
    openPort();
    ASSERT_EQ(exchange(vt::ReadSettings), vt::Ok);
    EXPECT_EQ(reply.length(), 256u);
    EXPECT_EQ((std::vector<std::string>{"tx+", "tx-", "rx+", "rx-", "rx+", "rx-"}), g_events);
}

TEST_F(Port, ShortTransfersGiveTheirResultFlushThePipeAndDisconnectOnceBeforeTheEnd) {
    struct Case {
        int fault;
        uint32_t code;
        vt::ExchangeResult result;
        int flushedPipe;
        std::vector<std::string> events;
    } cases[] = {
        {VDOSIM_FAULT_SHORT_HEADER_WRITE, vt::ReadSettings, vt::HeaderWriteShort, 0x01, {"tx+", "disconnect1", "tx-"}},
        {VDOSIM_FAULT_SHORT_PAYLOAD_WRITE,
         vt::WriteSettings,
         vt::PayloadWriteShort,
         0x01,
         {"tx+", "tx-", "tx+", "disconnect1", "tx-"}},
        {VDOSIM_FAULT_SHORT_HEADER_READ,
         vt::ReadSettings,
         vt::HeaderReadShort,
         0x82,
         {"tx+", "tx-", "rx+", "disconnect1", "rx-"}},
        {VDOSIM_FAULT_SHORT_PAYLOAD_READ,
         vt::ReadSettings,
         vt::PayloadReadShort,
         0x82,
         {"tx+", "tx-", "rx+", "rx-", "rx+", "disconnect1", "rx-"}},
        {VDOSIM_FAULT_OVERSIZED_REPLY,
         vt::ReadSettings,
         vt::PayloadReadShort,
         0x82,
         {"tx+", "tx-", "rx+", "rx-", "rx+", "disconnect1", "rx-"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        vdosim_reset();
        vdosim_set_step_mode(1);
        openPort();
        vdosim_inject_fault(c.fault);
        uint8_t record[256] = {};
        EXPECT_EQ(exchange(c.code, record, c.code == vt::WriteSettings ? 256 : 0), c.result);
        EXPECT_EQ(g_events, c.events);
        std::vector<int> flushed;
        for (const auto &t : transfers())
            if (t.kind == VDOSIM_FLUSH) flushed.push_back(t.pipe);
        EXPECT_EQ(flushed, std::vector<int>{c.flushedPipe});
        EXPECT_EQ(port->LinkState, vt::LinkNone);
        EXPECT_EQ(port->IsOpen, 0);
        // The handle stays until the next probe opens the device again.
        g_events.clear();
        port->PollDevice();
        EXPECT_EQ(g_events, std::vector<std::string>{"connect"});
        EXPECT_EQ(port->LinkState, vt::LinkOpen);
    }
}

TEST_F(Port, OversizedReplyWritesNothingOutsideTheFrame) {
    openPort();
    struct Guarded {
        vt::ResponseFrame frame;
        uint8_t guard[1024];
    } g;
    std::memset(g.guard, 0x5A, sizeof g.guard);
    vdosim_inject_fault(VDOSIM_FAULT_OVERSIZED_REPLY);
    command.set(vt::ReadSettings);
    ASSERT_EQ(port->SendFrame(command), vt::Ok);
    EXPECT_EQ(port->ReceiveFrame(g.frame), vt::PayloadReadShort);
    for (uint8_t b : g.guard) ASSERT_EQ(b, 0x5A);
}

TEST_F(Port, DiscoveryAndOpenFailures) {
    struct Case {
        const char *what;
        int failOp;
        std::vector<std::string> events;
        uint8_t link;
    } cases[] = {
        {"driver table", VDOSIM_FAIL_LOAD_DRIVER_API, {"disconnect0"}, vt::LinkNone},
        {"handle", VDOSIM_FAIL_USB_INIT, {"disconnect0"}, vt::LinkNone},
        {"read configuration", VDOSIM_FAIL_GET_CONFIGURATION, {"disconnect1"}, vt::LinkNone},
        {"set configuration", VDOSIM_FAIL_SET_CONFIGURATION, {"disconnect1"}, vt::LinkNone},
        {"claim", VDOSIM_FAIL_CLAIM_INTERFACE, {"disconnect1"}, vt::LinkNone},
        {"none", 0, {"connect"}, vt::LinkOpen},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vdosim_reset();
        if (c.failOp) vdosim_set_fail(c.failOp, 1);
        g_events.clear();
        makePort();
        port->PollDevice();
        EXPECT_EQ(g_events, c.events);
        EXPECT_EQ(port->LinkState, c.link);
        // A failing step repeats on every probe while the device stays attached.
        g_events.clear();
        port->PollDevice();
        if (c.failOp) {
            EXPECT_EQ(g_events, c.events);
        }
        port.reset();
    }
}

TEST_F(Port, ConnectedDeviceNamesItselfAndUnpluggingIdleDisconnectsWithoutMessage) {
    vdosim_set_description("Dozymetr VT-40");
    vdosim_set_serial("S00042");
    openPort();
    EXPECT_STREQ(port->DeviceDescription, "Dozymetr VT-40");
    EXPECT_STREQ(port->SerialText, "S00042");
    vdosim_set_plugged(0);
    port->PollDevice();
    EXPECT_EQ(g_events, std::vector<std::string>{"disconnect0"});
    EXPECT_EQ(port->LinkState, vt::LinkNone);
    EXPECT_EQ(port->UsbHandle, nullptr);
    g_events.clear();
    port->PollDevice();  // absent and not open: nothing
    EXPECT_TRUE(g_events.empty());
}

TEST_F(Port, UnplugNoticedDuringAnotherThreadsExchangeWaitsForIt) {
    openPort();
    vdosim_set_read_delay_ms(300);  // the worker holds the lock well past the probe
    std::atomic<bool> started{false};
    vt::ExchangeResult workerResult = vt::Ok;
    std::thread worker([&] {
        vt::CommandFrame c;
        vt::ResponseFrame r;
        c.set(vt::ReadSettings);
        started = true;
        workerResult = vt::exchange(*port, c, r);
    });
    while (!started || vdosim_log_count() == 0) std::this_thread::yield();
    vdosim_set_plugged(0);
    port->PollDevice();  // the worker holds the handle: not closed under it
    EXPECT_NE(port->UsbHandle, nullptr);
    worker.join();
    vdosim_set_read_delay_ms(0);
    EXPECT_NE(workerResult, vt::Ok);  // its read found the device gone
    EXPECT_EQ(port->LinkState, vt::LinkNone);
    port->PollDevice();  // down and gone: nothing more
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "disconnect1"), 1);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "disconnect0"), 0);
}

TEST_F(Port, AnExchangeWaitingWhileAnotherThreadTakesTheLinkDownSendsNothing) {
    openPort();
    vdosim_set_read_delay_ms(300);  // the worker holds the lock while this thread comes to wait
    vdosim_inject_fault(VDOSIM_FAULT_SHORT_HEADER_READ);
    std::atomic<bool> started{false};
    std::thread worker([&] {
        vt::CommandFrame c;
        vt::ResponseFrame r;
        c.set(vt::ReadSettings);
        started = true;
        EXPECT_EQ(vt::exchange(*port, c, r), vt::HeaderReadShort);
    });
    while (!started || vdosim_log_count() == 0) std::this_thread::yield();
    // The link is open when this thread checks it, and down when it gets the lock.
    ASSERT_EQ(port->LinkState, vt::LinkOpen);
    const vt::ExchangeResult mine = exchange(vt::ReadStatus);
    worker.join();
    EXPECT_EQ(mine, vt::HeaderWriteShort);
    const std::vector<vdosim_transfer> log = transfers();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const vdosim_transfer &t) {
        return t.kind == VDOSIM_WRITE && t.requested == 8 && t.data_len >= 1 && t.data[0] == vt::ReadStatus;
    })) << "nothing sent on the dead link";
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "disconnect1"), 1) << "reported once, by the worker";
    EXPECT_EQ(port->LinkState, vt::LinkNone);
}

TEST_F(Port, AProbeNeverReopensWhileAnotherThreadIsInsideAnExchange) {
    openPort();
    vdosim_inject_fault(VDOSIM_FAULT_SHORT_HEADER_READ);
    std::atomic<bool> inCallback{false}, goOn{false};
    // The worker's link loss is reported while it still holds the lock.
    g_onDisconnect = [&] {
        inCallback = true;
        while (!goOn) std::this_thread::yield();
    };
    std::thread worker([&] { exchange(vt::ReadSettings); });
    while (!inCallback) std::this_thread::yield();
    ASSERT_EQ(port->LinkState, vt::LinkNone);
    const int opens = vdosim_open_count();
    const KUSB_HANDLE handle = port->UsbHandle;
    port->PollDevice();  // found and not open, but not under the worker's exchange
    EXPECT_EQ(vdosim_open_count(), opens);
    EXPECT_EQ(port->UsbHandle, handle);
    EXPECT_EQ(port->LinkState, vt::LinkNone);
    goOn = true;
    worker.join();
    g_onDisconnect = nullptr;
    port->PollDevice();  // the exchange is over: the next probe opens
    EXPECT_EQ(vdosim_open_count(), opens + 1);
    EXPECT_EQ(port->LinkState, vt::LinkOpen);
    EXPECT_EQ(exchange(vt::ReadSettings), vt::Ok);
}

TEST_F(Port, ListedButNotConnectedCountsAsAbsent) {
    vdosim_set_connected_flag(0);
    makePort();
    EXPECT_FALSE(port->FindDevice());
    port->PollDevice();
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(port->LinkState, vt::LinkNone);
}

TEST_F(Port, PullingTheCableDuringATransferFailsItAndTheNextProbeDoesNothingMore) {
    openPort();
    command.set(vt::ReadSettings);
    ASSERT_EQ(port->SendFrame(command), vt::Ok);
    vdosim_set_plugged(0);
    EXPECT_EQ(port->ReceiveFrame(reply), vt::HeaderReadShort);
    g_events.clear();
    port->PollDevice();
    EXPECT_TRUE(g_events.empty());
}

TEST_F(Port, MissingOrIncompleteLibraryShowsTheErrorAndNeverLooksForTheDevice) {
    for (const char *file : {"/nonexistent/libusbK.so", VT_STUB_MISSING_ONE_PATH}) {
        SCOPED_TRACE(file);
        dialogs.clear();
        vt::setUsbDriverLibraryFile(file);
        makePort();
        EXPECT_EQ(port->LibraryLoaded, 0);
        auto shown = dialogs.shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, "Error");
        EXPECT_FALSE(shown[0].hadOwner);
        EXPECT_EQ(shown[0].icon, vt::platform::MsgIcon::None);
        const std::string &text = shown[0].text;
        EXPECT_EQ(text.rfind("Brak zainstalowanej biblioteki sterownika USB (" + std::string(file) +
                                 ").\n"
                                 "Sprawdź czy driver urządzenia jest zainstalowany poprawnie.\n\nLoadLibrary error (",
                             0),
                  0u)
            << text;
        auto open = text.find("LoadLibrary error (");
        std::string code = text.substr(open + 19, 9);
        EXPECT_EQ(code.size(), 9u);
        EXPECT_EQ(code[8], ')');
        EXPECT_EQ(code.find_first_not_of("0123456789abcdef"), 8u);
        vdosim_log_clear();
        port->PollDevice();
        EXPECT_EQ(vdosim_log_count(), 0);
        EXPECT_TRUE(g_events.empty());
        port.reset();
    }
}

TEST_F(Port, NestedExchangeFromACallbackIsRefusedInsteadOfHanging) {
    openPort();
    vt::ExchangeResult nested = vt::Ok;
    int calls = 0;
    g_onTxEnd = [&] {
        if (calls++) return;
        vt::CommandFrame c;
        vt::ResponseFrame r;
        c.set(vt::ReadStatus);
        nested = vt::exchange(*port, c, r);
        EXPECT_TRUE(vt::TVt40Port::ExchangeActiveOnThisThread());
    };
    EXPECT_EQ(exchange(vt::ReadSettings), vt::Ok);
    EXPECT_EQ(nested, vt::Reentered);
    EXPECT_EQ(reply.length(), 256u);
    EXPECT_EQ(port->LinkState, vt::LinkOpen);
    EXPECT_FALSE(vt::TVt40Port::ExchangeActiveOnThisThread());
}

TEST_F(Port, TwoThreadsNeverGetEachOthersReplies) {
    openPort();
    vdosim_set_firmware("v1.07 2009-03-12", 1);
    const uint32_t firmwareLength = sizeof("v1.07 2009-03-12");
    std::atomic<int> wrong{0}, failed{0};
    auto worker = [&](uint32_t code, uint32_t expected) {
        vt::CommandFrame c;
        vt::ResponseFrame r;
        for (int i = 0; i < 2000; ++i) {
            c.set(code);
            if (vt::exchange(*port, c, r) != vt::Ok) {
                ++failed;
                return;
            }
            if (r.length() != expected) ++wrong;
        }
    };
    g_events.reserve(100000);
    std::thread a(worker, vt::ReadFirmware, firmwareLength);
    std::thread b(worker, vt::ReadMemoryInfo, 5u);
    worker(vt::ReadSettings, 256u);
    a.join();
    b.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(wrong, 0);
}

// This thread plays the user-interface thread for one test; its message pumps
// count their rounds and run `onPump`.
class AsUiThread {
public:
    explicit AsUiThread(std::function<void()> onPump = {}) : onPump_(std::move(onPump)) {
        vt::platform::markUiThread();
        vt::platform::setMessagePump([this] {
            ++rounds;
            if (onPump_) onPump_();
        });
        vt::platform::setBusyMessagePump([this] {
            ++busyRounds;
            if (onPump_) onPump_();
        });
    }
    ~AsUiThread() {
        vt::platform::setMessagePump(nullptr);
        vt::platform::setBusyMessagePump(nullptr);
        std::thread([] { vt::platform::markUiThread(); }).join();  // no live thread is it now
    }
    int rounds = 0, busyRounds = 0;

private:
    std::function<void()> onPump_;
};

std::vector<int> loggedKinds() {
    std::vector<int> kinds;
    for (const auto &t : transfers()) kinds.push_back(t.kind);
    return kinds;
}

TEST_F(Port, OnTheUserInterfaceThreadASilentReadLetsMessagesRunAndTimesOutAsBefore) {
    openPort();
    AsUiThread ui;
    vdosim_set_timeout_cap_ms(600);
    vdosim_inject_fault(VDOSIM_FAULT_STOPS_ANSWERING);
    EXPECT_EQ(exchange(vt::ReadSettings), vt::HeaderReadShort);
    EXPECT_EQ(g_events, (std::vector<std::string>{"tx+", "tx-", "rx+", "disconnect1", "rx-"}));
    EXPECT_EQ(g_callbackThread, std::this_thread::get_id());
    EXPECT_GT(ui.rounds, 0) << "messages held back the first quarter second";
    EXPECT_GT(ui.busyRounds, 0) << "then the window may be closed";
    EXPECT_EQ(loggedKinds(), (std::vector<int>{VDOSIM_WRITE, VDOSIM_READ, VDOSIM_FLUSH}));
    EXPECT_EQ(transfers()[1].transferred, 0u);
    EXPECT_EQ(port->LinkState, vt::LinkNone);
    EXPECT_EQ(port->IsOpen, 0);
}

TEST_F(Port, AnAbortFromAMessageHandlerEndsTheLinkWithoutTheMessageAndNothingMoreReachesTheDevice) {
    openPort();
    bool aborted = false;
    AsUiThread ui([&] {
        if (aborted || vdosim_reads_in_progress() == 0) return;
        aborted = true;
        EXPECT_TRUE(port->ExchangeUnderWay());
        port->AbortTransfers();
        EXPECT_EQ(port->LinkState, vt::LinkNone);
    });
    vdosim_inject_fault(VDOSIM_FAULT_STOPS_ANSWERING);  // with the pipe's own 30 s time-out
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange(vt::ReadSettings), vt::HeaderReadShort);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "waited for the time-out";
    EXPECT_TRUE(aborted);
    EXPECT_EQ(g_events, (std::vector<std::string>{"tx+", "tx-", "rx+", "disconnect0", "rx-"}));
    // The read ended empty; the dead link's pipe is not flushed.
    const std::vector<int> kinds = loggedKinds();
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds[0], VDOSIM_WRITE);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), VDOSIM_READ), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), VDOSIM_WRITE), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), VDOSIM_FLUSH), 0);
    EXPECT_EQ(port->LinkState, vt::LinkNone);

    // Later exchanges fail at once: no lamp, no second disconnect, no driver call.
    g_events.clear();
    vdosim_log_clear();
    vdosim_clear_faults();
    EXPECT_EQ(exchange(vt::ReadStatus), vt::HeaderWriteShort);
    command.set(vt::ReadStatus);
    EXPECT_EQ(port->ReceiveFrame(reply), vt::HeaderReadShort);
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(vdosim_log_count(), 0);

    // Only a new link lifts it.
    port->PollDevice();
    EXPECT_EQ(g_events, std::vector<std::string>{"connect"});
    EXPECT_EQ(exchange(vt::ReadStatus), vt::Ok);
}

TEST_F(Port, AbortTransfersFromAnotherThreadEndsTheWorkersWaitingReadOrTheIdleLink) {
    openPort();
    vdosim_inject_fault(VDOSIM_FAULT_STOPS_ANSWERING);
    vt::ExchangeResult workerResult = vt::Ok;
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        vt::CommandFrame c;
        vt::ResponseFrame r;
        c.set(vt::ReadMemoryInfo);
        workerResult = vt::exchange(*port, c, r);
    });
    while (vdosim_reads_in_progress() == 0) std::this_thread::yield();
    EXPECT_TRUE(port->ExchangeUnderWay());
    port->AbortTransfers();
    worker.join();  // the 30 s time-out would fail the suite's time limit
    EXPECT_EQ(workerResult, vt::HeaderReadShort);
    EXPECT_EQ(g_events, (std::vector<std::string>{"tx+", "tx-", "rx+", "disconnect0", "rx-"}));
    EXPECT_EQ(g_callbackThread, workerId) << "callbacks run on the thread of the transfer";
    EXPECT_FALSE(port->ExchangeUnderWay());

    // With nothing under way the next transfer that tries reports the end, once.
    vdosim_clear_faults();
    port->PollDevice();
    ASSERT_EQ(port->LinkState, vt::LinkOpen);
    g_events.clear();
    vdosim_log_clear();
    port->AbortTransfers();
    EXPECT_EQ(port->LinkState, vt::LinkNone);
    EXPECT_EQ(exchange(vt::ReadStatus), vt::HeaderWriteShort);
    EXPECT_EQ(exchange(vt::ReadStatus), vt::HeaderWriteShort);
    EXPECT_EQ(g_events, std::vector<std::string>{"disconnect0"});
    EXPECT_EQ(vdosim_log_count(), 0);
}

}  // namespace
