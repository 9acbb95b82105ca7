// The virtual dosimeter as a driver library: loaded by path like the program
// loads it, steered through its control interface (linked, same instance).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "drivers/vdosim/vdosim_control.h"
#include "platform/platform.h"
#include "protocol/commands.h"
#include "usblink/frames.h"
#include "usblink/usbk_api.h"

namespace {

using vt::getLe32;
using vt::kPipeIn;
using vt::kPipeOut;

// The library's entry points, resolved by name from the loaded file.
struct Library {
    void *module = nullptr;
    std::string error;
#define VDOSIM_TEST_SLOT(ret, name, params, args, dflt) KPFN_##name name = nullptr;
    VT_USBK_ENTRY_POINTS(VDOSIM_TEST_SLOT)
#undef VDOSIM_TEST_SLOT

    Library() {
        vt::platform::LoadedLibrary loaded = vt::platform::loadLibrary(VDOSIM_LIBRARY_PATH);
        module = loaded.module;
        error = loaded.error;
        if (!module) return;
#define VDOSIM_TEST_RESOLVE(ret, name, params, args, dflt) \
    name = reinterpret_cast<KPFN_##name>(vt::platform::findSymbol(module, #name));
        VT_USBK_ENTRY_POINTS(VDOSIM_TEST_RESOLVE)
#undef VDOSIM_TEST_RESOLVE
    }
    ~Library() { vt::platform::unloadLibrary(module); }
};

class DriverTest : public ::testing::Test {
protected:
    static Library *lib;
    static void SetUpTestSuite() { lib = new Library; }
    static void TearDownTestSuite() { delete lib; }

    void SetUp() override {
        ASSERT_NE(lib->module, nullptr) << lib->error;
        vdosim_reset();
        vdosim_set_step_mode(1);
    }
    void TearDown() override {
        if (handle) lib->UsbK_Free(handle);
        if (list) lib->LstK_Free(list);
    }

    // Finds the device: the entry, or nullptr when it is not listed.
    KLST_DEVINFO_HANDLE find() {
        if (list) lib->LstK_Free(list);
        list = nullptr;
        EXPECT_TRUE(lib->LstK_Init(&list, 0));
        KLST_DEVINFO_HANDLE info = nullptr;
        lib->LstK_FindByVidPid(list, vt::kVendorId, vt::kProductId, &info);
        return info;
    }
    // The port's open sequence; false at the first step that fails.
    bool open() {
        KLST_DEVINFO_HANDLE info = find();
        if (!info) return false;
        if (handle) lib->UsbK_Free(handle);
        handle = nullptr;
        if (!lib->LibK_LoadDriverAPI(&api, info->DriverID)) return false;
        if (!api.Init(&handle, info) || !handle) return false;
        UCHAR configuration = 0;
        if (!api.GetConfiguration(handle, &configuration)) return false;
        if (!api.SetConfiguration(handle, configuration)) return false;
        return api.ClaimInterface(handle, vt::kInterfaceNumber, 0);
    }
    UINT write(const void *data, UINT len) {
        UINT n = 0xDEAD;
        api.WritePipe(handle, kPipeOut, static_cast<PUCHAR>(const_cast<void *>(data)), len, &n, nullptr);
        return n;
    }
    UINT read(uint8_t *buf, UINT len) {
        UINT n = 0xDEAD;
        api.ReadPipe(handle, kPipeIn, buf, len, &n, nullptr);
        return n;
    }
    UINT command(uint32_t code, uint32_t payloadLength = 0) {
        uint8_t h[vt::kCommandHeaderSize];
        vt::putLe32(h, code);
        vt::putLe32(h + 4, payloadLength);
        return write(h, sizeof h);
    }

    KLST_HANDLE list = nullptr;
    KUSB_HANDLE handle = nullptr;
    KUSB_DRIVER_API api{};
};
Library *DriverTest::lib = nullptr;

TEST_F(DriverTest, ListShowsTheDeviceAsPluggedAndFlagged) {
    struct Case {
        int plugged, connected;
        bool listed;
    };
    const Case cases[] = {{1, 1, true}, {1, 0, true}, {0, 1, false}};
    for (const Case &c : cases) {
        vdosim_reset();
        vdosim_set_plugged(c.plugged);
        vdosim_set_connected_flag(c.connected);
        KLST_DEVINFO_HANDLE info = find();
        UINT count = 99;
        EXPECT_TRUE(lib->LstK_Count(list, &count));
        EXPECT_EQ(count, c.listed ? 1u : 0u);
        ASSERT_EQ(info != nullptr, c.listed) << "plugged " << c.plugged;
        if (!info) continue;
        EXPECT_EQ(info->Connected, c.connected);
        EXPECT_STREQ(info->DeviceDesc, "Dozymetr VT-40");
        EXPECT_STREQ(info->SerialNumber, "S012345");
    }
    vdosim_reset();
    vdosim_set_description("Dozymetr testowy");
    vdosim_set_serial("A00042");
    KLST_DEVINFO_HANDLE info = find();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->DeviceDesc, "Dozymetr testowy");
    EXPECT_STREQ(info->SerialNumber, "A00042");
}

