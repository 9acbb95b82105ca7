// The libusb driver library end to end, on an emulated USB bus: the device list,
// opening, pipes, stalls, time-outs, unplugging, permissions, and the device port
// exchanging settings through it.
#include <gtest/gtest.h>
#include <libusb.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "drivers/libusbk/vt_usbk_ext.h"
#include "platform/platform.h"
#include "protocol/commands.h"
#include "tests/libusbk/emulated_dosimeter.h"
#include "text/cp1250.h"
#include "usblink/TVt40Port.h"
#include "usblink/UsbDriverApi.h"
#include "usblink/frames.h"
#include "usblink/permission_notice.h"
#include "tests/support/without_dac_override.h"

namespace {

using namespace std::chrono_literals;
using vt::test::EmulatedUsbDevice;
using vt::test::UrbRecord;
using vt::test::UsbIdentity;
using vt::test::WithoutDacOverride;
namespace fwd = vt::fwd;

constexpr int kBus = 1;
constexpr UINT kShortTimeoutMs = 300;  // for reads meant to time out
constexpr UINT kTestTimeoutMs = 5000;  // for reads meant to succeed
constexpr auto kEventWait = 10s;       // far beyond what a working library needs

// Every plug-in gets a new address, as the kernel gives it.
int g_nextAddress = 2;

template <class Pred>
bool waitFor(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + kEventWait;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::vector<UrbRecord> inUrbs(const EmulatedUsbDevice &dev) {
    std::vector<UrbRecord> in;
    for (const UrbRecord &u : dev.bulkUrbs())
        if (u.endpoint & 0x80) in.push_back(u);
    return in;
}

class UsbBus : public ::testing::Test {
protected:
    void SetUp() override {
        vt::test::usbTestbed();  // before the library starts libusb
        vt::setUsbDriverLibraryFile(VT_USBK_PATH);
    }
    void TearDown() override { devices_.clear(); }

    EmulatedUsbDevice &plug(UsbIdentity identity = {}) {
        devices_.push_back(std::make_unique<EmulatedUsbDevice>(kBus, g_nextAddress++, std::move(identity)));
        return *devices_.back();
    }

    std::vector<std::unique_ptr<EmulatedUsbDevice>> devices_;
};

// ---- the library through the program's binding ----

class LibraryOnBus : public UsbBus {
protected:
    void SetUp() override {
        UsbBus::SetUp();
        ASSERT_EQ(vt::LoadUsbDriverApi(), 0);
    }
    void TearDown() override {
        if (usb_) fwd::UsbK_Free(usb_);
        if (list_) fwd::LstK_Free(list_);
        vt::UnloadUsbDriverApi();
        UsbBus::TearDown();
    }

    // A fresh list; the entry of `dev` in it, or null.
    KLST_DEVINFO_HANDLE listAndFind(const EmulatedUsbDevice &dev) {
        if (list_) fwd::LstK_Free(list_);
        list_ = nullptr;
        EXPECT_TRUE(fwd::LstK_Init(&list_, 0));
        KLST_DEVINFO_HANDLE info = nullptr;
        fwd::LstK_MoveReset(list_);
        while (fwd::LstK_MoveNext(list_, &info))
            if (info->BusNumber == dev.bus() && info->DeviceAddress == dev.address()) return info;
        return nullptr;
    }

    // Open, interface 0 claimed, the port's policies with a test time-out.
    void open(EmulatedUsbDevice &dev, UINT readTimeoutMs = kTestTimeoutMs) {
        KLST_DEVINFO_HANDLE info = listAndFind(dev);
        ASSERT_NE(info, nullptr);
        ASSERT_TRUE(fwd::UsbK_Init(&usb_, info));
        ASSERT_TRUE(fwd::UsbK_ClaimInterface(usb_, 0, 0));
        UCHAR on = 1;
        UINT writeTimeout = kTestTimeoutMs;
        fwd::UsbK_SetPipePolicy(usb_, vt::kPipeOut, KUSB_POLICY_AUTO_CLEAR_STALL, 1, &on);
        fwd::UsbK_SetPipePolicy(usb_, vt::kPipeIn, KUSB_POLICY_AUTO_CLEAR_STALL, 1, &on);
        fwd::UsbK_SetPipePolicy(usb_, vt::kPipeOut, KUSB_POLICY_PIPE_TRANSFER_TIMEOUT, 4, &writeTimeout);
        fwd::UsbK_SetPipePolicy(usb_, vt::kPipeIn, KUSB_POLICY_PIPE_TRANSFER_TIMEOUT, 4, &readTimeoutMs);
    }

    UINT write(const std::vector<uint8_t> &bytes, BOOL *ok = nullptr) {
        UINT moved = 12345;
        std::vector<uint8_t> copy = bytes;
        BOOL r = fwd::UsbK_WritePipe(usb_, vt::kPipeOut, copy.data(), UINT(copy.size()), &moved, nullptr);
        if (ok) *ok = r;
        return moved;
    }
    std::vector<uint8_t> read(UINT length, BOOL *ok = nullptr) {
        std::vector<uint8_t> buf(length + 8, 0xEE);
        UINT moved = 12345;
        BOOL r = fwd::UsbK_ReadPipe(usb_, vt::kPipeIn, buf.data(), length, &moved, nullptr);
        if (ok) *ok = r;
        for (UINT i = length; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xEE) << "written past the buffer";
        buf.resize(moved <= length ? moved : 0);
        return buf;
    }

    KLST_HANDLE list_ = nullptr;
    KUSB_HANDLE usb_ = nullptr;
};

TEST_F(LibraryOnBus, ListsOnlyTheDosimeterAndNeverOpensAnotherDevice) {
    EmulatedUsbDevice &dosimeter = plug(
        {.productText = u"Dozymetr hałasu VT-40 ąęłńóśźż", .serialText = u"S98765", .manufacturerText = u"Sonopan"});
    EmulatedUsbDevice &other = plug(
        {.vendor = 0x046D, .product = 0xC52B, .productText = u"Receiver", .serialText = u"", .bulkPipes = false});
    // Same vendor, another product: not ours either.
    EmulatedUsbDevice &sibling = plug({.product = 0xAC64, .productText = u"Inny"});
    KLST_DEVINFO_HANDLE info = listAndFind(dosimeter);
    ASSERT_NE(info, nullptr);
    UINT count = 0;
    EXPECT_TRUE(fwd::LstK_Count(list_, &count));
    EXPECT_EQ(count, 1u);

    KLST_DEVINFO_HANDLE found = nullptr;
    ASSERT_TRUE(fwd::LstK_FindByVidPid(list_, vt::kVendorId, vt::kProductId, &found));
    EXPECT_EQ(found, info);
    EXPECT_EQ(info->Common.Vid, 0x1786);
    EXPECT_EQ(info->Common.Pid, 0xAC63);
    EXPECT_EQ(info->Connected, 1);
    EXPECT_EQ(info->DriverID, 0);
    EXPECT_EQ(vt::cp1250ToUtf8(info->DeviceDesc), "Dozymetr hałasu VT-40 ąęłńóśźż");
    EXPECT_STREQ(info->SerialNumber, "S98765");
    EXPECT_STREQ(info->Mfg, "Sonopan");

    KLST_DEVINFO_HANDLE none = nullptr;
    EXPECT_FALSE(fwd::LstK_FindByVidPid(list_, 0x046D, 0xC52B, &none));
    EXPECT_FALSE(fwd::LstK_FindByVidPid(list_, vt::kVendorId, 0xAC64, &none));
    EXPECT_EQ(none, nullptr);
    for (int probe = 0; probe < 3; ++probe) ASSERT_NE(listAndFind(dosimeter), nullptr);
    EXPECT_EQ(other.opens(), 0);
    EXPECT_EQ(other.stringRequests(), 0);
    EXPECT_EQ(sibling.opens(), 0);
    EXPECT_EQ(dosimeter.opens(), 1);
}

TEST_F(LibraryOnBus, TwoDosimetersSideBySideEachAnswerTheirOwnExchanges) {
    EmulatedUsbDevice *devices[] = {&plug(), &plug({.serialText = u"S012346"})};
    devices[0]->model().setFirmware("first", true);
    devices[1]->model().setFirmware("second", true);
    // Both from one list: listing again frees the entries of the last list.
    KLST_DEVINFO_HANDLE infos[2] = {nullptr, listAndFind(*devices[1])};
    fwd::LstK_MoveReset(list_);
    for (KLST_DEVINFO_HANDLE info = nullptr; fwd::LstK_MoveNext(list_, &info);)
        if (info->BusNumber == devices[0]->bus() && info->DeviceAddress == devices[0]->address()) infos[0] = info;
    ASSERT_NE(infos[0], nullptr);
    ASSERT_NE(infos[1], nullptr);
    UINT count = 0;
    EXPECT_TRUE(fwd::LstK_Count(list_, &count));
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(infos[0]->SerialNumber, "S012345");
    EXPECT_STREQ(infos[1]->SerialNumber, "S012346");

    KUSB_HANDLE handles[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(fwd::UsbK_Init(&handles[i], infos[i]));
        ASSERT_TRUE(fwd::UsbK_ClaimInterface(handles[i], 0, 0));
        UINT timeout = kTestTimeoutMs;
        fwd::UsbK_SetPipePolicy(handles[i], vt::kPipeIn, KUSB_POLICY_PIPE_TRANSFER_TIMEOUT, 4, &timeout);
    }
    // Both at once, each on its own thread, as two programs would.
    constexpr int kExchanges = 40;
    auto exchanges = [&](int i) {
        int good = 0;
        for (int n = 0; n < kExchanges; ++n) {
            vt::CommandFrame command;
            command.set(vt::ReadFirmware);
            UINT moved = 0;
            fwd::UsbK_WritePipe(handles[i], vt::kPipeOut, command.bytes, vt::kCommandHeaderSize, &moved, nullptr);
            vt::ResponseFrame reply;
            UINT got = 0;
            fwd::UsbK_ReadPipe(handles[i], vt::kPipeIn, reply.bytes, vt::kResponseHeaderSize, &got, nullptr);
            if (got == vt::kResponseHeaderSize && reply.length() != 0)
                fwd::UsbK_ReadPipe(handles[i], vt::kPipeIn, reply.payload(), reply.length(), &got, nullptr);
            const std::string text(reinterpret_cast<const char *>(reply.payload()));
            good += text == (i == 0 ? "first" : "second") ? 1 : 0;
        }
        return good;
    };
    auto second = std::async(std::launch::async, exchanges, 1);
    EXPECT_EQ(exchanges(0), kExchanges);
    EXPECT_EQ(second.get(), kExchanges);
    // One IN transfer a reply (the library reads header and payload apart from it).
    for (EmulatedUsbDevice *dev : devices) EXPECT_EQ(int(inUrbs(*dev).size()), kExchanges);
    for (KUSB_HANDLE h : handles) fwd::UsbK_Free(h);
}

// What a hot-plug handle reported, from the library's event thread.
struct HotPlugReport {
    int vendor, product, bus, address, plugType;
    std::string path;
};
std::mutex g_hotMutex;
std::vector<HotPlugReport> g_hotReports;

void KUSB_API recordHotPlug(KHOT_HANDLE, KLST_DEVINFO_HANDLE info, KLST_SYNC_FLAG plugType) {
    std::lock_guard lock(g_hotMutex);
    g_hotReports.push_back({info->Common.Vid, info->Common.Pid, info->BusNumber, info->DeviceAddress, plugType,
                            std::string(info->DevicePath, strnlen(info->DevicePath, sizeof info->DevicePath))});
}

std::vector<HotPlugReport> hotReports() {
    std::lock_guard lock(g_hotMutex);
    return g_hotReports;
}

// A hot-plug handle whose reports go into an emptied g_hotReports.
bool startRecordingHotPlug(KHOT_HANDLE &hot) {
    {
        std::lock_guard lock(g_hotMutex);
        g_hotReports.clear();
    }
    KHOT_PARAMS params{};
    params.OnHotPlug = recordHotPlug;
    return fwd::HotK_Init(&hot, &params);
}

TEST_F(LibraryOnBus, HotPlugReportsTheDosimetersArrivalAndRemovalOnly) {
    KHOT_HANDLE hot = nullptr;
    ASSERT_TRUE(startRecordingHotPlug(hot));
    ASSERT_NE(hot, nullptr);

    EmulatedUsbDevice &other = plug(
        {.vendor = 0x046D, .product = 0xC52B, .productText = u"Receiver", .serialText = u"", .bulkPipes = false});
    EmulatedUsbDevice &dosimeter = plug();
    ASSERT_TRUE(waitFor([] { return !hotReports().empty(); }));
    dosimeter.unplug();
    ASSERT_TRUE(waitFor([] { return hotReports().size() >= 2; }));
    EXPECT_TRUE(fwd::HotK_Free(hot));
    EXPECT_FALSE(fwd::HotK_Free(hot)) << "a handle is freed once";

    const std::vector<HotPlugReport> reports = hotReports();
    ASSERT_EQ(reports.size(), 2u);
    for (const HotPlugReport &r : reports) {
        EXPECT_EQ(r.vendor, 0x1786);
        EXPECT_EQ(r.product, 0xAC63);
        EXPECT_EQ(r.bus, dosimeter.bus());
        EXPECT_EQ(r.address, dosimeter.address());
    }
    EXPECT_EQ(reports[0].plugType, KLST_SYNC_FLAG_ADDED);
    EXPECT_EQ(reports[1].plugType, KLST_SYNC_FLAG_REMOVED);
    EXPECT_EQ(other.opens(), 0);

    // Freed: later plug-ins reach nobody.
    plug();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(hotReports().size(), 2u);
}

TEST_F(LibraryOnBus, ProbingOpensTheDeviceAtMostOnceAndNotWhileOpen) {
    EmulatedUsbDevice &dev = plug();
    KLST_DEVINFO_HANDLE info = listAndFind(dev);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(dev.opens(), 1);  // the texts
    ASSERT_TRUE(fwd::UsbK_Init(&usb_, info));
    EXPECT_EQ(dev.opens(), 1) << "the open of the listing is reused";
    const int strings = dev.stringRequests();
    for (int probe = 0; probe < 3; ++probe) ASSERT_NE(listAndFind(dev), nullptr);
    fwd::UsbK_Free(usb_);
    usb_ = nullptr;
    info = listAndFind(dev);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->DeviceDesc, "Dozymetr VT-40");
    EXPECT_EQ(dev.opens(), 1) << "texts are cached for the plug-in";
    EXPECT_EQ(dev.stringRequests(), strings);
}

TEST_F(LibraryOnBus, OpensAndClaimsWithoutSelectingTheActiveConfigurationAgain) {
    EmulatedUsbDevice &dev = plug();
    KLST_DEVINFO_HANDLE info = listAndFind(dev);
    ASSERT_NE(info, nullptr);

    KUSB_DRIVER_API api;
    std::memset(&api, 0xFF, sizeof api);
    EXPECT_FALSE(fwd::LibK_LoadDriverAPI(&api, 2));  // not our driver
    ASSERT_TRUE(fwd::LibK_LoadDriverAPI(&api, info->DriverID));
    EXPECT_EQ(api.Info.DriverID, info->DriverID);
    for (const void *member :
         {(void *)api.Init, (void *)api.Free, (void *)api.ClaimInterface, (void *)api.ReleaseInterface,
          (void *)api.GetConfiguration, (void *)api.SetConfiguration, (void *)api.SetPipePolicy, (void *)api.ReadPipe,
          (void *)api.WritePipe, (void *)api.FlushPipe})
        EXPECT_NE(member, nullptr);

    ASSERT_TRUE(api.Init(&usb_, info));
    UCHAR configuration = 0;
    ASSERT_TRUE(api.GetConfiguration(usb_, &configuration));
    EXPECT_EQ(configuration, 1);
    EXPECT_TRUE(api.SetConfiguration(usb_, configuration));
    EXPECT_EQ(dev.setConfigurationCalls(), 0) << "Linux would reset the device";
    EXPECT_EQ(dev.resetCalls(), 0);

    EXPECT_TRUE(api.ClaimInterface(usb_, 0, 0));
    EXPECT_TRUE(dev.interfaceClaimed());
    EXPECT_TRUE(api.ReleaseInterface(usb_, 0, 0));
    EXPECT_FALSE(dev.interfaceClaimed());
    EXPECT_TRUE(api.Free(usb_));
    usb_ = nullptr;
}

TEST_F(LibraryOnBus, ReadsTakeOneTransferInPiecesAndFlushDropsTheRest) {
    EmulatedUsbDevice &dev = plug();
    ASSERT_NO_FATAL_FAILURE(open(dev));
    std::vector<uint8_t> sent(100);
    std::iota(sent.begin(), sent.end(), 0);
    dev.queueRawIn(sent);

    BOOL ok = 0;
    EXPECT_EQ(read(12, &ok), std::vector<uint8_t>(sent.begin(), sent.begin() + 12));
    EXPECT_TRUE(ok);
    EXPECT_EQ(read(30, &ok), std::vector<uint8_t>(sent.begin() + 12, sent.begin() + 42));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(fwd::UsbK_FlushPipe(usb_, vt::kPipeIn));

    const std::vector<uint8_t> next = {0xA0, 0xA1, 0xA2};
    dev.queueRawIn(next);
    EXPECT_EQ(read(58, &ok), next) << "the flushed rest is gone; the next transfer ends the read";
    EXPECT_FALSE(ok);

    const std::vector<UrbRecord> in = inUrbs(dev);
    ASSERT_EQ(in.size(), 2u);
    for (const UrbRecord &u : in) {
        EXPECT_EQ(u.requested % vt::test::kFullSpeedPacket, 0) << "a packet could overflow " << u.requested;
        EXPECT_EQ(u.status, 0);
    }
}

TEST_F(LibraryOnBus, AReadWithoutAnswerTimesOutAndThePipeStaysUsable) {
    EmulatedUsbDevice &dev = plug();
    ASSERT_NO_FATAL_FAILURE(open(dev, kShortTimeoutMs));
    BOOL ok = 1;
    EXPECT_TRUE(read(12, &ok).empty());
    EXPECT_FALSE(ok);

    EXPECT_EQ(write({vt::ReadSettings, 0, 0, 0, 0, 0, 0, 0}), 8u);
    const std::vector<uint8_t> header = read(12, &ok);
    ASSERT_EQ(header.size(), 12u);
    EXPECT_EQ(vt::getLe32(header.data() + 4), 256u);
}

TEST_F(LibraryOnBus, AStalledPipeIsClearedAndTriedOnceMore) {
    struct Case {
        const char *name;
        uint8_t pipe;
        bool autoClear;
        int stalls;
        bool succeeds;
        int clears;
    };
    const Case cases[] = {
        {"IN, one stall", vt::kPipeIn, true, 1, true, 1},
        {"IN, stalled twice: tried once more only", vt::kPipeIn, true, 2, false, 1},
        {"IN, policy off", vt::kPipeIn, false, 1, false, 0},
        {"OUT, one stall", vt::kPipeOut, true, 1, true, 1},
        {"OUT, policy off", vt::kPipeOut, false, 1, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedUsbDevice &dev = plug();
        ASSERT_NO_FATAL_FAILURE(open(dev, kShortTimeoutMs));
        UCHAR on = c.autoClear;
        fwd::UsbK_SetPipePolicy(usb_, c.pipe, KUSB_POLICY_AUTO_CLEAR_STALL, 1, &on);
        dev.queueRawIn({1, 2, 3, 4});
        dev.stallNext(c.pipe, c.stalls);

        BOOL ok = 0;
        if (c.pipe == vt::kPipeIn) {
            EXPECT_EQ(read(4, &ok).size(), c.succeeds ? 4u : 0u);
        } else {
            EXPECT_EQ(write({vt::ReadSettings, 0, 0, 0, 0, 0, 0, 0}, &ok), c.succeeds ? 8u : 0u);
        }
        EXPECT_EQ(bool(ok), c.succeeds);
        EXPECT_EQ(dev.clearHaltCalls(c.pipe), c.clears);
        fwd::UsbK_Free(usb_);
        usb_ = nullptr;
        dev.unplug();
    }
}

TEST_F(LibraryOnBus, UnplugEndsABlockingReadAtOnceAndTheDeviceIsNoLongerListed) {
    EmulatedUsbDevice &dev = plug();
    ASSERT_NO_FATAL_FAILURE(open(dev, 30000));
    auto pending = std::async(std::launch::async, [this] {
        std::vector<uint8_t> buf(12);
        UINT moved = 12345;
        BOOL ok = fwd::UsbK_ReadPipe(usb_, vt::kPipeIn, buf.data(), 12, &moved, nullptr);
        return std::make_pair(ok, moved);
    });
    ASSERT_TRUE(waitFor([&] { return dev.pendingInUrbs() == 1; }));
    dev.unplug();
    ASSERT_EQ(pending.wait_for(kEventWait), std::future_status::ready) << "the read hangs";
    const auto [ok, moved] = pending.get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(moved, 0u);

    BOOL writeOk = 1;
    EXPECT_EQ(write({vt::ReadSettings, 0, 0, 0, 0, 0, 0, 0}, &writeOk), 0u);
    EXPECT_FALSE(writeOk);

    EXPECT_EQ(listAndFind(dev), nullptr);
    KLST_DEVINFO_HANDLE info = nullptr;
    EXPECT_FALSE(fwd::LstK_FindByVidPid(list_, vt::kVendorId, vt::kProductId, &info));
}

TEST_F(LibraryOnBus, AnAbortFromAnotherThreadEndsAWaitingReadAtOnceAndThePipeStaysUsable) {
    EmulatedUsbDevice &dev = plug();
    ASSERT_NO_FATAL_FAILURE(open(dev, 30000));
    EXPECT_TRUE(fwd::UsbK_AbortPipe(usb_, vt::kPipeIn)) << "nothing in flight: nothing to do";
    auto pending = std::async(std::launch::async, [this] {
        std::vector<uint8_t> buf(12);
        UINT moved = 12345;
        BOOL ok = fwd::UsbK_ReadPipe(usb_, vt::kPipeIn, buf.data(), 12, &moved, nullptr);
        return std::make_pair(ok, moved);
    });
    ASSERT_TRUE(waitFor([&] { return dev.pendingInUrbs() == 1; }));
    EXPECT_TRUE(fwd::UsbK_AbortPipe(usb_, vt::kPipeOut)) << "the other pipe: the read goes on";
    EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);
    EXPECT_TRUE(fwd::UsbK_AbortPipe(usb_, vt::kPipeIn));
    ASSERT_EQ(pending.wait_for(kEventWait), std::future_status::ready) << "the read waits for its 30 s time-out";
    const auto [ok, moved] = pending.get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(moved, 0u);
    const std::vector<UrbRecord> in = inUrbs(dev);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].status, -ENOENT) << "taken back from the device";
    EXPECT_EQ(dev.clearHaltCalls(vt::kPipeIn), 0);

    BOOL readOk = 0;
    EXPECT_EQ(write({vt::ReadSettings, 0, 0, 0, 0, 0, 0, 0}), 8u);
    const std::vector<uint8_t> header = read(12, &readOk);
    ASSERT_EQ(header.size(), 12u);
    EXPECT_TRUE(readOk);
    EXPECT_EQ(vt::getLe32(header.data() + 4), 256u);
}

