// Device port: discovery, opening and the framed exchange.
#include "usblink/TVt40Port.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/dialogs.h"
#include "platform/instance_guard.h"
#include "platform/platform.h"
#include "usblink/UsbDriverApi.h"

namespace vt {

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long the user-interface thread waits for the driver thread between two
// rounds of window messages: the longest the window stalls.
constexpr milliseconds kDriverWaitSlice{5};
// A wait this long means the device takes long to answer; from then on the
// window drops input to its controls instead of holding it back, so that it
// can be closed.
constexpr milliseconds kHoldInputBack{250};
// An abort is repeated this often until the aborted call has left the driver
// (it may have been just entering it), and given up after a while.
constexpr milliseconds kAbortRetry{2};
constexpr milliseconds kAbortGiveUp{1000};

thread_local int t_exchangeDepth = 0;

struct DepthGuard {
    DepthGuard() { ++t_exchangeDepth; }
    ~DepthGuard() { --t_exchangeDepth; }
};

inline void run(TVt40Port::Callback cb) {
    if (cb) cb();
}

// Copies a zero-terminated text of at most `cap - 1` characters; never reads
// past `srcCap` bytes of the source.
void copyText(char *dst, size_t cap, const char *src, size_t srcCap) {
    size_t n = 0;
    while (n + 1 < cap && n < srcCap && src[n]) ++n;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

bool isDosimeter(const KLST_DEVINFO &e) {
    return e.Common.Vid == kVendorId && e.Common.Pid == kProductId && e.Connected == 1;
}

std::string entrySerial(const KLST_DEVINFO &e) {
    return std::string(e.SerialNumber, strnlen(e.SerialNumber, sizeof e.SerialNumber));
}

// Lets the window run while the user-interface thread waits.
class UiWait {
public:
    void pump() const {
        if (Clock::now() - start_ < kHoldInputBack)
            platform::processPendingMessages();
        else
            platform::processMessagesWhileBusy();
    }

private:
    Clock::time_point start_ = Clock::now();
};
}  // namespace

bool ExchangeLock::acquire() {
    if (heldByThisThread()) return false;
    if (!m_.try_lock()) {
        if (platform::isUiThread()) {
            const UiWait wait;
            do {
                wait.pump();
                platform::sleepMs(10);
            } while (!m_.try_lock());
        } else {
            m_.lock();
        }
    }
    owner_ = std::this_thread::get_id();
    return true;
}

bool ExchangeLock::tryAcquire() {
    if (heldByThisThread() || !m_.try_lock()) return false;
    owner_ = std::this_thread::get_id();
    return true;
}

void ExchangeLock::release() {
    owner_ = std::thread::id{};
    m_.unlock();
}

bool TVt40Port::ExchangeActiveOnThisThread() { return t_exchangeDepth > 0; }

bool TVt40Port::ExchangeUnderWay() const { return t_exchangeDepth > 0 || lock_.held(); }

// One pipe call of a transfer.
struct TVt40Port::DriverCall {
    KUSB_PipeTransfer op;
    KUSB_HANDLE handle;
    uint8_t pipe;
    uint8_t *buf;
    uint32_t len;
    UINT moved = 0;
    bool refused = false;  // the link was aborted first: the driver was not called
};

// The port's driver thread: makes the pipe calls of the user-interface
// thread, one at a time, while that thread keeps the window running.
class TVt40Port::DriverThread {
public:
    explicit DriverThread(TVt40Port &port) : port_(port), thread_([this] { serve(); }) {}
    ~DriverThread() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    // Returns when the call is done; window messages run meanwhile.
    void make(DriverCall &call) {
        std::unique_lock lock(m_);
        call_ = &call;
        done_ = false;
        wake_.notify_one();
        const UiWait wait;
        while (!doneCv_.wait_for(lock, kDriverWaitSlice, [this] { return done_; })) {
            lock.unlock();
            wait.pump();
            lock.lock();
        }
    }

private:
    void serve() {
        std::unique_lock lock(m_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || call_; });
            if (!call_) return;
            DriverCall *call = call_;
            lock.unlock();
            port_.callDriver(*call);
            lock.lock();
            call_ = nullptr;
            done_ = true;
            doneCv_.notify_one();
        }
    }

    TVt40Port &port_;
    std::mutex m_;
    std::condition_variable wake_, doneCv_;
    DriverCall *call_ = nullptr;
    bool done_ = false;
    bool stop_ = false;
    std::thread thread_;  // last: starts once the rest is there
};