TEST_F(DriverTest, OpenSequenceFillsTheTableAndCountsOpensAndCloses) {
    ASSERT_TRUE(open());
    EXPECT_EQ(api.ReadPipe, lib->UsbK_ReadPipe);
    EXPECT_EQ(api.FlushPipe, lib->UsbK_FlushPipe);
    EXPECT_EQ(vdosim_open_count(), 1);
    UINT timeout = vt::kReadTimeoutMs;
    EXPECT_TRUE(lib->UsbK_SetPipePolicy(handle, kPipeIn, KUSB_POLICY_PIPE_TRANSFER_TIMEOUT, 4, &timeout));
    EXPECT_FALSE(lib->UsbK_SetPipePolicy(handle, 0x03, KUSB_POLICY_PIPE_TRANSFER_TIMEOUT, 4, &timeout));
    EXPECT_TRUE(lib->UsbK_ReleaseInterface(handle, vt::kInterfaceNumber, 0));
    EXPECT_TRUE(lib->UsbK_Free(handle));
    EXPECT_FALSE(lib->UsbK_Free(handle)) << "a freed handle is refused";
    handle = nullptr;
    EXPECT_EQ(vdosim_close_count(), 1);
    // Names the library does not implement fail cleanly.
    EXPECT_FALSE(lib->UsbK_ResetDevice(nullptr));
    EXPECT_FALSE(lib->OvlK_Init(nullptr, nullptr, 0, 0));
}

TEST_F(DriverTest, InjectedOpenFailuresStayUntilCleared) {
    for (int op : {VDOSIM_FAIL_LOAD_DRIVER_API, VDOSIM_FAIL_USB_INIT, VDOSIM_FAIL_GET_CONFIGURATION,
                   VDOSIM_FAIL_SET_CONFIGURATION, VDOSIM_FAIL_CLAIM_INTERFACE}) {
        vdosim_set_fail(op, 1);
        EXPECT_FALSE(open()) << "op " << op;
        EXPECT_FALSE(open()) << "op " << op << " on the retry";
        vdosim_set_fail(op, 0);
        EXPECT_TRUE(open()) << "op " << op << " after clearing";
    }
}

TEST_F(DriverTest, ReplyIsReadAsHeaderThenPayloadFromOneTransfer) {
    ASSERT_TRUE(open());
    vdosim_log_clear();
    EXPECT_EQ(command(vt::ReadStatus), 8u);
    uint8_t frame[vt::kResponseHeaderSize + 67];
    ASSERT_EQ(read(frame, vt::kResponseHeaderSize), vt::kResponseHeaderSize);
    ASSERT_EQ(getLe32(frame + 4), 67u);
    ASSERT_EQ(read(frame + vt::kResponseHeaderSize, 67), 67u);
    EXPECT_EQ(frame[vt::kResponseHeaderSize + 66], 1) << "state Finished";
    EXPECT_EQ(read(frame, vt::kResponseHeaderSize), 0u) << "nothing pending: a time-out at once";

    struct Expected {
        int kind, pipe;
        uint32_t requested, transferred;
    };
    const Expected log[] = {{VDOSIM_WRITE, kPipeOut, 8, 8},
                            {VDOSIM_READ, kPipeIn, 12, 12},
                            {VDOSIM_READ, kPipeIn, 67, 67},
                            {VDOSIM_READ, kPipeIn, 12, 0}};
    ASSERT_EQ(vdosim_log_count(), 4);
    for (int i = 0; i < 4; ++i) {
        vdosim_transfer t;
        ASSERT_TRUE(vdosim_log_entry(i, &t));
        EXPECT_EQ(t.kind, log[i].kind) << i;
        EXPECT_EQ(t.pipe, log[i].pipe) << i;
        EXPECT_EQ(t.requested, log[i].requested) << i;
        EXPECT_EQ(t.transferred, log[i].transferred) << i;
    }
    vdosim_transfer t;
    ASSERT_TRUE(vdosim_log_entry(2, &t));
    EXPECT_EQ(0, std::memcmp(t.data, frame + vt::kResponseHeaderSize, 67));
    EXPECT_FALSE(vdosim_log_entry(4, &t));
}

