// The device port: binds the driver library, finds and opens the dosimeter, and
// moves frames over its two bulk pipes under one exchange lock.
//
// Threads: FindDevice, OpenDevice, CloseDevice, PollDevice, construction and
// destruction run on the user-interface thread only. SendFrame/ReceiveFrame run
// on the user-interface thread or the formatting worker. A SendFrame that
// returns 0 keeps ExchangeLock held for the ReceiveFrame that the same thread
// issues next, so no transfer of the other thread comes between a command and
// its reply. Callbacks run on the thread of the operation that calls them, with
// the lock held when they come from a transfer.
//
// A transfer made on the user-interface thread does not block that thread: the
// driver call runs on the port's own driver thread while the user-interface
// thread waits for it the way it waits for the lock, letting the window run.
// The worker's transfers call the driver on the worker itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "usblink/frames.h"
#include "usblink/usbk_api.h"

namespace vt {

// One process-wide, non-re-entrant lock for every transfer.
class ExchangeLock {
public:
    // Waits without a time limit. On the user-interface thread it lets pending
    // messages (no user input) run and sleeps 10 ms between tries. Returns false
    // at once, without waiting, when this thread already holds the lock: such a
    // nested exchange would otherwise wait for ever.
    bool acquire();
    // Takes the lock only if it is free at once.
    bool tryAcquire();
    void release();
    bool heldByThisThread() const { return owner_.load() == std::this_thread::get_id(); }
    bool held() const { return owner_.load() != std::thread::id{}; }

private:
    std::mutex m_;
    std::atomic<std::thread::id> owner_{};
};

namespace platform {
class InstanceLock;
}

// One dosimeter the driver library lists (texts in code page 1250).
struct AttachedDevice {
    std::string serial;       // the list entry's SerialNumber
    std::string description;  // its DeviceDesc
};

class TVt40Port {
public:
    using Callback = void (*)();
    using DisconnectCallback = void (*)(uint8_t showMessage);

    TVt40Port(Callback onConnect, DisconnectCallback onDisconnect, Callback onRxBegin, Callback onRxEnd,
              Callback onTxBegin, Callback onTxEnd);
    ~TVt40Port();
    TVt40Port(const TVt40Port &) = delete;
    TVt40Port &operator=(const TVt40Port &) = delete;

    // The first connected dosimeter, or the one chosen with ChooseDevice.
    bool FindDevice();
    // From now on FindDevice (and so PollDevice) looks only for the device
    // with this serial number (the list entry's text); empty: the first found.
    void ChooseDevice(std::string serial);
    // Every connected dosimeter the driver library lists, in its order; none
    // without the library.
    std::vector<AttachedDevice> ListDevices() const;
    // When the last OpenDevice found the device held by another program (and
    // so did not open it): what that program said of itself, else empty. The
    // port holds the device's lock (see claimDevice) while it has it open.
    bool DeviceRefused() const { return deviceRefused_; }
    const std::string &DeviceHolder() const { return deviceHolder_; }

    // Opens DeviceInfo. Not while another thread is inside an exchange (it
    // uses the handle and the driver table): the next probe tries again then.
    void OpenDevice();
    void CloseDevice();
    int PollDevice();  // the hot-plug step; always 0
    // True when the open link is to the device of this list path (a hot-plug
    // notice's DevicePath).
    bool HoldsDevice(const char *devicePath) const;
    // The device of the open link is gone: the link ends as the hot-plug step
    // ends it, without the message. False (nothing done) when another thread
    // is inside an exchange; its transfer fails on the gone device by itself.
    bool EndGoneLink();

    // An exchange that gets the lock on a link that is no longer open (another
    // thread took it down meanwhile) fails at once without reaching the driver
    // (1 or 3); the one that took the link down has reported it.
    ExchangeResult SendFrame(CommandFrame &frame);      // 0, 1, 2 (5: nested, nothing sent)
    ExchangeResult ReceiveFrame(ResponseFrame &frame);  // 0, 3, 4 (5: nested, nothing read)
    // The last reply arrived whole but is not what its command stands for (too
    // short for its record): the link goes down as after a short read, with
    // the bad-reply message and the IN pipe flushed.
    void RejectReply();

