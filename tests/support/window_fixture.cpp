#include "tests/support/window_fixture.h"

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <thread>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "platform/platform.h"
#include "usblink/UsbDriverApi.h"

namespace vt::test {

platform::ScriptedDialogs &Dialogs() {
    static platform::ScriptedDialogs dialogs;
    return dialogs;
}

void UseVirtualDosimeter() {
    vdosim_reset();
    vdosim_set_step_mode(1);
    setUsbDriverLibraryFile(VT_VDOSIM_PATH);
}

std::vector<vdosim_transfer> Transfers() {
    std::vector<vdosim_transfer> out(static_cast<size_t>(vdosim_log_count()));
    for (size_t i = 0; i < out.size(); ++i) vdosim_log_entry(static_cast<int>(i), &out[i]);
    return out;
}

std::vector<uint32_t> CommandsSent() {
    std::vector<uint32_t> codes;
    for (const auto &t : Transfers())
        if (t.kind == VDOSIM_WRITE && t.requested == 8 && t.data_len >= 4)
            codes.push_back(uint32_t(t.data[0]) | uint32_t(t.data[1]) << 8 | uint32_t(t.data[2]) << 16 |
                            uint32_t(t.data[3]) << 24);
    return codes;
}

bool PumpUntil(const std::function<bool()> &done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void WindowTest::SetUp() {
    char dir[] = "/tmp/vtconf-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    startDir = dir;
    previousDir_ = platform::currentDirectory();
    ASSERT_EQ(chdir(startDir.c_str()), 0);
    StartDirectory = startDir;
    // The calibration records of this test alone, never the user's.
    setenv("VTCONF_RECORDS", (startDir + "/records.sqlite").c_str(), 1);
    Settings = DeviceSettings{};
    SettingsScratch = DeviceSettings{};
    UseVirtualDosimeter();
    Dialogs().clear();
    CreateWindow();
}

void WindowTest::CreateWindow() {
    ServiceMode = serviceMode() ? 1 : 0;
    form = std::make_unique<TVtConfMainForm>();
    // Tests drive the timers by hand.
    form->UsbInitTimer1->stop();
    form->RtcTimer1->stop();
}

void WindowTest::DestroyWindow() {
    if (!form) return;
    form->close();
    form.reset();
}

void WindowTest::Connect() {
    vdosim_log_clear();
    form->UsbInitTimer1Timer();
}

void WindowTest::TearDown() {
    DestroyWindow();
    if (!previousDir_.empty()) (void)chdir(previousDir_.c_str());
    std::error_code ec;
    std::filesystem::remove_all(startDir, ec);
    ServiceMode = 0;
}

}  // namespace vt::test