TEST_F(DriverTest, SmallReadsNeverOverrunAndTogetherGiveTheWholeFrame) {
    ASSERT_TRUE(open());
    command(vt::ReadStatus);
    constexpr UINT kPiece = 5;
    std::vector<uint8_t> whole;
    for (;;) {
        uint8_t buf[kPiece + 4];
        std::memset(buf, 0xA5, sizeof buf);
        UINT n = read(buf, kPiece);
        for (UINT i = kPiece; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0xA5) << "wrote past the buffer";
        if (n == 0) break;
        whole.insert(whole.end(), buf, buf + n);
    }
    ASSERT_EQ(whole.size(), vt::kResponseHeaderSize + 67);
    EXPECT_EQ(getLe32(whole.data() + 4), 67u);
}

TEST_F(DriverTest, FlushDiscardsTheRestOfTheTransfer) {
    ASSERT_TRUE(open());
    command(vt::ReadSettings);
    uint8_t buf[vt::kResponseHeaderSize + 256];
    ASSERT_EQ(read(buf, vt::kResponseHeaderSize), vt::kResponseHeaderSize);
    EXPECT_TRUE(api.FlushPipe(handle, kPipeIn));
    EXPECT_EQ(read(buf, 256), 0u);
    // The next exchange starts clean.
    command(vt::ReadMemoryInfo);
    ASSERT_EQ(read(buf, vt::kResponseHeaderSize), vt::kResponseHeaderSize);
    EXPECT_EQ(getLe32(buf + 4), 5u);
}

