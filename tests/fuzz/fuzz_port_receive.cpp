// The port's transfer path against a scripted driver that answers every
// transfer with counts and bytes taken from the input: short counts, counts
// larger than asked, counts that claim more than was written, any reply header
// (over-long announcements included), and failing open steps.
//
// What must hold: each exchange gives exactly the result its transfers call
// for; a failure flushes the failed pipe once, takes the link down and reports
// it once with the bad-response message; begin and end callbacks pair up;
// nothing in the reply frame beyond the announced payload is touched; and the
// exchange lock is free after every exchange (another thread gets it).
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <memory>

#include "platform/dialogs.h"
#include "platform/platform.h"
#include "tests/fuzz/fuzz_support.h"
#include "usblink/TVt40Port.h"
#include "usblink/UsbDriverApi.h"

namespace {

using vt::fuzz::Input;

constexpr uint8_t kCanary = 0xCD;

// ---- the scripted driver -------------------------------------------------------

struct Driver {
    Input *script = nullptr;  // null: every transfer moves exactly what is asked
    bool present = true;
    int failOpenStep = 0;  // 1 LoadDriverAPI ... 5 ClaimInterface
    int flushes[2] = {};   // out, in
    // The transfers of the exchange under way, as the port asked them and as
    // the driver reported them.
    int writes = 0, reads = 0;
    uint32_t asked[4] = {}, reported[4] = {};
} g_drv;

KLST_DEVINFO g_entry{};
int g_listToken, g_handleToken;

// How one transfer's count is reported: mostly in full, else short, larger
// than asked, or in full while fewer bytes were written.
struct Count {
    uint32_t written, reported;
};
Count scriptedCount(uint32_t len) {
    if (!g_drv.script) return {len, len};
    const uint8_t mode = g_drv.script->u8() % 8;
    switch (mode) {
    case 4: {
        const uint32_t k = len ? g_drv.script->u16() % len : 0;
        return {k, k};
    }
    case 5: {
        const uint32_t k = len + 1 + g_drv.script->u8();
        return {len, k};
    }
    case 6: {
        const uint32_t k = len ? g_drv.script->u16() % len : 0;
        return {k, len};
    }
    case 7: return {0, 0};
    default: return {len, len};
    }
}

BOOL KUSB_API scriptedWrite(KUSB_HANDLE h, UCHAR pipe, PUCHAR buf, UINT len, PUINT moved, LPOVERLAPPED) {
    FUZZ_CHECK(h == &g_handleToken);
    FUZZ_CHECK(pipe == vt::kPipeOut);
    FUZZ_CHECK(buf != nullptr && moved != nullptr);
    FUZZ_CHECK(g_drv.writes < 2);
    volatile uint8_t sink = 0;
    for (UINT i = 0; i < len; ++i) sink = sink ^ buf[i];  // the whole buffer must be readable
    const Count c = scriptedCount(len);
    g_drv.asked[g_drv.writes] = len;
    g_drv.reported[g_drv.writes] = c.reported;
    ++g_drv.writes;
    *moved = c.reported;
    return c.reported == len;
}

BOOL KUSB_API scriptedRead(KUSB_HANDLE h, UCHAR pipe, PUCHAR buf, UINT len, PUINT moved, LPOVERLAPPED) {
    FUZZ_CHECK(h == &g_handleToken);
    FUZZ_CHECK(pipe == vt::kPipeIn);
    FUZZ_CHECK(buf != nullptr && moved != nullptr);
    FUZZ_CHECK(g_drv.reads < 2);
    const Count c = scriptedCount(len);
    for (uint32_t i = 0; i < c.written; ++i) buf[i] = g_drv.script ? g_drv.script->u8() : 0;
    g_drv.asked[2 + g_drv.reads] = len;
    g_drv.reported[2 + g_drv.reads] = c.reported;
    ++g_drv.reads;
    *moved = c.reported;
    return c.reported == len;
}

BOOL KUSB_API scriptedFlush(KUSB_HANDLE h, UCHAR pipe) {
    FUZZ_CHECK(h == &g_handleToken);
    FUZZ_CHECK(pipe == vt::kPipeOut || pipe == vt::kPipeIn);
    ++g_drv.flushes[pipe == vt::kPipeIn];
    return 1;
}

BOOL KUSB_API scriptedFree(KUSB_HANDLE h) {
    FUZZ_CHECK(h == &g_handleToken);
    return 1;
}

BOOL KUSB_API listInit(KLST_HANDLE *list, KLST_FLAG) {
    *list = &g_listToken;
    return 1;
}
BOOL KUSB_API listFree(KLST_HANDLE list) {
    FUZZ_CHECK(list == &g_listToken);
    return 1;
}
BOOL KUSB_API listFind(KLST_HANDLE list, INT vid, INT pid, KLST_DEVINFO_HANDLE *info) {
    FUZZ_CHECK(list == &g_listToken);
    if (!g_drv.present || vid != vt::kVendorId || pid != vt::kProductId) return 0;
    *info = &g_entry;
    return 1;
}
BOOL KUSB_API loadDriverApi(PKUSB_DRIVER_API api, INT) {
    if (g_drv.failOpenStep == 1) return 0;
    std::memset(api, 0, sizeof *api);
    api->Free = scriptedFree;
    api->ReadPipe = scriptedRead;
    api->WritePipe = scriptedWrite;
    api->FlushPipe = scriptedFlush;
    return 1;
}
BOOL KUSB_API usbInit(KUSB_HANDLE *h, KLST_DEVINFO_HANDLE info) {
    FUZZ_CHECK(info == &g_entry);
    if (g_drv.failOpenStep == 2) return 0;
    *h = &g_handleToken;
    return 1;
}
BOOL KUSB_API getConfiguration(KUSB_HANDLE h, PUCHAR c) {
    FUZZ_CHECK(h == &g_handleToken);
    *c = 1;
    return g_drv.failOpenStep != 3;
}
BOOL KUSB_API setConfiguration(KUSB_HANDLE h, UCHAR) {
    FUZZ_CHECK(h == &g_handleToken);
    return g_drv.failOpenStep != 4;
}
BOOL KUSB_API claimInterface(KUSB_HANDLE h, UCHAR number, BOOL) {
    FUZZ_CHECK(h == &g_handleToken && number == 0);
    return g_drv.failOpenStep != 5;
}
BOOL KUSB_API releaseInterface(KUSB_HANDLE h, UCHAR, BOOL) {
    FUZZ_CHECK(h == &g_handleToken);
    return 1;
}
BOOL KUSB_API setPipePolicy(KUSB_HANDLE h, UCHAR, UINT, UINT, PVOID) {
    FUZZ_CHECK(h == &g_handleToken);
    return 1;
}

// The binding table points at the scripted driver (the library the port
// loaded only has to be complete).
void bindScriptedDriver() {
    auto &t = vt::UsbDriverApi;
    t.LstK_Init = listInit;
    t.LstK_Free = listFree;
    t.LstK_FindByVidPid = listFind;
    t.LibK_LoadDriverAPI = loadDriverApi;
    t.UsbK_Init = usbInit;
    t.UsbK_Free = scriptedFree;
    t.UsbK_GetConfiguration = getConfiguration;
    t.UsbK_SetConfiguration = setConfiguration;
    t.UsbK_ClaimInterface = claimInterface;
    t.UsbK_ReleaseInterface = releaseInterface;
    t.UsbK_SetPipePolicy = setPipePolicy;
    t.UsbK_FlushPipe = scriptedFlush;
    t.UsbK_ReadPipe = scriptedRead;
    t.UsbK_WritePipe = scriptedWrite;
}

// ---- the port's owner ---------------------------------------------------------------

struct Seen {
    int connect = 0, disconnect[2] = {}, rxBegin = 0, rxEnd = 0, txBegin = 0, txEnd = 0;
} g_seen;
vt::TVt40Port *g_port = nullptr;

void onConnect() {
    FUZZ_CHECK(g_port->LinkState == vt::LinkOpen && g_port->IsOpen == 1);
    ++g_seen.connect;
}
void onDisconnect(uint8_t show) {
    FUZZ_CHECK(show <= 1);
    // A lost link is down before its owner hears of it (a removal is reported
    // first and closed after).
    if (show) FUZZ_CHECK(g_port->LinkState == vt::LinkNone && g_port->IsOpen == 0);
    ++g_seen.disconnect[show];
}
void onRxBegin() {
    FUZZ_CHECK(g_seen.rxBegin == g_seen.rxEnd);
    ++g_seen.rxBegin;
}
void onRxEnd() {
    ++g_seen.rxEnd;
    FUZZ_CHECK(g_seen.rxBegin == g_seen.rxEnd);
}
void onTxBegin() {
    FUZZ_CHECK(g_seen.txBegin == g_seen.txEnd);
    ++g_seen.txBegin;
}
void onTxEnd() {
    ++g_seen.txEnd;
    FUZZ_CHECK(g_seen.txBegin == g_seen.txEnd);
}

vt::platform::ScriptedDialogs g_dialogs;

vt::TVt40Port &port() {
    static vt::TVt40Port *p = [] {
        vt::platform::markUiThread();
        vt::platform::setMessagePump([] {});
        vt::platform::setDialogService(&g_dialogs);
        vt::setUsbDriverLibraryFile(VT_FUZZ_DRIVER_LIBRARY);
        auto *made = new vt::TVt40Port(onConnect, onDisconnect, onRxBegin, onRxEnd, onTxBegin, onTxEnd);
        FUZZ_CHECK(made->LibraryLoaded == 1);
        bindScriptedDriver();
        g_entry.Connected = 1;
        g_entry.DriverID = 0;
        std::strcpy(g_entry.DeviceDesc, "Dozymetr VT-40");
        std::strcpy(g_entry.SerialNumber, "S012345");
        return made;
    }();
    g_port = p;
    return *p;
}

// Probes until the port is open; open steps may fail as scripted.
void reopen(vt::TVt40Port &p, Input &in) {
    for (int attempt = 0; p.LinkState != vt::LinkOpen; ++attempt) {
        g_drv.failOpenStep = attempt < 3 ? in.u8() % 8 : 0;  // 1..5 fail that step
        g_seen = {};
        p.PollDevice();
        const int step = g_drv.failOpenStep;
        if (step >= 1 && step <= 5) {
            FUZZ_CHECK(p.LinkState == vt::LinkNone && p.IsOpen == 0);
            FUZZ_CHECK(g_seen.connect == 0);
            FUZZ_CHECK(g_seen.disconnect[step >= 3 ? 1 : 0] == 1 && g_seen.disconnect[step >= 3 ? 0 : 1] == 0);
        } else {
            FUZZ_CHECK(p.LinkState == vt::LinkOpen && p.IsOpen == 1);
            FUZZ_CHECK(g_seen.connect == 1 && g_seen.disconnect[0] == 0 && g_seen.disconnect[1] == 0);
        }
    }
    g_drv.failOpenStep = 0;
    FUZZ_CHECK(std::strcmp(p.DeviceDescription, "Dozymetr VT-40") == 0);
}

void resetCounters() {
    g_drv.writes = g_drv.reads = 0;
    std::memset(g_drv.asked, 0, sizeof g_drv.asked);
    std::memset(g_drv.reported, 0, sizeof g_drv.reported);
    g_drv.flushes[0] = g_drv.flushes[1] = 0;
    g_seen = {};
}

// The result the transfers call for, from what the driver reported.
vt::ExchangeResult expectedResult(uint32_t commandPayload, uint32_t announced) {
    if (g_drv.reported[0] != vt::kCommandHeaderSize) return vt::HeaderWriteShort;
    if (commandPayload && g_drv.reported[1] != commandPayload) return vt::PayloadWriteShort;
    if (g_drv.reported[2] != vt::kResponseHeaderSize) return vt::HeaderReadShort;
    if (announced > vt::kPayloadArea) return vt::PayloadReadShort;
    if (announced && g_drv.reported[3] != announced) return vt::PayloadReadShort;
    return vt::Ok;
}

void oneExchange(vt::TVt40Port &p, Input &in) {
    // Frames on the heap at their exact size, so a transfer past them is caught.
    auto command = std::make_unique<vt::CommandFrame>();
    auto reply = std::make_unique<vt::ResponseFrame>();
    // Any length in the header: the port never sends more than the frame holds.
    const uint32_t code = in.u8();
    const uint32_t rawLength = in.u8() & 1 ? in.u32() : in.u16() % 600;
    vt::putLe32(command->bytes, code);
    vt::putLe32(command->bytes + 4, rawLength);
    const uint32_t sent = rawLength > vt::kPayloadArea ? uint32_t(vt::kPayloadArea) : rawLength;
    std::memset(reply->bytes, kCanary, sizeof reply->bytes);

    resetCounters();
    const vt::ExchangeResult r = vt::exchange(p, *command, *reply);
    FUZZ_CHECK(!vt::TVt40Port::ExchangeActiveOnThisThread());

    // The transfers asked for exactly the frame's parts, in order.
    FUZZ_CHECK(g_drv.writes >= 1 && g_drv.asked[0] == vt::kCommandHeaderSize);
    if (g_drv.writes == 2) FUZZ_CHECK(sent != 0 && g_drv.asked[1] == sent);
    if (g_drv.reads >= 1) FUZZ_CHECK(g_drv.writes == (sent ? 2 : 1) && g_drv.asked[2] == vt::kResponseHeaderSize);
    const uint32_t announced = reply->length();
    if (g_drv.reads == 2) FUZZ_CHECK(announced != 0 && announced <= vt::kPayloadArea && g_drv.asked[3] == announced);

    const vt::ExchangeResult want = expectedResult(sent, announced);
    if (r != want)
        std::fprintf(stderr, "result %d, the transfers call for %d (announced %u)\n", int(r), int(want), announced);
    FUZZ_CHECK(r == want);
    // Nothing beyond the announced payload (or any payload, when the
    // announcement does not fit) is touched.
    const std::size_t untouchedFrom = r == vt::Ok ? vt::kResponseHeaderSize + announced
                                                  : (r == vt::PayloadReadShort && announced > vt::kPayloadArea
                                                         ? vt::kResponseHeaderSize
                                                         : sizeof reply->bytes);
    for (std::size_t i = untouchedFrom; i < sizeof reply->bytes; ++i) FUZZ_CHECK(reply->bytes[i] == kCanary);

    FUZZ_CHECK(g_seen.txBegin == g_seen.txEnd && g_seen.rxBegin == g_seen.rxEnd);
    FUZZ_CHECK(g_seen.txBegin == g_drv.writes);
    FUZZ_CHECK(g_seen.connect == 0 && g_seen.disconnect[0] == 0);
    if (r == vt::Ok) {
        FUZZ_CHECK(p.LinkState == vt::LinkOpen && p.IsOpen == 1);
        FUZZ_CHECK(g_seen.disconnect[1] == 0 && g_drv.flushes[0] == 0 && g_drv.flushes[1] == 0);
        FUZZ_CHECK(g_seen.rxBegin == g_drv.reads);
    } else {
        FUZZ_CHECK(p.LinkState == vt::LinkNone && p.IsOpen == 0);
        FUZZ_CHECK(g_seen.disconnect[1] == 1);
        const bool outFailed = r == vt::HeaderWriteShort || r == vt::PayloadWriteShort;
        FUZZ_CHECK(g_drv.flushes[outFailed ? 0 : 1] == 1 && g_drv.flushes[outFailed ? 1 : 0] == 0);
        if (outFailed) FUZZ_CHECK(g_drv.reads == 0);
    }
}

// Another thread must get the lock now: one clean exchange on it, with a
// deadline instead of a hang. The thread stays for the whole run.
class OtherThread {
public:
    OtherThread() : thread_([this] { loop(); }) { thread_.detach(); }
    vt::ExchangeResult exchange(vt::TVt40Port &p) {
        std::unique_lock<std::mutex> lock(m_);
        port_ = &p;
        done_ = false;
        cv_.notify_all();
        if (!cv_.wait_for(lock, std::chrono::seconds(5), [this] { return done_; })) {
            std::fprintf(stderr, "the exchange lock was not released\n");
            std::abort();
        }
        return result_;
    }

private:
    void loop() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            cv_.wait(lock, [this] { return port_ != nullptr; });
            vt::TVt40Port *p = port_;
            lock.unlock();
            vt::CommandFrame command;
            vt::ResponseFrame reply;
            command.set(49);
            const vt::ExchangeResult r = vt::exchange(*p, command, reply);
            lock.lock();
            result_ = r;
            port_ = nullptr;
            done_ = true;
            cv_.notify_all();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    vt::TVt40Port *port_ = nullptr;
    bool done_ = false;
    vt::ExchangeResult result_ = vt::Ok;
    std::thread thread_;
};

void lockIsFree(vt::TVt40Port &p) {
    static OtherThread *other = new OtherThread;
    Input *script = g_drv.script;
    g_drv.script = nullptr;  // exact transfers; the reply announces nothing
    resetCounters();
    FUZZ_CHECK(other->exchange(p) == vt::Ok);
    g_drv.script = script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vt::TVt40Port &p = port();
    Input in(data, size);
    g_drv.script = &in;

    // Start from a closed port, then open it.
    g_drv.present = false;
    p.PollDevice();
    FUZZ_CHECK(p.LinkState == vt::LinkNone);
    g_drv.present = true;
    reopen(p, in);

    for (int i = 0; i < 24 && !in.empty(); ++i) {
        oneExchange(p, in);
        if (p.LinkState != vt::LinkOpen) {
            reopen(p, in);
            lockIsFree(p);  // also after a failed exchange
        }
    }
    lockIsFree(p);
    g_drv.script = nullptr;
    return 0;
}