TEST_F(LibraryOnBus, ADeniedOpenIsRecordedWithTheDevicesPlace) {
    EmulatedUsbDevice &dev = plug();
    dev.denyAccess();
    WithoutDacOverride asUser;
    KLST_DEVINFO_HANDLE info = listAndFind(dev);
    ASSERT_NE(info, nullptr) << "listed although it cannot be opened";
    EXPECT_EQ(info->Connected, 1);
    EXPECT_STREQ(info->DeviceDesc, "");
    EXPECT_FALSE(fwd::UsbK_Init(&usb_, info));
    EXPECT_EQ(usb_, nullptr);

    auto query = reinterpret_cast<VtUsbK_LastOpenError_t>(
        vt::platform::findSymbol(vt::UsbDriverApi.Module, VT_USBK_LAST_OPEN_ERROR_NAME));
    ASSERT_NE(query, nullptr);
    int bus = 0, address = 0;
    EXPECT_EQ(query(&bus, &address), VTUSBK_OPEN_ACCESS_DENIED);
    EXPECT_EQ(bus, dev.bus());
    EXPECT_EQ(address, dev.address());

    dev.unplug();
    EXPECT_EQ(listAndFind(dev), nullptr);
    EXPECT_EQ(query(&bus, &address), VTUSBK_OPEN_OK) << "forgotten with the device";
}

