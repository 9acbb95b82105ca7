// Main window lifecycle: construction in the design's order, the hot-plug timer,
// and the orderly close and destruction that write the last state.
#include "shell/vt_cmd.h"

#include <QCloseEvent>
#include <QTimer>

#include "results/ResultsTable.h"
#include "process/process.h"
#include "records/recorder.h"
#include "usblink/TVt40Port.h"

namespace vt {

TVtConfMainForm *VtConfMainForm = nullptr;

namespace {
constexpr int kUsbInitIntervalMs = 3000;
constexpr int kRtcIntervalMs = 1000;
constexpr int kMeterResultsIntervalMs = 1000;

QTimer *makeTimer(QObject *owner, int ms, bool running) {
    auto *t = new QTimer(owner);
    t->setInterval(ms);
    if (running) t->start();
    return t;
}
}  // namespace

TVtConfMainForm::TVtConfMainForm(QWidget *owner) : QMainWindow(owner) {
    VtConfMainForm = this;
    UsbInitTimer1 = makeTimer(this, kUsbInitIntervalMs, true);
    RtcTimer1 = makeTimer(this, kRtcIntervalMs, true);
    MeterResultsTimer1 = makeTimer(this, kMeterResultsIntervalMs, false);
    // A tick that arrives while this thread is inside an exchange (its message
    // pumping) would start a nested exchange on a lock it holds: skip it.
    // Nor does one that a handler restarted after the window was closed.
    connect(UsbInitTimer1, &QTimer::timeout, this, [this] {
        if (!closed_ && !TVt40Port::ExchangeActiveOnThisThread()) UsbInitTimer1Timer();
    });
    connect(RtcTimer1, &QTimer::timeout, this, [this] { RtcTimer1Timer(); });
    connect(MeterResultsTimer1, &QTimer::timeout, this, [this] {
        if (!closed_ && !TVt40Port::ExchangeActiveOnThisThread()) MeterResultsTimer1Timer();
    });

    BuildLayout();
    ConnectLiveView();
    PreviousTabIndex = -1;
    resetResultsTable();
    SetUpResultsGrid();
    ApplyStartTexts();
    ApplyStartVisibility();
    ShowTab(0, true);
    ShowTab(1, false);
    ShowTab(2, false);
    ShowTab(3, true);
    ShowTab(4, false);
    CreateWorker();
    Port = new TVt40Port(PortConnect, PortDisconnect, PortRxBegin, PortRxEnd, PortTxBegin, PortTxEnd);
    NoteEditorOrigin(EditorOrigin::StartValues);
    LoadSettingsFile();
    ApplyFonts();
    // The device is looked for as soon as the window is up and at every
    // arrival the driver library reports; the 3 s tick stays as the fallback.
    StartHotPlugNotification();
    QTimer::singleShot(0, this, [this] { ProbeNow(); });
    CreateLevelHistoryControls();
    CreateCalibrationRecordControls();
    StartDepartment();
}

TVtConfMainForm::~TVtConfMainForm() {
    FormDestroy();
    if (VtConfMainForm == this) VtConfMainForm = nullptr;
}

void TVtConfMainForm::closeEvent(QCloseEvent *event) {
    // A second close while the first one waits for a format is that same close.
    if (closing_) {
        event->ignore();
        return;
    }
    closing_ = true;
    FormClose();
    closing_ = false;
    event->accept();
}

void TVtConfMainForm::FormClose() {
    closed_ = true;
    UsbInitTimer1->stop();
    MeterResultsTimer1->stop();
    // Closed inside a transfer of this thread (the window runs during the
    // wait, a device may not answer for 30 s): end the link now, without the
    // bad-response message; the destruction then sends nothing and saves the
    // settings file. Otherwise a format under way is not cut off, also when
    // this thread waits for the lock the worker holds: the device would be
    // left mid-command. Once it is over, only this thread's exchange can
    // still be under way, and that one ends.
    if (Port && Port->ExchangeHeldByThisThread()) {
        Port->AbortTransfers();
    } else {
        WaitForFormatJob();
        if (Port && Port->ExchangeUnderWay()) Port->AbortTransfers();
    }
    closeInstanceMutex();
}

void TVtConfMainForm::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    UsbInitTimer1->stop();
    RtcTimer1->stop();
    MeterResultsTimer1->stop();
    RestoreAfterLive();
    StopDepartment();
    StopWorker();
    StopHotPlugNotification();
    delete Port;
    Port = nullptr;
    SaveSettingsFile();
}

void TVtConfMainForm::UsbInitTimer1Timer() {
    ArrivalPending = false;  // this probe looks
    if (Port) Port->PollDevice();
    ShowDeviceHolder();
}

}  // namespace vt
