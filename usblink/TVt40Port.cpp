// Device port: discovery, opening and the framed exchange.
#include "usblink/TVt40Port.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dialogs.h"
#include "platform/platform.h"
#include "usblink/UsbDriverApi.h"

namespace vt {

namespace {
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
}  // namespace

bool ExchangeLock::acquire() {
    if (heldByThisThread()) return false;
    const bool ui = platform::isUiThread();
    while (!m_.try_lock()) {
        if (ui) {
            platform::processPendingMessages();
            platform::sleepMs(10);
        } else {
            m_.lock();
            break;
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
        std::snprintf(code, sizeof code, "%08lx", UsbDriverLoadErrorCode() & 0xffffffffUL);
        std::string text = "Brak zainstalowanej biblioteki sterownika USB (" + UsbDriverLibraryFile() + ").\n" +
                           "Sprawdź czy driver urządzenia jest zainstalowany poprawnie.\n\n" + "LoadLibrary error (" +
                           code + ")";
        if (!UsbDriverLoadError().empty()) text += "\n" + UsbDriverLoadError();
        platform::dialogs().messageBox(nullptr, "Error", text, platform::MsgIcon::None, platform::MsgButtons::Ok);
    }
}

TVt40Port::~TVt40Port() {
    if (UsbHandle && DriverApi.Free) DriverApi.Free(UsbHandle);
    if (DeviceList && UsbDriverApi.LstK_Free) fwd::LstK_Free(DeviceList);
    UsbHandle = nullptr;
    DeviceList = nullptr;
    UnloadUsbDriverApi();
}

bool TVt40Port::FindDevice() {
    if (DeviceList) fwd::LstK_Free(DeviceList);
    DeviceList = nullptr;
    fwd::LstK_Init(&DeviceList, 0);
    KLST_DEVINFO_HANDLE info = nullptr;
    if (DeviceList && fwd::LstK_FindByVidPid(DeviceList, kVendorId, kProductId, &info) && info &&
        info->Connected == 1) {
        DeviceInfo = info;
        return true;
    }
    DeviceInfo = nullptr;
    return false;
}

void TVt40Port::OpenDevice() {
    if (!DeviceInfo) return;
    auto fail = [this](uint8_t showMessage) {
        IsOpen = 0;
        LinkState = LinkNone;
        if (OnDisconnect) OnDisconnect(showMessage);
    };
    // The handle left by an earlier failed link is not used again.
    if (UsbHandle) {
        if (DriverApi.Free) DriverApi.Free(UsbHandle);
        UsbHandle = nullptr;
    }
    if (!fwd::LibK_LoadDriverAPI(&DriverApi, DeviceInfo->DriverID)) return fail(0);
    if (!fwd::UsbK_Init(&UsbHandle, DeviceInfo) || !UsbHandle) return fail(0);
    UCHAR configuration = 0;
    if (!fwd::UsbK_GetConfiguration(UsbHandle, &configuration)) return fail(1);
    if (!fwd::UsbK_SetConfiguration(UsbHandle, configuration)) return fail(1);
    if (!fwd::UsbK_ClaimInterface(UsbHandle, kInterfaceNumber, 0)) return fail(1);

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
    run(OnConnect);
}

void TVt40Port::CloseDevice() {
    if (UsbHandle) {
        fwd::UsbK_ReleaseInterface(UsbHandle, kInterfaceNumber, 0);
        fwd::UsbK_Free(UsbHandle);
    }
    if (DeviceList) fwd::LstK_Free(DeviceList);
    UsbHandle = nullptr;
    DeviceList = nullptr;
    IsOpen = 0;
    LinkState = LinkNone;
}

int TVt40Port::PollDevice() {
    if (!LibraryLoaded) return 0;
    bool found = FindDevice();
    if (found && !IsOpen) {
        OpenDevice();
    } else if (!found && IsOpen) {
        // The handle is not closed under the other thread's transfer; that
        // transfer fails on the gone device by itself, or the next probe closes.
        if (!lock_.tryAcquire()) return 0;
        if (OnDisconnect) OnDisconnect(0);
        CloseDevice();
        lock_.release();
    }
    return 0;
}

void TVt40Port::linkDown(uint8_t pipe, uint8_t showMessage) {
    fwd::UsbK_FlushPipe(UsbHandle, pipe);
    IsOpen = 0;
    LinkState = LinkNone;
    if (OnDisconnect) OnDisconnect(showMessage);
}

bool TVt40Port::transfer(KUSB_PipeTransfer op, uint8_t pipe, uint8_t *buf, uint32_t len, Callback begin,
                         Callback end) {
    run(begin);
    UINT moved = 0;
    if (op && UsbHandle) op(UsbHandle, pipe, buf, len, &moved, nullptr);
    if (moved == len) {
        run(end);
        return true;
    }
    linkDown(pipe, 1);
    run(end);
    return false;
}

void TVt40Port::releaseExchange() {
    heldForReply_ = false;
    lock_.release();
}

ExchangeResult TVt40Port::SendFrame(CommandFrame &frame) {
    DepthGuard depth;
    if (!lock_.acquire()) return Reentered;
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

ExchangeResult Exchange(TVt40Port &port, CommandFrame &command, ResponseFrame &reply) {
    ExchangeResult r = port.SendFrame(command);
    if (r != Ok) return r;
    return port.ReceiveFrame(reply);
}

}  // namespace vt