TVt40Port::TVt40Port(Callback onConnect, DisconnectCallback onDisconnect, Callback onRxBegin, Callback onRxEnd,
                     Callback onTxBegin, Callback onTxEnd)
    : OnRxBegin(onRxBegin),
      OnRxEnd(onRxEnd),
      OnTxBegin(onTxBegin),
      OnTxEnd(onTxEnd),
      OnConnect(onConnect),
      OnDisconnect(onDisconnect) {
    LibraryLoaded = LoadUsbDriverApi() == 0 ? 1 : 0;
    if (!LibraryLoaded) {
        char code[16];
        std::snprintf(code, sizeof code, "%08lx", usbDriverLoadErrorCode() & 0xffffffffUL);
        std::string text = "Brak zainstalowanej biblioteki sterownika USB (" + usbDriverLibraryFile() + ").\n" +
                           "Sprawdź czy driver urządzenia jest zainstalowany poprawnie.\n\n" + "LoadLibrary error (" +
                           code + ")";
        if (!usbDriverLoadError().empty()) text += "\n" + usbDriverLoadError();
        platform::dialogs().messageBox(nullptr, "Error", text, platform::MsgIcon::None, platform::MsgButtons::Ok);
    }
}

TVt40Port::~TVt40Port() {
    driverThread_.reset();
    if (UsbHandle && DriverApi.Free) DriverApi.Free(UsbHandle);
    if (DeviceList && UsbDriverApi.LstK_Free) fwd::LstK_Free(DeviceList);
    UsbHandle = nullptr;
    DeviceList = nullptr;
    releaseDevice();
    UnloadUsbDriverApi();
}

bool TVt40Port::FindDevice() {
    if (DeviceList) fwd::LstK_Free(DeviceList);
    DeviceList = nullptr;
    fwd::LstK_Init(&DeviceList, 0);
    KLST_DEVINFO_HANDLE info = nullptr;
    if (!chosenSerial_.empty()) {
        // The chosen device, wherever it stands in the list.
        while (DeviceList && fwd::LstK_MoveNext(DeviceList, &info) && info)
            if (isDosimeter(*info) && entrySerial(*info) == chosenSerial_) {
                DeviceInfo = info;
                return true;
            }
    } else if (DeviceList && fwd::LstK_FindByVidPid(DeviceList, kVendorId, kProductId, &info) && info &&
               info->Connected == 1) {
        DeviceInfo = info;
        return true;
    }
    DeviceInfo = nullptr;
    return false;
}

void TVt40Port::ChooseDevice(std::string serial) { chosenSerial_ = std::move(serial); }

std::vector<AttachedDevice> TVt40Port::ListDevices() const {
    std::vector<AttachedDevice> devices;
    if (!LibraryLoaded) return devices;
    KLST_HANDLE list = nullptr;
    if (!fwd::LstK_Init(&list, 0) || !list) return devices;
    KLST_DEVINFO_HANDLE info = nullptr;
    while (fwd::LstK_MoveNext(list, &info) && info)
        if (isDosimeter(*info))
            devices.push_back({entrySerial(*info),
                               std::string(info->DeviceDesc, strnlen(info->DeviceDesc, sizeof info->DeviceDesc))});
    fwd::LstK_Free(list);
    return devices;
}

// The device's lock, taken before the device is opened and kept while it is
// held open (also over a failed link, until the port closes or opens another).
bool TVt40Port::claimDevice() {
    if (!deviceLocksInUse()) return true;
    const std::string serial = entrySerial(*DeviceInfo);
    if (deviceLock_ && serial == lockedSerial_) return true;
    releaseDevice();
    DeviceClaim claim = vt::claimDevice(serial);
    deviceRefused_ = claim.refused;
    deviceHolder_ = claim.holder;
    if (claim.refused) return false;
    deviceLock_ = std::move(claim.lock);
    lockedSerial_ = serial;
    return true;
}

void TVt40Port::releaseDevice() {
    deviceLock_.reset();
    lockedSerial_.clear();
}

void TVt40Port::OpenDevice() {
    if (!DeviceInfo) return;
    // Another program drives this dosimeter: not opened, nothing reported;
    // the next probe tries again.
    if (!claimDevice()) return;
    // The handle and the driver table are not freed or refilled under another
    // thread's exchange; the callbacks run once the lock is free again.
    if (!lock_.tryAcquire()) return;
    // A new link: an earlier abort is over.
    aborted_ = false;
    abortReported_ = false;
    const int failure = openHandle();
    if (failure >= 0) {
        IsOpen = 0;
        LinkState = LinkNone;
    }
    lock_.release();
    if (failure < 0)
        run(OnConnect);
    else if (OnDisconnect)
        OnDisconnect(uint8_t(failure));
}

