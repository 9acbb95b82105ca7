// The port with several dosimeters attached: opening the one with a chosen
// serial number, listing them all, and the per-device lock that keeps two
// programs off one dosimeter.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drivers/vdosim/vdosim_control.h"
#include "platform/dialogs.h"
#include "platform/instance_guard.h"
#include "protocol/commands.h"
#include "usblink/TVt40Port.h"
#include "usblink/UsbDriverApi.h"
#include "tests/support/test_os.h"

namespace {

int g_connects = 0;
void onConnect() { ++g_connects; }

// Two attached dosimeters that answer ReadFirmware with their own texts.
class PortChoice : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = vt::test::MakeTempDir("vtconf-port-choice");
        ASSERT_FALSE(dir_.empty());
        if (const char *old = std::getenv("XDG_RUNTIME_DIR")) oldRuntimeDir_ = old;
        vt::test::SetEnv("XDG_RUNTIME_DIR", dir_);  // this test's locks alone
        vt::useDeviceLocks(true);
        vdosim_reset();
        vdosim_set_step_mode(1);
        vdosim_set_device_count(2);
        for (int i = 0; i < 2; ++i) {
            vdosim_select_device(i);
            vdosim_set_firmware(i == 0 ? "first" : "second", 1);
        }
        vdosim_select_device(0);
        vt::setUsbDriverLibraryFile(VT_VDOSIM_PATH);
        vt::platform::setDialogService(&dialogs_);
        g_connects = 0;
        port = std::make_unique<vt::TVt40Port>(onConnect, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        port.reset();
        vt::useDeviceLocks(false);
        vt::platform::setDialogService(nullptr);
        std::filesystem::remove_all(dir_);
        // Later tests of this process find their locks where they were.
        if (oldRuntimeDir_)
            vt::test::SetEnv("XDG_RUNTIME_DIR", *oldRuntimeDir_);
        else
            vt::test::UnsetEnv("XDG_RUNTIME_DIR");
    }
    // The firmware text of the open device, or "" when the exchange fails.
    std::string firmware() {
        vt::CommandFrame command;
        vt::ResponseFrame reply;
        command.set(vt::ReadFirmware, nullptr, 0);
        if (vt::exchange(*port, command, reply) != vt::Ok) return {};
        return std::string(reinterpret_cast<const char *>(reply.payload()));
    }
    static int opens(int device) {
        vdosim_select_device(device);
        const int n = vdosim_open_count();
        vdosim_select_device(0);
        return n;
    }

    vt::platform::ScriptedDialogs dialogs_;
    std::unique_ptr<vt::TVt40Port> port;
    std::string dir_;
    std::optional<std::string> oldRuntimeDir_;
};

TEST_F(PortChoice, OpensTheDeviceWithTheChosenSerialAndNoOther) {
    struct Case {
        const char *chosen;
        int attached;        // devices in the set
        int unplug;          // device unplugged first, or -1
        const char *opened;  // serial of the open device; null: none opened
        const char *firmware;
    } cases[] = {
        {"", 2, -1, "S012345", "first"},          // no choice: the first found
        {"S012346", 2, -1, "S012346", "second"},  // two attached, the second chosen
        {"S012345", 2, -1, "S012345", "first"},  {"S012345", 1, -1, "S012345", "first"},  // present alone
        {"S099999", 2, -1, nullptr, ""},                                                  // absent
        {"S012346", 2, 1, nullptr, ""},  // unplugged: the other one is not taken instead
        {"", 2, 0, "S012346", "second"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.chosen) + " of " + std::to_string(c.attached));
        port->CloseDevice();
        vdosim_set_device_count(c.attached);
        for (int i = 0; i < c.attached; ++i) {
            vdosim_select_device(i);
            vdosim_set_plugged(i != c.unplug);
            vdosim_log_clear();
        }
        vdosim_select_device(0);
        g_connects = 0;
        port->ChooseDevice(c.chosen);
        port->PollDevice();
        if (!c.opened) {
            EXPECT_NE(port->LinkState, vt::LinkOpen);
            EXPECT_EQ(g_connects, 0);
            continue;
        }
        ASSERT_EQ(port->LinkState, vt::LinkOpen);
        EXPECT_EQ(g_connects, 1);
        EXPECT_STREQ(port->SerialText, c.opened);
        EXPECT_EQ(firmware(), c.firmware);
        // Nothing went to the device that was not chosen.
        const int other = std::strcmp(c.opened, "S012345") == 0 ? 1 : 0;
        if (other < c.attached) {
            vdosim_select_device(other);
            EXPECT_EQ(vdosim_log_count(), 0);
            vdosim_select_device(0);
        }
    }
}