    // True while this thread is inside an exchange of any port (waiting for the
    // lock, holding it, or between a command and its reply). Timer ticks that
    // would exchange skip themselves then.
    static bool ExchangeActiveOnThisThread();
    // True while an exchange is under way on any thread, or this thread waits
    // to start one.
    bool ExchangeUnderWay() const;
    // This thread holds the exchange lock (a transfer of its own is under way
    // or its reply is due); not merely waiting for it.
    bool ExchangeHeldByThisThread() const { return lock_.heldByThisThread(); }

    // Ends the link at once, from any thread: for closing the program while a
    // device does not answer.
    // - A transfer waiting in the driver now (on any thread) is aborted through
    //   the driver's pipe abort (UsbK_AbortPipe on both pipes) and comes back
    //   short; its exchange fails with its usual result (1 to 4).
    // - The link ends without the bad-response message: the thread whose
    //   transfer ended runs OnDisconnect(0) in place of OnDisconnect(1) (before
    //   that transfer's end callback, the lock held), once. With no transfer
    //   under way, the next transfer that tries runs it instead.
    // - LinkState is 0 when this returns, and every later SendFrame and
    //   ReceiveFrame fails at once without reaching the driver: nothing more is
    //   sent on the dead link. Only OpenDevice (a new link) lifts this.
    // Returns once the aborted transfer has left the driver (at most about a
    // second with a driver that cannot abort). Not for a signal handler: it
    // takes locks; call it from a thread, e.g. the one that reads the
    // termination-signal pipe, or from the user-interface thread, also from a
    // handler that runs while that thread waits inside an exchange.
    void AbortTransfers();

    // A pipe call in the driver now: a number that changes with every call,
    // 0 when none is in it. The same number seen again later means the same
    // call is still waiting.
    uint64_t TransferInDriver() const;

    // Fields, in the device port's order.
    KUSB_DRIVER_API DriverApi{};
    KLST_HANDLE DeviceList = nullptr;
    KLST_DEVINFO_HANDLE DeviceInfo = nullptr;
    KUSB_HANDLE UsbHandle = nullptr;
    char SerialText[255] = {};
    char DeviceDescription[255] = {};
    uint8_t LibraryLoaded = 0;
    std::atomic<uint8_t> LinkState{LinkNone};
    std::atomic<uint8_t> IsOpen{0};
    Callback OnRxBegin = nullptr;
    Callback OnRxEnd = nullptr;
    Callback OnTxBegin = nullptr;
    Callback OnTxEnd = nullptr;
    Callback OnConnect = nullptr;
    DisconnectCallback OnDisconnect = nullptr;

private:
    struct DriverCall;
    class DriverThread;

    void linkDown(uint8_t pipe, uint8_t showMessage);
    void linkAborted();
    bool transfer(KUSB_PipeTransfer op, uint8_t pipe, uint8_t *buf, uint32_t len, Callback begin, Callback end);
    void runDriverCall(DriverCall &call);
    void callDriver(DriverCall &call);
    void releaseExchange();
    bool lostWhileWaiting();
    int openHandle();

    bool claimDevice();
    void releaseDevice();

    std::string chosenSerial_;
    std::unique_ptr<platform::InstanceLock> deviceLock_;
    std::string lockedSerial_;
    bool deviceRefused_ = false;
    std::string deviceHolder_;

    ExchangeLock lock_;
    bool heldForReply_ = false;                   // touched only by the thread that holds lock_
    std::unique_ptr<DriverThread> driverThread_;  // started by the first user-interface transfer

    // Abort book-keeping, shared by every thread that transfers or aborts;
    // atomics so that a transfer pays next to nothing for it.
    std::atomic<bool> aborted_{false};        // set by AbortTransfers, cleared by OpenDevice
    std::atomic<bool> abortReported_{false};  // OnDisconnect(0) has run for this abort
    std::atomic<int> callsInDriver_{0};
    std::atomic<KUSB_HANDLE> callHandle_{nullptr};  // the handle of the call in the driver
    std::atomic<uint64_t> callSerial_{0};           // counts pipe calls made
    std::string heldPath_;                          // DevicePath of the open link's device (user-interface thread)
};

// One command: send, then receive only when the send succeeded. The caller
// checks the port and its LinkState first.
ExchangeResult exchange(TVt40Port &port, CommandFrame &command, ResponseFrame &reply);

}  // namespace vt