// ---- the device port on the library ----

struct PortEvents {
    int connects = 0;
    std::vector<int> disconnects;
    std::vector<std::string> notices;
};
PortEvents g_events;

void onConnect() { ++g_events.connects; }
void onDisconnect(uint8_t showMessage) {
    g_events.disconnects.push_back(showMessage);
    // What the window's disconnect handler does for a failed open.
    if (!showMessage)
        if (std::string notice = vt::takePermissionNotice(); !notice.empty()) g_events.notices.push_back(notice);
}

class PortOnBus : public UsbBus {
protected:
    void SetUp() override {
        UsbBus::SetUp();
        g_events = {};
        port_ = std::make_unique<vt::TVt40Port>(onConnect, onDisconnect, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(port_->LibraryLoaded, 1);
    }
    void TearDown() override {
        port_.reset();
        UsbBus::TearDown();
    }

    std::unique_ptr<vt::TVt40Port> port_;
};

TEST_F(PortOnBus, ReadsAndWritesSettingsThroughTheLibrary) {
    EmulatedUsbDevice &dev = plug();
    port_->PollDevice();
    ASSERT_EQ(g_events.connects, 1);
    ASSERT_EQ(port_->LinkState, vt::LinkOpen);
    EXPECT_STREQ(port_->DeviceDescription, "Dozymetr VT-40");
    EXPECT_STREQ(port_->SerialText, "S012345");
    EXPECT_TRUE(dev.interfaceClaimed());
    EXPECT_EQ(dev.setConfigurationCalls() + dev.resetCalls(), 0);

    vt::CommandFrame command;
    command.set(vt::ReadSettings);
    vt::ResponseFrame reply;
    ASSERT_EQ(vt::exchange(*port_, command, reply), vt::Ok);
    const vt::sim::Record settings = dev.model().settings();
    ASSERT_EQ(reply.length(), settings.size());
    EXPECT_EQ(std::memcmp(reply.payload(), settings.data(), settings.size()), 0);
    // The device sent header and payload as one transfer; the port read them apart.
    std::vector<UrbRecord> in = inUrbs(dev);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].actual, int(vt::kResponseHeaderSize + settings.size()));

    vt::sim::Record written = settings;
    written[200] ^= 0x5A;  // a byte the device keeps as it is
    command.set(vt::WriteSettings, written.data(), uint32_t(written.size()));
    ASSERT_EQ(vt::exchange(*port_, command, reply), vt::Ok);
    ASSERT_TRUE(dev.model().lastWrittenSettings().has_value());
    EXPECT_EQ(*dev.model().lastWrittenSettings(), written);

    std::vector<int> outLengths;
    for (const UrbRecord &u : dev.bulkUrbs())
        if (!(u.endpoint & 0x80)) outLengths.push_back(u.actual);
    EXPECT_EQ(outLengths, (std::vector<int>{8, 8, 256}));
    EXPECT_TRUE(g_events.disconnects.empty());
}