TEST_F(PortChoice, ListsEveryConnectedDosimeterInOrder) {
    vdosim_set_device_count(3);
    auto serials = [this] {
        std::vector<std::string> s;
        for (const vt::AttachedDevice &d : port->ListDevices()) s.push_back(d.serial);
        return s;
    };
    EXPECT_EQ(serials(), (std::vector<std::string>{"S012345", "S012346", "S012347"}));
    vdosim_select_device(1);
    vdosim_set_plugged(0);
    vdosim_select_device(2);
    vdosim_set_connected_flag(0);  // listed by the driver, but not connected
    EXPECT_EQ(serials(), (std::vector<std::string>{"S012345"}));
    EXPECT_EQ(port->ListDevices()[0].description, "Dozymetr VT-40");
    EXPECT_EQ(opens(0) + opens(1) + opens(2), 0) << "listing opens nothing";
}

TEST_F(PortChoice, HoldsTheDeviceLockWhileOpenAndLeavesAHeldDeviceAlone) {
    // Another program (here: this test, as the window) holds the first device.
    vt::setDeviceLockHolderName("VtConf");
    vt::DeviceClaim window = vt::claimDevice("S012345");
    ASSERT_NE(window.lock, nullptr);
    port->ChooseDevice("S012345");
    port->PollDevice();
    EXPECT_NE(port->LinkState, vt::LinkOpen);
    EXPECT_TRUE(port->DeviceRefused());
    EXPECT_EQ(port->DeviceHolder().rfind("VtConf (pid ", 0), 0u) << port->DeviceHolder();
    EXPECT_EQ(g_connects, 0);
    EXPECT_EQ(opens(0), 0) << "a held device is not even opened";

    // The other one is free; while the port has it open, nobody else gets it.
    port->ChooseDevice("S012346");
    port->PollDevice();
    ASSERT_EQ(port->LinkState, vt::LinkOpen);
    EXPECT_FALSE(port->DeviceRefused());
    EXPECT_TRUE(vt::claimDevice("S012346").refused);
    port->CloseDevice();
    EXPECT_FALSE(vt::claimDevice("S012346").refused) << "closing lets it go";

    // Once the holder lets go, the next probe opens it.
    window.lock.reset();
    port->ChooseDevice("S012345");
    port->PollDevice();
    EXPECT_EQ(port->LinkState, vt::LinkOpen);
    EXPECT_FALSE(port->DeviceRefused());
}

TEST(DeviceLockName, PlainSerialsNameTheirLockOthersAHashThatNamesNoPath) {
    struct Case {
        std::string serial;
        bool plain;
    } cases[] = {
        {"S012345", true},
        {"abcXYZ09", true},
        {std::string(64, '7'), true},
        {"", false},
        {"../../etc/passwd", false},
        {"a/b", false},
        {"S 012345", false},
        {std::string(65, '7'), false},
        {std::string("S0\0x", 4), false},
        {"\xc5\x81\xc3\xb3", false},
    };
    std::vector<std::string> names;
    for (const Case &c : cases) {
        const std::string name = vt::deviceLockName(c.serial);
        SCOPED_TRACE(name);
        if (c.plain) {
            EXPECT_EQ(name, "VtConfDevice-" + c.serial);
        } else {
            EXPECT_EQ(name.rfind("VtConfDevice-x", 0), 0u);
            EXPECT_EQ(name.size(), std::string("VtConfDevice-x").size() + 16);
        }
        EXPECT_EQ(name.find_first_not_of("VtConfDevice-0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                  std::string::npos);
        for (const std::string &earlier : names) EXPECT_NE(name, earlier);
        names.push_back(name);
    }
}

}  // namespace