TEST_F(DriverTest, InjectedTransferFaultsShortenOnlyTheirTransfer) {
    struct Case {
        int fault;
        uint32_t code, payloadLength;
        UINT headerWrite, payloadWrite, headerRead, payloadRead;  // counts the port would see
        uint32_t announced;
    };
    const Case cases[] = {
        {VDOSIM_FAULT_SHORT_HEADER_WRITE, vt::ReadStatus, 0, 4, 0, 0, 0, 0},
        {VDOSIM_FAULT_SHORT_PAYLOAD_WRITE, vt::WriteSettings, 256, 8, 128, 0, 0, 0},
        {VDOSIM_FAULT_SHORT_HEADER_READ, vt::ReadStatus, 0, 8, 0, 6, 0, 0},
        {VDOSIM_FAULT_SHORT_PAYLOAD_READ, vt::ReadStatus, 0, 8, 0, 12, 33, 67},
        {VDOSIM_FAULT_OVERSIZED_REPLY, vt::ReadMemoryInfo, 0, 8, 0, 12, 0, 600},
        {VDOSIM_FAULT_NONE, vt::WriteSettings, 256, 8, 256, 12, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        vdosim_reset();
        vdosim_set_step_mode(1);
        ASSERT_TRUE(open());
        vdosim_inject_fault(c.fault);
        uint8_t buf[vt::kResponseHeaderSize + vt::kPayloadArea] = {};
        EXPECT_EQ(command(c.code, c.payloadLength), c.headerWrite);
        if (c.headerWrite == 8 && c.payloadLength) {
            EXPECT_EQ(write(buf, c.payloadLength), c.payloadWrite);
        }
        const bool sent = c.headerWrite == 8 && c.payloadWrite == c.payloadLength;
        if (sent) {
            EXPECT_EQ(read(buf, vt::kResponseHeaderSize), c.headerRead);
            if (c.headerRead == vt::kResponseHeaderSize) {
                EXPECT_EQ(getLe32(buf + 4), c.announced);
                if (c.announced <= vt::kPayloadArea) {
                    EXPECT_EQ(read(buf, c.announced), c.payloadRead);
                }
            }
        }
        // The port flushes the pipe that failed; the next exchange is whole again.
        api.FlushPipe(handle, sent ? kPipeIn : kPipeOut);
        EXPECT_EQ(command(vt::ReadMemoryInfo), 8u);
        ASSERT_EQ(read(buf, vt::kResponseHeaderSize), vt::kResponseHeaderSize);
        EXPECT_EQ(getLe32(buf + 4), 5u);
        EXPECT_EQ(read(buf, 5), 5u);
    }
}

TEST_F(DriverTest, UnpluggedDeviceMovesNothingAndItsHandleStaysDead) {
    ASSERT_TRUE(open());
    vdosim_set_plugged(0);
    uint8_t buf[vt::kResponseHeaderSize] = {};
    EXPECT_EQ(command(vt::ReadStatus), 0u);
    EXPECT_EQ(read(buf, sizeof buf), 0u);
    EXPECT_EQ(find(), nullptr);
    vdosim_set_plugged(1);
    EXPECT_EQ(command(vt::ReadStatus), 0u) << "a handle from before the unplug";
    ASSERT_TRUE(open());
    EXPECT_EQ(command(vt::ReadStatus), 8u);
}

TEST_F(DriverTest, SettingsWrittenThroughThePipesReachTheControlInterface) {
    ASSERT_TRUE(open());
    uint8_t record[256];
    vdosim_get_settings(record);
    EXPECT_FALSE(vdosim_last_written_settings(record));
    record[0] = 2;
    record[200] = 0x5A;
    command(vt::WriteSettings, sizeof record);
    EXPECT_EQ(write(record, sizeof record), 256u);
    uint8_t got[256];
    ASSERT_TRUE(vdosim_last_written_settings(got));
    EXPECT_EQ(0, std::memcmp(got, record, sizeof got));
}

TEST_F(DriverTest, ADeviceThatStopsAnsweringEndsAReadOnlyAtTheTimeOutAnAbortAnUnplugOrAClear) {
    enum class End { TimeOut, Abort, Unplug, Clear };
    struct Case {
        const char *name;
        End end;
        UINT headerRead;  // what the waiting read gets
    };
    const Case cases[] = {
        {"time-out", End::TimeOut, 0},
        {"abort of the IN pipe", End::Abort, 0},
        {"unplug", End::Unplug, 0},
        {"fault cleared: the device answers again", End::Clear, vt::kResponseHeaderSize},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vdosim_reset();
        vdosim_set_step_mode(1);
        ASSERT_TRUE(open());
        UINT timeout = 30000;
        api.SetPipePolicy(handle, kPipeIn, KUSB_POLICY_PIPE_TRANSFER_TIMEOUT, sizeof timeout, &timeout);
        if (c.end == End::TimeOut) vdosim_set_timeout_cap_ms(50);
        vdosim_inject_fault(VDOSIM_FAULT_STOPS_ANSWERING);
        ASSERT_EQ(command(vt::ReadStatus), 8u) << "writes still go in";
        vdosim_log_clear();
        auto pending = std::async(std::launch::async, [this] {
            uint8_t buf[vt::kResponseHeaderSize];
            return read(buf, sizeof buf);
        });
        while (vdosim_reads_in_progress() == 0) std::this_thread::yield();
        if (c.end != End::TimeOut) {
            // Nothing waits on the OUT pipe: aborting it changes nothing.
            EXPECT_TRUE(lib->UsbK_AbortPipe(handle, kPipeOut));
            EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout)
                << "a silent read returned by itself";
        }
        switch (c.end) {
        case End::TimeOut: break;
        case End::Abort: EXPECT_TRUE(lib->UsbK_AbortPipe(handle, kPipeIn)); break;
        case End::Unplug: vdosim_set_plugged(0); break;
        case End::Clear: vdosim_clear_faults(); break;
        }
        // Far below the 30 s time-out of the pipe.
        ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(pending.get(), c.headerRead);
        if (c.end == End::Unplug) continue;

        // The pipe stays usable once the device answers again.
        vdosim_clear_faults();
        uint8_t buf[vt::kResponseHeaderSize + vt::kPayloadArea];
        if (c.end == End::Clear) {
            ASSERT_EQ(read(buf, 67), 67u) << "the rest of the status reply";
        }
        api.FlushPipe(handle, kPipeIn);
        EXPECT_EQ(command(vt::ReadMemoryInfo), 8u);
        ASSERT_EQ(read(buf, vt::kResponseHeaderSize), vt::kResponseHeaderSize);
        EXPECT_EQ(getLe32(buf + 4), 5u);
    }
}

TEST_F(DriverTest, AnAbortBeforeAReadDoesNotEndIt) {
    ASSERT_TRUE(open());
    EXPECT_TRUE(lib->UsbK_AbortPipe(handle, kPipeIn));
    EXPECT_FALSE(lib->UsbK_AbortPipe(handle, 0x83)) << "no such pipe";
    EXPECT_EQ(command(vt::ReadMemoryInfo), 8u);
    uint8_t buf[vt::kResponseHeaderSize];
    EXPECT_EQ(read(buf, sizeof buf), vt::kResponseHeaderSize);
    vdosim_transfer t{};
    ASSERT_TRUE(vdosim_log_entry(0, &t));
    EXPECT_EQ(t.kind, VDOSIM_ABORT);
    EXPECT_EQ(t.pipe, kPipeIn);
}

}  // namespace
