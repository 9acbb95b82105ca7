// The window's side of the device link: the connect and disconnect handlers
// and the Rx/Tx lamps, given to the port as six plain callbacks.
//
// Threads: the port runs its callbacks on the thread of the transfer. On the
// formatting worker they only post queued calls to the window and return; the
// worker never waits for the user-interface thread, so neither a message box
// nor the window's destruction (which waits for the worker) can deadlock. A
// disconnect posted that way is kept in PendingDisconnect until it has run;
// the next connect runs it first, so a late queued call can never undo a
// newer connection.
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <cstring>

#include "platform/dialogs.h"
#include "platform/platform.h"
#include "protocol/command_exchange.h"
#include "results/ResultsTable.h"
#include "shell/vt_cmd.h"
#include "usblink/TVt40Port.h"
#include "usblink/permission_notice.h"
#include "status/device_text.h"
#include "status/status_rules.h"
#include "widgets/JvLED.h"
#include "widgets/JvWaitingGradient.h"

namespace vt {

namespace {

constexpr const char *kBadResponseTitle = "Niepoprawna odpowiedź";
constexpr const char *kBadResponseText =
    "Wykryto niepoprawną odpowiedź dozymetru na komendę protokołu komunikacji. Proszę odłączyć kabel USB od "
    "dozymetru odczekać chwilę po czym podłączyć ponownie kabel do portu USB urządzenia.";

bool onWindowThread(const TVtConfMainForm *form) { return QThread::currentThread() == form->thread(); }

// One lamp group on the five tabs, in tab order. `pump` paints each change at
// once; queued calls must not pump, or a later queued change could overtake
// the rest of this one.
void setLamps(TVtConfMainForm &form, bool rx, bool on, bool pump) {
    try {
        if (form.isMinimized()) return;
        for (std::size_t i = 0; i < form.Strips.size(); ++i) {
            TJvLED *led = rx ? form.Strips[i].Rx : form.Strips[i].Tx;
            if (led) led->setStatus(on);
            if (pump && i + 1 < form.Strips.size()) platform::processPendingMessages();
        }
    } catch (...) {
        // A lamp is not worth ending a transfer for.
    }
}

void activity(bool rx, bool on) {
    TVtConfMainForm *form = VtConfMainForm;
    if (!form) return;
    if (onWindowThread(form)) {
        form->SetActivity(rx, on);
        return;
    }
    QMetaObject::invokeMethod(
        form, [form, rx, on] { setLamps(*form, rx, on, false); }, Qt::QueuedConnection);
}

QString qs(const std::string &utf8) { return QString::fromStdString(utf8); }

}  // namespace

void TVtConfMainForm::PortConnect() {
    if (VtConfMainForm) VtConfMainForm->ConnectHandler();
}

void TVtConfMainForm::PortDisconnect(uint8_t showMessage) {
    TVtConfMainForm *form = VtConfMainForm;
    if (!form) return;
    if (onWindowThread(form)) {
        form->RunPendingDisconnect();
        form->DisconnectHandler(showMessage);
        return;
    }
    // Several reports before the window gets to them make one reset; the
    // message is shown if any of them asked for it.
    int pending = form->PendingDisconnect.load();
    while (pending < showMessage && !form->PendingDisconnect.compare_exchange_weak(pending, showMessage)) {
    }
    QMetaObject::invokeMethod(
        form, [form] { form->RunPendingDisconnect(); }, Qt::QueuedConnection);
}

void TVtConfMainForm::PortRxBegin() { activity(true, true); }
void TVtConfMainForm::PortRxEnd() { activity(true, false); }
void TVtConfMainForm::PortTxBegin() { activity(false, true); }
void TVtConfMainForm::PortTxEnd() { activity(false, false); }

void TVtConfMainForm::SetActivity(bool rx, bool on) { setLamps(*this, rx, on, true); }

void TVtConfMainForm::ShowLinkLine(const std::string &text) {
    Label78->setText(qs(text));
    Label78->setToolTip(qs(text));  // the whole text, should two lines not hold it
}

void TVtConfMainForm::ShowDeviceHolder() {
    const bool held = Port && !portLinkOpen(Port) && Port->DeviceInfo && Port->DeviceRefused();
    if (held) {
        const KLST_DEVINFO &info = *Port->DeviceInfo;
        ShowLinkLine(
            deviceHeldTextPl(std::string_view(info.SerialNumber, strnlen(info.SerialNumber, sizeof info.SerialNumber)),
                             Port->DeviceHolder()));
        HolderShown = true;
    } else if (HolderShown) {
        HolderShown = false;
        if (!portLinkOpen(Port)) ShowLinkLine({});
    }
}

void TVtConfMainForm::RunPendingDisconnect() {
    const int showMessage = PendingDisconnect.exchange(-1);
    if (showMessage >= 0) DisconnectHandler(uint8_t(showMessage));
}

void TVtConfMainForm::ConnectHandler() {
    RunPendingDisconnect();
    for (int tab = 0; tab < 4; ++tab) ShowTab(tab, true);
    if (ServiceMode) ShowTab(4, true);
    Button2->setEnabled(false);
    Button3->setEnabled(false);
    UsbInitTimer1->stop();
    MeterResultsTimer1->stop();

    if (portLinkOpen(Port)) {
        setWindowTitle(qs(connectedCaption(Port->DeviceDescription, Port->SerialText)));
        Label80->setText(qs(shownSerial(Port->SerialText)));
        platform::processPendingMessages();
        // A failed exchange has already run the disconnect handler (with its
        // message); the rest of the synchronisation is skipped then.
        if (readSettingsRecord(*Port, Settings) == Ok) {
            LevelOffset = Settings.levelOffset();
            FillClockFields(Settings);
            Button2->setEnabled(true);
            Button3->setEnabled(true);
            // As the design wants, every connect programs the editor's
            // settings; the window says so, and from where they came.
            const EditorOrigin from = EditorOriginNow();
            const bool programmed = ProgramSettings();
            if (portLinkOpen(Port)) {
                // A days text that is no number programs nothing, and its box said so.
                ShowLinkLine(programmed ? programmedOnConnectTextPl(from, Settings) : std::string());
                HolderShown = false;
                SettingsScratch = Settings;
                Button2Click();
                UpdateProgramButton();
            }
        }
        SetActiveTab(0);
        PreviousTabIndex = 0;
        PageControl1Change();
        // Every connect is recorded, with the firmware read after the exchanges
        // above (a store that cannot be used says so once).
        if (portLinkOpen(Port)) RecordConnect();
    }
    UsbInitTimer1->start();
}

void TVtConfMainForm::DisconnectHandler(uint8_t showMessage) {
    ShowTab(0, true);
    ShowTab(1, false);
    ShowTab(2, false);
    ShowTab(3, true);
    ShowTab(4, false);
    MeterResultsTimer1->stop();
    setWindowTitle(qs(kSearchingCaption));

    const QString unknown = qs(kUnknownText);
    Label15->setText(unknown);
    Label26->setText(unknown);
    Label31->setText(unknown);
    for (QLabel *l : {Label32, Label33, Label47, Label42}) l->setVisible(false);
    Button1->setEnabled(false);
    JvWaitingGradient1->setVisible(false);
    JvWaitingGradient1->setActive(false);
    JvWaitingGradient1->setEnabled(false);
    Label24->setText(unknown);
    Button4->setEnabled(false);
    Button5->setEnabled(false);
    Label35->setText(unknown);
    Label80->setText(qs(kNoSerialText));
    ShowLinkLine({});
    HolderShown = false;

    Button2->setEnabled(false);
    Button3->setEnabled(false);

    blankLiveLabels();
    ProgressBar1->setValue(0);

    for (const StatusStrip &s : Strips)
        for (TJvLED *led : {s.Rx, s.Tx, s.State})
            if (led) led->setStatus(false);

    CalibrationRunning = false;
    LiveModeOn = false;
    LevelHistoryFreeze();
    SetActiveTab(0);
    PreviousTabIndex = 0;

    // A device the user may not open (no udev rule yet): said once per plug-in.
    if (!showMessage)
        if (std::string notice = takePermissionNotice(); !notice.empty()) {
            // As below: no probe may run inside the box (it would rebuild the
            // device list under the open that is reporting here).
            UsbInitTimer1->stop();
            platform::dialogs().messageBox(this, kPermissionNoticeTitle, notice, platform::MsgIcon::Warning,
                                           platform::MsgButtons::Ok);
            UsbInitTimer1->start();
            ProbeIfArrived();
        }

    if (showMessage) {
        // No probe, and so no second message, while this one is up.
        UsbInitTimer1->stop();
        platform::dialogs().messageBox(this, kBadResponseTitle, kBadResponseText, platform::MsgIcon::None,
                                       platform::MsgButtons::Ok);
        UsbInitTimer1->start();
        ProbeIfArrived();
    }
}

}  // namespace vt
