// vtconf-cli end to end on an emulated USB bus: our libusb-1.0 driver library
// under the program's binding, the virtual dosimeter's model behind the pipes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "exposure/level_csv.h"
#include "tests/cli/cli_support.h"
#include "tests/libusbk/EmulatedDosimeter.h"
#include "usblink/UsbDriverApi.h"

namespace vt::test {
namespace {

TEST(CliOnEmulatedBus, StatusAndLogThroughTheLibusbDriverLibrary) {
    char base[] = "/tmp/vtconf-cli-usb-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    setenv("XDG_RUNTIME_DIR", base, 1);
    usbTestbed();  // before the library starts libusb
    SetUsbDriverLibraryFile(VT_USBK_PATH);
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

}  // namespace
}  // namespace vt::test