// Opens DeviceInfo's device; -1 when the link is open, otherwise the
// disconnect message flag of the failure.
int TVt40Port::openHandle() {
    // The handle left by an earlier failed link is not used again.
    if (UsbHandle) {
        if (DriverApi.Free) DriverApi.Free(UsbHandle);
        UsbHandle = nullptr;
    }
    if (!fwd::LibK_LoadDriverAPI(&DriverApi, DeviceInfo->DriverID)) return 0;
    if (!fwd::UsbK_Init(&UsbHandle, DeviceInfo) || !UsbHandle) return 0;
    UCHAR configuration = 0;
    if (!fwd::UsbK_GetConfiguration(UsbHandle, &configuration)) return 1;
    if (!fwd::UsbK_SetConfiguration(UsbHandle, configuration)) return 1;
    if (!fwd::UsbK_ClaimInterface(UsbHandle, kInterfaceNumber, 0)) return 1;

    UCHAR on = 1;
    UINT writeTimeout = kWriteTimeoutMs, readTimeout = kReadTimeoutMs;
    fwd::UsbK_SetPipePolicy(UsbHandle, kPipeOut, KUSB_POLICY_AUTO_CLEAR_STALL, 1, &on);
    fwd::UsbK_SetPipePolicy(UsbHandle, kPipeIn, KUSB_POLICY_AUTO_CLEAR_STALL, 1, &on);
    fwd::UsbK_SetPipePolicy(UsbHandle, kPipeOut, KUSB_POLICY_PIPE_TRANSFER_TIMEOUT, 4, &writeTimeout);
    fwd::UsbK_SetPipePolicy(UsbHandle, kPipeIn, KUSB_POLICY_PIPE_TRANSFER_TIMEOUT, 4, &readTimeout);

    IsOpen = 1;
    LinkState = LinkOpen;
    copyText(DeviceDescription, sizeof DeviceDescription, DeviceInfo->DeviceDesc, sizeof DeviceInfo->DeviceDesc);
    copyText(SerialText, sizeof SerialText, DeviceInfo->SerialNumber, sizeof DeviceInfo->SerialNumber);
    char path[sizeof DeviceInfo->DevicePath + 1];
    copyText(path, sizeof path, DeviceInfo->DevicePath, sizeof DeviceInfo->DevicePath);
    heldPath_ = path;
    return -1;
}

void TVt40Port::CloseDevice() {
    if (UsbHandle) {
        fwd::UsbK_ReleaseInterface(UsbHandle, kInterfaceNumber, 0);
        fwd::UsbK_Free(UsbHandle);
    }
    if (DeviceList) fwd::LstK_Free(DeviceList);
    UsbHandle = nullptr;
    DeviceList = nullptr;
    DeviceInfo = nullptr;  // an entry of the freed list
    heldPath_.clear();
    IsOpen = 0;
    LinkState = LinkNone;
    releaseDevice();
}

int TVt40Port::PollDevice() {
    if (!LibraryLoaded) return 0;
    bool found = FindDevice();
    if (found && !IsOpen)
        OpenDevice();
    else if (!found && IsOpen)
        EndGoneLink();
    return 0;
}

bool TVt40Port::HoldsDevice(const char *devicePath) const { return IsOpen && devicePath && heldPath_ == devicePath; }

bool TVt40Port::EndGoneLink() {
    if (!IsOpen) return true;
    // The handle is not closed under the other thread's transfer; that
    // transfer fails on the gone device by itself, or the next probe closes.
    if (!lock_.tryAcquire()) return false;
    if (OnDisconnect) OnDisconnect(0);
    CloseDevice();
    lock_.release();
    return true;
}

void TVt40Port::linkDown(uint8_t pipe, uint8_t showMessage) {
    fwd::UsbK_FlushPipe(UsbHandle, pipe);
    IsOpen = 0;
    LinkState = LinkNone;
    if (OnDisconnect) OnDisconnect(showMessage);
}

// The link was ended by AbortTransfers: down without the message, reported
// once.
void TVt40Port::linkAborted() {
    IsOpen = 0;
    LinkState = LinkNone;
    if (!abortReported_.exchange(true) && OnDisconnect) OnDisconnect(0);
}

// With callDriver: each side writes its flag before it reads the other's
// (sequentially consistent), so either the call sees the abort and stays out
// of the driver, or the abort sees the call and aborts its pipes. A handle
// that was freed meanwhile is refused by our driver libraries.
void TVt40Port::AbortTransfers() {
    aborted_ = true;
    LinkState = LinkNone;
    const Clock::time_point giveUp = Clock::now() + kAbortGiveUp;
    while (callsInDriver_.load() > 0 && Clock::now() < giveUp) {
        // Again each round: the call may have been just entering the driver.
        const KUSB_HANDLE handle = callHandle_.load();
        fwd::UsbK_AbortPipe(handle, kPipeIn);
        fwd::UsbK_AbortPipe(handle, kPipeOut);
        std::this_thread::sleep_for(kAbortRetry);
    }
}

