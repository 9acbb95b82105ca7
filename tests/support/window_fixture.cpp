/*
 * Runs the main window in tests against the virtual dosimeter, driving it by hand rather than by
 * time. SetUp gives each test a fresh temporary start directory with its own records database,
 * default device settings and an empty dialog script. It then loads the simulator and builds the
 * window with both its timers stopped. Tests call Connect or StartLiveOnCalibration to advance the
 * window, and read what the device received through Transfers and CommandsSent. TearDown destroys
 * the window, returns to the previous working directory and deletes the temporary one.
 */
#include "tests/support/window_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <thread>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "platform/platform.h"
#include "tests/support/test_os.h"
#include "text/window_texts.h"
#include "usblink/UsbDriverApi.h"

namespace vt::test {

platform::ScriptedDialogs &Dialogs() {
    // A function-local static, so every test in the process shares one script object; SetUp clears
    // it so no test inherits another's script.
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
    // Only writes of exactly 8 requested bytes with at least 4 logged count; the code is those
    // bytes read little-endian, so 01 02 00 00 gives 0x0201.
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
        // After 10000 ms of elapsed time it gives up and leaves the failure to the caller.
        if (clock.elapsed() > 10000) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void WindowTest::SetUp() {
    startDir = MakeTempDir("vtconf-test");
    // A fatal failure here ends SetUp, so the test body is skipped while TearDown still runs.
    ASSERT_FALSE(startDir.empty());
    previousDir_ = platform::currentDirectory();
    std::error_code ec;
    std::filesystem::current_path(platform::pathOf(startDir), ec);
    ASSERT_FALSE(ec) << ec.message();
    StartDirectory = startDir;
    // The calibration records of this test alone, never the user's.
    SetEnv("VTCONF_RECORDS", startDir + "/records.sqlite");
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
    // Cleared first, so the log holds only the traffic of this connect tick.
    vdosim_log_clear();
    form->UsbInitTimer1Timer();
}

void WindowTest::StartLiveOnCalibration() {
    Connect();
    form->SetActiveTab(TabCalibration);
    form->PageControl1Change();
    ASSERT_TRUE(form->LiveModeOn);
    form->StatusPoll();
    form->CalibrationWaitHook = [this] { form->StatusPoll(); };
    // Cleared after the setup polls, so a test sees only its own transfers and dialogs.
    vdosim_log_clear();
    Dialogs().clear();
}

void WindowTest::TearDown() {
    DestroyWindow();
    std::error_code ec;
    if (!previousDir_.empty()) std::filesystem::current_path(platform::pathOf(previousDir_), ec);
    std::filesystem::remove_all(platform::pathOf(startDir), ec);
    // Resets the global so the next test's window does not start in service mode.
    ServiceMode = 0;
}

}  // namespace vt::test