TEST_F(PortOnBus, TwoDosimetersAttachedTheChosenSerialIsOpened) {
    EmulatedUsbDevice &first = plug();
    EmulatedUsbDevice &second = plug({.serialText = u"S012346"});
    std::vector<std::string> serials;
    for (const vt::AttachedDevice &d : port_->ListDevices()) serials.push_back(d.serial);
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, (std::vector<std::string>{"S012345", "S012346"}));
    for (EmulatedUsbDevice *dev : {&second, &first}) {
        const std::string serial = dev == &first ? "S012345" : "S012346";
        SCOPED_TRACE(serial);
        port_->CloseDevice();
        port_->ChooseDevice(serial);
        port_->PollDevice();
        ASSERT_EQ(port_->LinkState, vt::LinkOpen);
        EXPECT_EQ(port_->SerialText, serial);
        const std::size_t before = dev->bulkUrbs().size(), other = (dev == &first ? second : first).bulkUrbs().size();
        vt::CommandFrame command;
        command.set(vt::ReadStatus);
        vt::ResponseFrame reply;
        ASSERT_EQ(vt::exchange(*port_, command, reply), vt::Ok);
        EXPECT_GT(dev->bulkUrbs().size(), before);
        EXPECT_EQ((dev == &first ? second : first).bulkUrbs().size(), other) << "nothing to the other one";
    }
    port_->CloseDevice();
    port_->ChooseDevice("S099999");
    port_->PollDevice();
    EXPECT_NE(port_->LinkState, vt::LinkOpen);
}

