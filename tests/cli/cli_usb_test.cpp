// vtconf-cli end to end on an emulated USB bus: our libusb-1.0 driver library
// under the program's binding, the virtual dosimeter's model behind the pipes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "exposure/level_csv.h"
#include "tests/cli/cli_support.h"
#include "tests/libusbk/emulated_dosimeter.h"
#include "usblink/UsbDriverApi.h"

namespace vt::test {
namespace {

TEST(CliOnEmulatedBus, StatusAndLogThroughTheLibusbDriverLibrary) {
    char base[] = "/tmp/vtconf-cli-usb-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    setenv("XDG_RUNTIME_DIR", base, 1);
    setenv("VTCONF_RECORDS", (std::string(base) + "/records.sqlite").c_str(), 1);
    usbTestbed();  // before the library starts libusb
    setUsbDriverLibraryFile(VT_USBK_PATH);
    EmulatedUsbDevice dev(1, 2);
    dev.model().setStepMode(true);
    dev.model().setMemoryInfo(16, 3906250);
    dev.model().setAmbient(70.0);

    const CliResult status = RunCli({"status"});
    ASSERT_EQ(status.rc, 0) << status.err;
    EXPECT_NE(status.out.find("Dozymetr VT-40"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("012345"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("FAT16"), std::string::npos) << status.out;

    const auto own = dev.model().settings();
    const CliResult log = RunCli({"log", "--duration", "5s"});
    ASSERT_EQ(log.rc, 0) << log.err;
    const std::vector<std::string> lines = CsvDataLines(log.out);
    ASSERT_EQ(lines.size(), 5u) << log.out;
    EXPECT_EQ(CsvField(lines[4], LevelCsvColumn::Seconds), "5");
    EXPECT_EQ(CsvField(lines[4], LevelCsvColumn::Measured), "1");
    EXPECT_FALSE(dev.model().isLive());
    const auto now = dev.model().settings();
    EXPECT_TRUE(std::equal(own.begin(), own.begin() + 25, now.begin()));
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
}

TEST(CliOnEmulatedBus, PrepareTwoDosimetersAttachedSideBySide) {
    char base[] = "/tmp/vtconf-cli-usb-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    setenv("XDG_RUNTIME_DIR", base, 1);
    usbTestbed();
    setUsbDriverLibraryFile(VT_USBK_PATH);
    EmulatedUsbDevice first(1, 20), second(1, 21, {.serialText = u"S012346"});
    second.model().setBatteryRaw(650);  // low
    const std::string file = std::string(base) + "/shift.vtu";
    ASSERT_EQ(RunCli({"--serial", "012346", "settings", "set", "weighting=C"}).rc, 0);
    ASSERT_EQ(RunCli({"--serial", "012346", "settings", "save", file}).rc, 0);

    const CliResult list = RunCli({"list"});
    ASSERT_EQ(list.rc, 0) << list.err;
    EXPECT_EQ(list.outLines().size(), 2u) << list.out;
    EXPECT_EQ(RunCli({"status"}).rc, 1) << "two attached: it must be told which";

    const CliResult r = RunCli({"prepare", file});
    EXPECT_EQ(r.rc, 4) << r.err;
    EXPECT_NE(r.out.find("012345   ready "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("012346   not ready  battery"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 of 2 dosimeters ready"), std::string::npos) << r.out;
    EXPECT_EQ(first.model().settings()[0], 1) << "weighting C";
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
}

}  // namespace
}  // namespace vt::test
