// The window's calibration records: every connect, calibration and check is
// recorded; the check itself (measure only) and the history window. A store
// that cannot be used never stops the device work: the user is told once.
// With a department store the records go there from a worker thread, and the
// history window asks it for every workstation's history: the window never
// waits for the network.
#include <QCoreApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>

#include "calibration/calibration_check.h"
#include "calibration/calibration_history_window.h"
#include "calibration/calibration_records.h"
#include "calibration/calibration_rules.h"
#include "platform/dialogs.h"
#include "protocol/command_exchange.h"
#include "protocol/device_ops.h"
#include "records/check_rules.h"
#include "records/department.h"
#include "records/recorder.h"
#include "shell/vt_cmd.h"
#include "status/device_text.h"
#include "text/cp1250.h"
#include "text/patterns.h"
#include "text/window_texts.h"
#include "usblink/TVt40Port.h"

namespace vt {

namespace {

QString qs(const std::string &utf8) { return QString::fromStdString(utf8); }

constexpr const char *kProgram = "vtconf";
constexpr const char *kCheckGroupCaption = " Sprawdzenie kalibracji ";
constexpr const char *kCheckLrefCaption = "Lref";
constexpr const char *kLrefHint = "Poziom kalibratora do %1 (%2 - %3 dB)";
constexpr const char *kLrefSuffix = " dB";
constexpr double kLrefStartDb = 94.0;
constexpr const char *kCheckButton = "Sprawdź";
constexpr const char *kCheckHint = "Sprawdzenie kalibracji: pomiar poziomu kalibratora bez zmiany wzmocnienia";
constexpr const char *kHistoryButton = "Historia";
constexpr const char *kHistoryHint = "Historia kalibracji (Ctrl+K)";
constexpr const char *kHistoryShortcut = "Ctrl+K";
// Between the instructions and "Stan akumulatora" (GroupBox5), shown with window 1.
constexpr int kGroupX = 8, kGroupY = 318, kGroupW = 289, kGroupH = 64;
constexpr int kRowY = 16, kRowH = 20, kLineY = 41, kLineH = 16;

// The hint of an Lref field, with the range its rule takes: "… (90 - 125 dB)".
std::string lrefHint(const char *purpose, double lowestDb, double highestDb) {
    const auto number = [](double v) {
        char text[16];
        std::snprintf(text, sizeof text, "%g", v);
        return std::string(text);
    };
    return fillPattern(kLrefHint, {purpose, number(lowestDb), number(highestDb)});
}

}  // namespace

records::Recorder &TVtConfMainForm::Records() {
    if (!Recorder)
        Recorder = std::make_unique<records::Recorder>(kProgram, VTCONF_VERSION, RecordsOption,
                                                       records::Recorder::Network::Background);
    return *Recorder;
}

void TVtConfMainForm::StartDepartment() {
    const std::string &name = Records().name();
    if (!Records().department() || !records::departmentNameProblem(name).empty()) return;
    records::DepartmentOptions o;
    o.applicationName = kProgram;
    Department = std::make_unique<records::DepartmentWorker>(name, Records().path(), nullptr, o);
    Department->requestSync();
}

void TVtConfMainForm::StopDepartment() { Department.reset(); }

std::string TVtConfMainForm::RecordSerial() const { return Port ? shownSerial(Port->SerialText) : std::string(); }

void TVtConfMainForm::CreateCalibrationRecordControls() {
    GroupBox10 = new QGroupBox(qs(kCheckGroupCaption), GroupBox5);
    GroupBox10->setObjectName(QStringLiteral("GroupBox10"));
    GroupBox10->setGeometry(kGroupX, kGroupY, kGroupW, kGroupH);
    Label81 = new QLabel(qs(kCheckLrefCaption), GroupBox10);
    Label81->setObjectName(QStringLiteral("Label81"));
    Label81->setGeometry(6, kRowY, 28, kRowH);
    JvSpinEdit2 = new QDoubleSpinBox(GroupBox10);
    JvSpinEdit2->setObjectName(QStringLiteral("JvSpinEdit2"));
    JvSpinEdit2->setGeometry(34, kRowY, 78, kRowH);
    JvSpinEdit2->setDecimals(2);
    JvSpinEdit2->setRange(records::kCheckLrefMinimumDb, records::kCheckLrefMaximumDb);
    JvSpinEdit2->setSingleStep(0.01);
    JvSpinEdit2->setValue(kLrefStartDb);
    JvSpinEdit2->setSuffix(qs(kLrefSuffix));
    JvSpinEdit2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const std::string checkHint = lrefHint("sprawdzenia", records::kCheckLrefMinimumDb, records::kCheckLrefMaximumDb);
    JvSpinEdit2->setToolTip(qs(checkHint));
    Label81->setBuddy(JvSpinEdit2);
    Label81->setToolTip(qs(checkHint));
    Button6 = new QPushButton(qs(kCheckButton), GroupBox10);
    Button6->setObjectName(QStringLiteral("Button6"));
    Button6->setGeometry(116, kRowY, 74, kRowH);
    Button6->setToolTip(qs(kCheckHint));
    Button6->setEnabled(false);
    Button7 = new QPushButton(qs(kHistoryButton), GroupBox10);
    Button7->setObjectName(QStringLiteral("Button7"));
    Button7->setGeometry(194, kRowY, kGroupW - 194 - 6, kRowH);
    Button7->setToolTip(qs(kHistoryHint));
    Label82 = new QLabel(GroupBox10);
    Label82->setObjectName(QStringLiteral("Label82"));
    Label82->setGeometry(6, kLineY, kGroupW - 12, kLineH);
    Label82->setTextFormat(Qt::PlainText);
    // Which Lref is which: the calibration's is row 2 of the live display.
    JvSpinEdit1->setToolTip(qs(lrefHint("kalibracji", kLrefMinimumDb, kLrefMaximumDb)));
    connect(Button6, &QPushButton::clicked, this, [this] { RunCheck(); });
    connect(Button7, &QPushButton::clicked, this, [this] { CalibrationHistoryOpen(); });
    auto *key = new QShortcut(QKeySequence(QString::fromLatin1(kHistoryShortcut)), TabSheet3);
    key->setObjectName(QStringLiteral("Button7Shortcut"));
    connect(key, &QShortcut::activated, this, [this] { CalibrationHistoryOpen(); });
}

void TVtConfMainForm::RecordsWarning() {
    const std::string warning = Records().takeWarning();
    if (warning.empty()) return;
    // The status poll goes on under the box: no second goes missing.
    platform::dialogs().messageBox(this, kRecordsWarningTitle, recordsProblemTextPl(warning),
                                   platform::MsgIcon::Warning, platform::MsgButtons::Ok);
}

void TVtConfMainForm::RecordConnect() {
    DeviceFirmware.clear();
    if (!Port) return;
    // After the connect's own exchanges: the firmware, so that the sighting,
    // the records and the level history name the instrument from the start.
    // A failed read has taken the link down and said so; nothing is recorded.
    if (!EnsureFirmware()) return;
    if (Records().sighting(RecordSerial(), cp1250ToUtf8(Port->DeviceDescription), DeviceFirmware) && Department)
        Department->requestSync();
    ShowLastCheck();
    RecordsWarning();
}

void TVtConfMainForm::NoteFirmware(const std::string &firmware) {
    const std::string text = cp1250ToUtf8(firmware);
    if (text == DeviceFirmware || !Port) return;
    DeviceFirmware = text;
    // What the connect could not tell yet.
    if (Records().sighting(RecordSerial(), cp1250ToUtf8(Port->DeviceDescription), DeviceFirmware) && Department)
        Department->requestSync();
    RecordsWarning();
}

bool TVtConfMainForm::EnsureFirmware() {
    if (!DeviceFirmware.empty()) return true;
    std::string firmware;
    if (readFirmwareText(*Port, firmware) != Ok) return false;
    DeviceFirmware = cp1250ToUtf8(firmware);
    return true;
}

bool TVtConfMainForm::RecordEvent(records::CalibrationEvent &e) {
    const bool kept = Records().append(e);
    if (kept && Department) Department->requestSync();
    RecordsWarning();
    if (CalibrationHistoryForm && CalibrationHistoryForm->isVisible()) CalibrationHistoryOpen();
    return kept;
}

void TVtConfMainForm::ShowLastCheck() {
    std::optional<records::CalibrationEvent> last;
    records::RecordStore *store = Records().store();
    const bool available = store && store->lastCheckBefore(RecordSerial(), records::timestampNow().utcMs + 1, last);
    Label82->setText(qs(lastCheckTextPl(last, available)));
}

void TVtConfMainForm::ShowCheckProgress() {
    if (ActiveCheck) Label82->setText(qs(checkProgressTextPl(*ActiveCheck, StatusBuffer)));
}

void TVtConfMainForm::RunCheck() {
    if (!portLinkOpen(Port) || CalibrationRunning || !EnsureFirmware()) return;
    const double lref = JvSpinEdit2->value();
    CalibrationRunning = true;
    for (QWidget *w :
         {static_cast<QWidget *>(Button2), static_cast<QWidget *>(Button3), static_cast<QWidget *>(Button6),
          static_cast<QWidget *>(JvSpinEdit1), static_cast<QWidget *>(JvSpinEdit2), static_cast<QWidget *>(ComboBox15)})
        w->setEnabled(false);
    Label1->setText(kLevelPlaceholder);
    EnablePageControl(false);

    // Nothing is written: live mode restarts its seconds with the device's
    // present settings, which may still carry gain 1 after a rejected run.
    ActiveCheck = std::make_shared<const CheckSetup>(CheckSetup{lref, Settings.get(SettingsField::CalibrationGain),
                                                                SettingsScratch.get(SettingsField::CalibrationGain),
                                                                LevelOffset});
    MeterResultsTimer1->stop();
    sendDeviceControl(*Port, StartLiveMode);
    StatusBuffer.clear();
    ShowCheckProgress();
    MeterResultsTimer1->start();
    const bool ready = WaitForCalibrationLevel(kCalibrationGiveUpSeconds);
    const CheckSetup setup = *ActiveCheck;
    ActiveCheck.reset();

    // The poll is not stopped again: it goes on under the result's box, as it
    // does under every box of ours, so that the level history keeps every second.
    const bool pollStopped = !MeterResultsTimer1->isActive();
    const bool linkOpen = portLinkOpen(Port);
    const bool gaveUp = !ready && linkOpen && !pollStopped && lastDeviceState == Finished &&
                        StatusBuffer.seconds() >= kCalibrationGiveUpSeconds;
    std::string result;
    platform::MsgIcon icon = platform::MsgIcon::Warning;
    if (ready) {
        const CalibrationCheck check = checkResultOf(setup, StatusBuffer, CheckEnd::Measured);
        records::CalibrationEvent e = checkEvent(RecordSerial(), DeviceFirmware, check);
        // Judged against the device's records before this one is appended.
        const std::optional<CheckDrift> drift = driftFromRecords(Records().store(), e);
        const bool kept = RecordEvent(e);
        result = checkResultTextPl(e, drift) + "\n\n" + recordWhereTextPl(kept, Records().path());
        if (e.accepted) icon = platform::MsgIcon::Information;
    } else if (gaveUp) {
        result = kCheckNoLevelText;
    }

    // The check is over before its result is shown.
    for (QWidget *w :
         {static_cast<QWidget *>(JvSpinEdit1), static_cast<QWidget *>(JvSpinEdit2), static_cast<QWidget *>(ComboBox15)})
        w->setEnabled(true);
    const bool stillOpen = portLinkOpen(Port);
    Button2->setEnabled(stillOpen);
    Button6->setEnabled(stillOpen);
    if (!stillOpen) EnablePageControl(true);
    ShowLastCheck();
    // The calibrator is still on the microphone while the result is read: the
    // seconds under the box are the calibrator's, not exposure.
    if (!result.empty()) platform::dialogs().messageBox(this, kCheckTitle, result, icon, platform::MsgButtons::Ok);
    CalibrationRunning = false;
}

void TVtConfMainForm::CalibrationHistoryOpen() {
    if (!CalibrationHistoryForm) CalibrationHistoryForm = new TCalibrationHistoryForm(this);
    records::RecordStore *store = Records().store();
    std::string problem = Records().takeWarning();
    if (problem.empty() && !store) problem = "plik " + Records().path();
    const std::string serial = portLinkOpen(Port) ? RecordSerial() : std::string();
    CalibrationHistoryForm->Load(store, serial, problem);
    if (Department) {
        // This computer's history at once, the department's when it answers.
        const std::string shown = records::departmentShownName(Records().name());
        CalibrationHistoryForm->AwaitDepartment(shown);
        records::EventQuery q;
        if (!serial.empty()) q.serial = serial;
        const int request = ++HistoryRequest;
        Department->requestHistory(q, [this, request, shown](records::DepartmentWorker::History h) {
            QMetaObject::invokeMethod(
                this,
                [this, request, shown, h = std::move(h)] {
                    if (request == HistoryRequest && CalibrationHistoryForm)
                        CalibrationHistoryForm->LoadDepartment(h, shown);
                },
                Qt::QueuedConnection);
        });
    }
    CalibrationHistoryForm->show();
    CalibrationHistoryForm->raise();
    CalibrationHistoryForm->activateWindow();
}

}  // namespace vt