TEST_F(PortOnBus, UnpluggedWhileIdleTheNextProbeDisconnectsWithoutMessage) {
    EmulatedUsbDevice &dev = plug();
    port_->PollDevice();
    ASSERT_EQ(port_->LinkState, vt::LinkOpen);
    dev.unplug();
    port_->PollDevice();
    EXPECT_EQ(g_events.disconnects, std::vector<int>{0});
    EXPECT_EQ(port_->LinkState, vt::LinkNone);
    EXPECT_EQ(port_->UsbHandle, nullptr);
    port_->PollDevice();
    EXPECT_EQ(g_events.disconnects.size(), 1u);
}

TEST_F(PortOnBus, AQuickReplugEndsTheLinkAtTheRemovalNoticeAndTheArrivalConnectsAgain) {
    EmulatedUsbDevice &dev = plug();
    port_->PollDevice();
    ASSERT_EQ(port_->LinkState, vt::LinkOpen);
    KHOT_HANDLE hot = nullptr;
    ASSERT_TRUE(startRecordingHotPlug(hot));

    // Out and in again well within one 3 s tick; no probe comes in between.
    dev.unplug();
    EmulatedUsbDevice &again = plug();
    ASSERT_TRUE(waitFor([] { return hotReports().size() >= 2; }));
    EXPECT_TRUE(fwd::HotK_Free(hot));
    const std::vector<HotPlugReport> reports = hotReports();
    ASSERT_EQ(reports.size(), 2u);
    ASSERT_EQ(reports[0].plugType, KLST_SYNC_FLAG_REMOVED);
    ASSERT_EQ(reports[1].plugType, KLST_SYNC_FLAG_ADDED);
    // What the window does with each notice, in order.
    EXPECT_TRUE(port_->HoldsDevice(reports[0].path.c_str())) << reports[0].path;
    EXPECT_FALSE(port_->HoldsDevice(reports[1].path.c_str())) << "a new address: " << reports[1].path;
    EXPECT_TRUE(port_->EndGoneLink());
    EXPECT_EQ(g_events.disconnects, std::vector<int>{0});
    EXPECT_EQ(port_->LinkState, vt::LinkNone);
    port_->PollDevice();
    ASSERT_EQ(port_->LinkState, vt::LinkOpen);
    EXPECT_EQ(g_events.connects, 2);
    EXPECT_TRUE(port_->HoldsDevice(reports[1].path.c_str()));

    vt::CommandFrame command;
    command.set(vt::ReadSettings);
    vt::ResponseFrame reply;
    ASSERT_EQ(vt::exchange(*port_, command, reply), vt::Ok);
    EXPECT_EQ(reply.length(), again.model().settings().size());
    EXPECT_EQ(g_events.disconnects.size(), 1u);
}