uint64_t TVt40Port::TransferInDriver() const { return callsInDriver_.load() > 0 ? callSerial_.load() : 0; }

void TVt40Port::callDriver(DriverCall &call) {
    callHandle_ = call.handle;
    ++callSerial_;
    ++callsInDriver_;
    if (aborted_.load()) {
        --callsInDriver_;
        call.refused = true;
        return;
    }
    call.op(call.handle, call.pipe, call.buf, call.len, &call.moved, nullptr);
    --callsInDriver_;
}

void TVt40Port::runDriverCall(DriverCall &call) {
    if (platform::isUiThread()) {
        if (!driverThread_) {
            try {
                driverThread_ = std::make_unique<DriverThread>(*this);
            } catch (const std::exception &) {
                // No thread to be had: the call blocks this thread, as it always did.
            }
        }
        if (driverThread_) return driverThread_->make(call);
    }
    callDriver(call);
}

bool TVt40Port::transfer(KUSB_PipeTransfer op, uint8_t pipe, uint8_t *buf, uint32_t len, Callback begin, Callback end) {
    if (aborted_.load()) {
        // A dead link: nothing reaches the driver, no lamp lights.
        linkAborted();
        return false;
    }
    run(begin);
    DriverCall call{op, UsbHandle, pipe, buf, len};
    if (op && UsbHandle) runDriverCall(call);
    if (!call.refused && call.moved == len) {
        run(end);
        return true;
    }
    if (aborted_.load())
        linkAborted();
    else
        linkDown(pipe, 1);
    run(end);
    return false;
}

void TVt40Port::releaseExchange() {
    heldForReply_ = false;
    lock_.release();
}

// After the wait for the lock: another thread may have taken the link down
// meanwhile (an abort is reported by the transfer itself).
bool TVt40Port::lostWhileWaiting() {
    if (aborted_.load() || LinkState.load() == LinkOpen) return false;
    releaseExchange();
    return true;
}

ExchangeResult TVt40Port::SendFrame(CommandFrame &frame) {
    DepthGuard depth;
    if (!lock_.acquire()) return Reentered;
    if (lostWhileWaiting()) return HeaderWriteShort;
    if (!transfer(DriverApi.WritePipe, kPipeOut, frame.bytes, kCommandHeaderSize, OnTxBegin, OnTxEnd)) {
        releaseExchange();
        return HeaderWriteShort;
    }
    uint32_t n = frame.length();
    if (n > kPayloadArea) n = kPayloadArea;  // never read past the frame
    if (n != 0 && !transfer(DriverApi.WritePipe, kPipeOut, frame.payload(), n, OnTxBegin, OnTxEnd)) {
        releaseExchange();
        return PayloadWriteShort;
    }
    heldForReply_ = true;  // kept until the matching ReceiveFrame ends
    ++t_exchangeDepth;     // and so is the "inside an exchange" mark
    return Ok;
}

ExchangeResult TVt40Port::ReceiveFrame(ResponseFrame &frame) {
    DepthGuard depth;
    bool continuing = lock_.heldByThisThread() && heldForReply_;
    if (continuing) {
        --t_exchangeDepth;  // taken over from SendFrame; DepthGuard covers the rest
    } else if (!lock_.acquire()) {
        return Reentered;
    } else if (lostWhileWaiting()) {
        return HeaderReadShort;
    }
    heldForReply_ = false;
    if (!transfer(DriverApi.ReadPipe, kPipeIn, frame.bytes, kResponseHeaderSize, OnRxBegin, OnRxEnd)) {
        releaseExchange();
        return HeaderReadShort;
    }
    uint32_t m = frame.length();
    if (m > kPayloadArea) {
        // More than the frame holds: read nothing into it, treat as a short payload.
        run(OnRxBegin);
        linkDown(kPipeIn, 1);
        run(OnRxEnd);
        releaseExchange();
        return PayloadReadShort;
    }
    if (m != 0 && !transfer(DriverApi.ReadPipe, kPipeIn, frame.payload(), m, OnRxBegin, OnRxEnd)) {
        releaseExchange();
        return PayloadReadShort;
    }
    releaseExchange();
    return Ok;
}

void TVt40Port::RejectReply() {
    if (LinkState != LinkOpen) return;
    // Under the lock, as a failed transfer would be; a thread that already
    // holds it (inside a callback) goes ahead.
    const bool took = lock_.acquire();
    if (LinkState == LinkOpen) linkDown(kPipeIn, 1);
    if (took) lock_.release();
}

ExchangeResult exchange(TVt40Port &port, CommandFrame &command, ResponseFrame &reply) {
    ExchangeResult r = port.SendFrame(command);
    if (r != Ok) return r;
    return port.ReceiveFrame(reply);
}

}  // namespace vt
