// A main window on the virtual dosimeter, in a fresh start directory, with
// scripted dialogs. Timer handlers are called directly; nothing waits on time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drivers/vdosim/vdosim_control.h"
#include "platform/dialogs.h"
#include "shell/vt_cmd.h"

namespace vt::test {

platform::ScriptedDialogs &Dialogs();

// Resets the virtual dosimeter (plugged, idle, step mode, empty log) and makes
// the binding load it.
void UseVirtualDosimeter();

// The transfers the virtual dosimeter saw since its log was last cleared.
std::vector<vdosim_transfer> Transfers();
// Command codes of the requests written since the log was last cleared.
std::vector<uint32_t> CommandsSent();

// Lets the window run its events until `done` holds; false after a generous
// bound (a hang shows as a failure, not as a stuck run).
bool PumpUntil(const std::function<bool()> &done);

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Service mode for this test's window (set before the window is built).
    virtual bool serviceMode() const { return false; }
    // Builds the window (SetUp does it; call again after DestroyWindow).
    void CreateWindow();
    // Closes and destroys the window as the user would (FormClose, FormDestroy).
    void DestroyWindow();
    // One hot-plug tick: finds and opens the device, running the connect handler.
    void Connect();
    // Connected, live on "Kalibracja" with a level shown, every wait of a
    // check or calibration run a poll; the device's log and the boxes cleared.
    // Call through ASSERT_NO_FATAL_FAILURE.
    void StartLiveOnCalibration();

    std::string startDir;
    std::unique_ptr<TVtConfMainForm> form;

private:
    std::string previousDir_;
};

}  // namespace vt::test