TEST_F(PortOnBus, UnpluggedDuringAReplyTheReadComesBackShort) {
    EmulatedUsbDevice &dev = plug();
    port_->PollDevice();
    ASSERT_EQ(port_->LinkState, vt::LinkOpen);
    // No command sent: the read waits for the 30 s pipe time-out unless unplugging ends it.
    auto pending = std::async(std::launch::async, [this] {
        vt::ResponseFrame reply;
        return port_->ReceiveFrame(reply);
    });
    ASSERT_TRUE(waitFor([&] { return dev.pendingInUrbs() == 1; }));
    dev.unplug();
    ASSERT_EQ(pending.wait_for(kEventWait), std::future_status::ready) << "the read hangs";
    EXPECT_EQ(pending.get(), vt::HeaderReadShort);
    EXPECT_EQ(g_events.disconnects, std::vector<int>{1});
    port_->PollDevice();
    EXPECT_EQ(g_events.disconnects.size(), 1u) << "gone and already down: nothing more";
    EXPECT_FALSE(port_->FindDevice());
}

TEST_F(PortOnBus, AbortTransfersEndsAWaitingReplyAtOnceWithoutTheMessage) {
    EmulatedUsbDevice &dev = plug();
    port_->PollDevice();
    ASSERT_EQ(port_->LinkState, vt::LinkOpen);
    // No command sent: the reply never comes within the 30 s pipe time-out.
    auto pending = std::async(std::launch::async, [this] {
        vt::ResponseFrame reply;
        return port_->ReceiveFrame(reply);
    });
    ASSERT_TRUE(waitFor([&] { return dev.pendingInUrbs() == 1; }));
    port_->AbortTransfers();
    ASSERT_EQ(pending.wait_for(kEventWait), std::future_status::ready) << "the read hangs";
    EXPECT_EQ(pending.get(), vt::HeaderReadShort);
    EXPECT_EQ(g_events.disconnects, std::vector<int>{0});
    EXPECT_EQ(port_->LinkState, vt::LinkNone);
    const std::size_t urbs = dev.bulkUrbs().size();
    vt::CommandFrame command;
    command.set(vt::ReadStatus);
    EXPECT_EQ(port_->SendFrame(command), vt::HeaderWriteShort);
    EXPECT_EQ(dev.bulkUrbs().size(), urbs) << "nothing sent on the dead link";
    EXPECT_EQ(g_events.disconnects.size(), 1u);
}

TEST_F(PortOnBus, ADeviceThatMayNotBeOpenedIsExplainedOncePerPlugIn) {
    EmulatedUsbDevice &first = plug();
    first.denyAccess();
    WithoutDacOverride asUser;
    for (int probe = 0; probe < 3; ++probe) port_->PollDevice();
    EXPECT_EQ(g_events.connects, 0);
    EXPECT_EQ(g_events.disconnects, (std::vector<int>{0, 0, 0}));
    ASSERT_EQ(g_events.notices.size(), 1u);
    EXPECT_NE(g_events.notices[0].find("Brak uprawnień do urządzenia USB."), std::string::npos);
    EXPECT_NE(g_events.notices[0].find("70-vtconf-dosimeter.rules"), std::string::npos);

    first.unplug();
    port_->PollDevice();
    EmulatedUsbDevice &second = plug();
    second.denyAccess();
    port_->PollDevice();
    port_->PollDevice();
    EXPECT_EQ(g_events.notices.size(), 2u) << "plugged in again: told again";
}

}  // namespace
