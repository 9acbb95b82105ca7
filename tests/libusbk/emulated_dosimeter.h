// A dosimeter on an emulated USB bus (umockdev): sysfs record, device node and
// an ioctl handler that answers usbdevfs the way the kernel would, with the
// virtual dosimeter's model behind the two bulk pipes.
//
// The process must run under libumockdev-preload (see usbk_test_main.cpp). The
// handler runs in umockdev's worker thread; everything here is guarded by one
// mutex and nothing blocks there.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/vdosim/dosimeter_model.h"

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace vt::test {

inline constexpr unsigned kFullSpeedPacket = 64;  // bulk max packet size of the dosimeter

// The one testbed of the process; created on first use and kept, because a
// libusb context watches the testbed it was started in.
UMockdevTestbed *usbTestbed();

struct UsbIdentity {
    uint16_t vendor = 0x1786;
    uint16_t product = 0xAC63;
    std::u16string productText = u"Dozymetr VT-40";
    std::u16string serialText = u"S012345";
    std::u16string manufacturerText = u"Sonopan";
    bool bulkPipes = true;  // false: a foreign device without the dosimeter's pipes
};

// One bulk URB as the device saw it.
struct UrbRecord {
    uint8_t endpoint;
    int requested;  // buffer length of the URB
    int actual;     // bytes moved
    int status;     // 0 or -errno
};

class EmulatedUsbDevice {
public:
    EmulatedUsbDevice(int bus, int address, UsbIdentity identity = {});
    ~EmulatedUsbDevice();
    EmulatedUsbDevice(const EmulatedUsbDevice &) = delete;
    EmulatedUsbDevice &operator=(const EmulatedUsbDevice &) = delete;

    // Cable out: pending URBs end with -ENODEV, later ones fail, the device
    // leaves sysfs with a "remove" uevent.
    void unplug();
    bool plugged() const;

    int bus() const { return bus_; }
    int address() const { return address_; }
    std::string devnode() const;

    vt::sim::DosimeterModel &model() { return model_; }

    // ---- faults ----
    void stallNext(uint8_t endpoint, int times = 1);  // the next URBs on it end with -EPIPE
    // Queues one raw IN transfer (sent before any model reply).
    void queueRawIn(std::vector<uint8_t> bytes);
    // Takes away read/write permission on the device node (opens fail with EACCES).
    void denyAccess();

    // ---- what happened ----
    int opens() const;  // handles opened on the node (one GET_CAPABILITIES each)
    int setConfigurationCalls() const;
    int resetCalls() const;
    int clearHaltCalls(uint8_t endpoint) const;
    int stringRequests() const;
    bool interfaceClaimed() const;
    int pendingInUrbs() const;
    std::vector<UrbRecord> bulkUrbs() const;

private:
    struct Urb {
        UMockdevIoctlData *data;  // the client's usbdevfs_urb (our reference)
        bool done = false;
    };

    static int handleIoctlThunk(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, void *self);
    static int handleGoneThunk(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, void *);
    bool handleIoctl(UMockdevIoctlClient *client);
    void submit(UMockdevIoctlClient *client, UMockdevIoctlData *arg);
    void reap(UMockdevIoctlClient *client, UMockdevIoctlData *arg);
    void discard(UMockdevIoctlClient *client, UMockdevIoctlData *arg);
    void answerControl(Urb &urb);
    void progressInUrbs();
    void finish(Urb &urb, int actual, int status);
    std::vector<uint8_t> stringDescriptor(uint8_t index) const;
    std::vector<uint8_t> descriptors() const;
    std::string syspath() const;

    const int bus_, address_;
    const UsbIdentity identity_;
    UMockdevIoctlBase *handler_ = nullptr;
    std::string syspath_;
    vt::sim::DosimeterModel model_;

    mutable std::mutex m_;
    bool plugged_ = true;
    std::deque<Urb> urbs_;          // submitted, in order
    std::vector<uint8_t> inFrame_;  // bytes of the current IN transfer not yet sent
    std::deque<std::vector<uint8_t>> rawIn_;
    std::map<uint8_t, int> stalls_;  // endpoint -> URBs still to stall
    std::map<uint8_t, int> clearHalts_;
    std::vector<UrbRecord> bulkLog_;
    int opens_ = 0, setConfigurations_ = 0, resets_ = 0, stringRequests_ = 0;
    bool claimed_ = false;
};

}  // namespace vt::test
