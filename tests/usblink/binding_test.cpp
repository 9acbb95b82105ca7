// The driver-library binding: load results, debugger lines, load/unload rules.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/test_os.h"
#include "usblink/UsbDriverApi.h"

namespace {

struct CapturedDebugOutput {
    std::vector<std::string> lines;
    CapturedDebugOutput() {
        vt::platform::setDebugOutputSink([this](const std::string &s) { lines.push_back(s); });
    }
    ~CapturedDebugOutput() { vt::platform::setDebugOutputSink(nullptr); }
};

class Binding : public ::testing::Test {
protected:
    void TearDown() override { vt::UnloadUsbDriverApi(); }
};

TEST(DriverInterface, PublishedLayoutsAndTheOneNameList) {
    EXPECT_EQ(VT_USBK_ENTRY_POINT_COUNT, 96);
    EXPECT_EQ(sizeof(KUSB_DRIVER_API), 512u);
    EXPECT_EQ(offsetof(KUSB_DRIVER_API, Init), 8u);
    EXPECT_EQ(offsetof(KUSB_DRIVER_API, ReadPipe), 8u + 24 * sizeof(void *));
    EXPECT_EQ(offsetof(KUSB_DRIVER_API, WritePipe), 8u + 25 * sizeof(void *));
    EXPECT_EQ(offsetof(KUSB_DRIVER_API, FlushPipe), 8u + 28 * sizeof(void *));
    EXPECT_EQ(offsetof(KLST_DEVINFO, DriverID), 12u + 256);
    EXPECT_EQ(offsetof(KLST_DEVINFO, DeviceDesc), 12u + 256 + 4 + 4 * 256);
    EXPECT_EQ(offsetof(KLST_DEVINFO, Connected), 12u + 256 + 4 + 8 * 256 + 4);
    EXPECT_EQ(offsetof(KLST_DEVINFO, SerialNumber), 12u + 256 + 4 + 8 * 256 + 5 * 4);
    EXPECT_STREQ(vt::UsbDriverEntryNames[0], "LibK_GetVersion");
    EXPECT_STREQ(vt::UsbDriverEntryNames[12], "UsbK_Init");
    EXPECT_STREQ(vt::UsbDriverEntryNames[49], "LstK_Init");
    EXPECT_STREQ(vt::UsbDriverEntryNames[95], "LUsb0_SetConfiguration");
}

TEST_F(Binding, CompleteLibraryGivesZeroAndFillsEverySlot) {
    CapturedDebugOutput debug;
    vt::setUsbDriverLibraryFile(VT_STUB_FULL_PATH);
    EXPECT_EQ(vt::LoadUsbDriverApi(), 0);
    EXPECT_TRUE(debug.lines.empty());
    EXPECT_NE(vt::UsbDriverApi.Module, nullptr);
    EXPECT_NE(vt::UsbDriverApi.LibK_GetVersion, nullptr);
    EXPECT_NE(vt::UsbDriverApi.LUsb0_SetConfiguration, nullptr);
    // A forwarding function reaches the library's entry point.
    KLST_HANDLE list = nullptr;
    EXPECT_EQ(vt::fwd::LstK_Init(&list, 0), 0);
}

TEST_F(Binding, LibraryLackingOneNameGivesOneAndOneDebuggerLine) {
    CapturedDebugOutput debug;
    vt::setUsbDriverLibraryFile(VT_STUB_MISSING_ONE_PATH);
    EXPECT_EQ(vt::LoadUsbDriverApi(), 1);
    ASSERT_EQ(debug.lines.size(), 1u);
    EXPECT_EQ(debug.lines[0], "Failed loading function UsbK_FlushPipe.\n");
    // The library stays loaded and the names that were found stay filled.
    EXPECT_NE(vt::UsbDriverApi.Module, nullptr);
    EXPECT_EQ(vt::UsbDriverApi.UsbK_FlushPipe, nullptr);
    EXPECT_NE(vt::UsbDriverApi.UsbK_AbortPipe, nullptr);
}

TEST_F(Binding, MissingFileGivesMinusOneAndNoLine) {
    CapturedDebugOutput debug;
    vt::setUsbDriverLibraryFile("/nonexistent/libusbK.so");
    EXPECT_EQ(vt::LoadUsbDriverApi(), -1);
    EXPECT_TRUE(debug.lines.empty());
    EXPECT_EQ(vt::UsbDriverApi.Module, nullptr);
    EXPECT_EQ(vt::UsbDriverApi.LstK_Init, nullptr);
    EXPECT_FALSE(vt::usbDriverLoadError().empty());
}

TEST_F(Binding, LoadingTwiceUnloadsFirstAndUnloadClearsEverything) {
    vt::setUsbDriverLibraryFile(VT_STUB_FULL_PATH);
    ASSERT_EQ(vt::LoadUsbDriverApi(), 0);
    ASSERT_EQ(vt::LoadUsbDriverApi(), 0);
    vt::UnloadUsbDriverApi();
    // Had the second load not released the first, one reference would remain.
    EXPECT_FALSE(vt::test::LibraryStillLoaded(VT_STUB_FULL_PATH));
    EXPECT_EQ(vt::UsbDriverApi.Module, nullptr);
    EXPECT_EQ(vt::UsbDriverApi.UsbK_WritePipe, nullptr);
    EXPECT_EQ(vt::UsbDriverApi.LUsb0_SetConfiguration, nullptr);
}

TEST_F(Binding, UnloadingWhenUnloadedChangesNothing) {
    vt::UnloadUsbDriverApi();
    vt::UnloadUsbDriverApi();
    EXPECT_EQ(vt::UsbDriverApi.Module, nullptr);
    EXPECT_EQ(vt::UsbDriverApi.LibK_GetVersion, nullptr);
}

}  // namespace
