// The calibration run of window 1: measure the calibrator at gain 1, then give
// the device the gain that makes its level equal the reference level.
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cmath>

#include "calibration/calibration_records.h"
#include "calibration/calibration_rules.h"
#include "calibration/live_ops.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "protocol/command_exchange.h"
#include "records/recorder.h"
#include "process/process.h"
#include "shell/vt_cmd.h"
#include "text/window_texts.h"
#include "status/DeviceStatus.h"

namespace vt {

namespace {
constexpr unsigned kWaitSliceMs = 10;
}

bool TVtConfMainForm::WaitForCalibrationLevel(uint32_t giveUpSeconds) {
    // The status poll (its timer ticks run in here) fills the buffer. The wait
    // ends early, with nothing written, when the link is lost, the device
    // leaves Finished, or the poll is stopped (the window closes).
    auto interrupted = [this] {
        return !CalibrationRunning || !portLinkOpen(Port) || lastDeviceState != Finished ||
               !MeterResultsTimer1->isActive();
    };
    auto gaveUp = [&] { return giveUpSeconds && StatusBuffer.seconds() >= giveUpSeconds; };
    // All events, user input included: the window stays usable (it can be
    // moved and closed), and what could disturb the run is disabled above.
    bool ready = false;
    while (!(ready = calibrationLevelReady(StatusBuffer)) && !interrupted() && !gaveUp()) {
        QCoreApplication::processEvents();
        if (CalibrationWaitHook) CalibrationWaitHook();
        platform::sleepMs(kWaitSliceMs);
    }
    return ready && !interrupted();
}

void TVtConfMainForm::RunCalibration() {
    if (!portLinkOpen(Port)) return;
    // The record names the firmware; read once per connection, before the run.
    if (!EnsureFirmware()) return;
    CalibrationRunning = true;
    Button2->setEnabled(false);
    JvSpinEdit1->setEnabled(false);
    // What the live display shows while the run waits, from the first moment on.
    Label1->setText(kLevelPlaceholder);
    Button3->setEnabled(false);
    // The run owns the device until it ends: no other window, no other tab.
    ComboBox15->setEnabled(false);
    EnablePageControl(false);

    SettingsScratch = calibrationStartSettings(Settings, CurrentClock());
    MeterResultsTimer1->stop();
    startLiveModeWith(*Port, SettingsScratch);
    StatusBuffer.clear();
    MeterResultsTimer1->start();

    const bool ready = WaitForCalibrationLevel(0);

    // Nothing but this run stops the poll while it waits: a stopped poll means
    // a closed window or a lost device.
    const bool pollStopped = !MeterResultsTimer1->isActive();
    if (ready) {
        const double measured = 10.0 * std::log10(double(StatusBuffer.leq1s()));
        MeterResultsTimer1->stop();
        const double target = JvSpinEdit1->value() - double(LevelOffset);
        ApplyCalibration(measured, target);
    }

    const bool linkOpen = portLinkOpen(Port);
    // A running poll is left in its phase: restarting it would put up to a
    // second more between two reads, and the device's second between them
    // would be lost.
    if (!linkOpen || pollStopped)
        MeterResultsTimer1->stop();
    else if (!MeterResultsTimer1->isActive())
        MeterResultsTimer1->start();
    JvSpinEdit1->setEnabled(true);
    ComboBox15->setEnabled(true);
    // "Start" only where row 1 can show a level: not once the device has
    // left Finished (row 1 shows "___.__" then, and a run would end at once).
    Button2->setEnabled(linkOpen && lastDeviceState == Finished);
    // Without a device the tab row must be usable; with one, the poll settles it.
    if (!linkOpen) EnablePageControl(true);
    CalibrationRunning = false;
}

void TVtConfMainForm::ApplyCalibration(double measured, double target) {
    if (!Port) return;
    const ClockValue clock = CurrentClock();
    const uint32_t gainBefore = Settings.get(SettingsField::CalibrationGain);
    const CalibrationOutcome outcome = applyCalibrationToDevice(*Port, Settings, measured, target, clock);
    const double offset = double(LevelOffset);
    records::CalibrationEvent e = calibrationRunEvent(RecordSerial(), DeviceFirmware, target + offset,
                                                      measured + offset, LevelOffset, gainBefore, outcome,
                                                      Settings.get(SettingsField::CalibrationGain));
    // The run stopped the poll for its exchanges; they are over, and no box of
    // the result may leave a hole in the level history.
    if (outcome != CalibrationOutcome::NotSent && portLinkOpen(Port)) MeterResultsTimer1->start();
    switch (outcome) {
    case CalibrationOutcome::Rejected:
        RecordEvent(e);
        // The fixed text alone would hide a microphone that reads far off.
        platform::dialogs().messageBox(nullptr, kCalibrationErrorTitle,
                                       std::string(kCalibrationErrorText) + "\n" + rejectionLinePl(e),
                                       platform::MsgIcon::None, platform::MsgButtons::Ok);
        break;
    case CalibrationOutcome::Written: {
        SettingsScratch = liveModeSettings(Settings, 0, 0, clock);
        // Live mode started afresh: the values of the gain-1 run are not shown again.
        StatusBuffer.clear();
        const bool kept = RecordEvent(e);
        platform::dialogs().messageBox(this, kCalibrationDoneTitle,
                                       calibrationResultTextPl(e) + "\n\n" + recordWhereTextPl(kept, Records().path()),
                                       platform::MsgIcon::Information, platform::MsgButtons::Ok);
        break;
    }
    case CalibrationOutcome::NotSent: break;
    }
}

}  // namespace vt
