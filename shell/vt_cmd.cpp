// Main window lifecycle: construction in the design's order, the hot-plug timer,
// and the orderly close and destruction that write the last state.
#include "shell/vt_cmd.h"

#include <QCloseEvent>
#include <QTableWidget>
#include <QTimer>

#include "results/ResultsTable.h"
#include "shell/process.h"
#include "usblink/TVt40Port.h"

namespace vt {

TVtConfMainForm *VtConfMainForm = nullptr;

namespace {
constexpr int kUsbInitIntervalMs = 3000;
constexpr int kRtcIntervalMs = 1000;
constexpr int kMeterResultsIntervalMs = 1000;
const char *const kGridHeadings[] = {"Lp.", "Leq", "Splmn", "Splmx", "Peak", "Ovr"};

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
    connect(UsbInitTimer1, &QTimer::timeout, this, [this] {
        if (!TVt40Port::ExchangeActiveOnThisThread()) UsbInitTimer1Timer();
    });
    connect(RtcTimer1, &QTimer::timeout, this, [this] { RtcTimer1Timer(); });
    connect(MeterResultsTimer1, &QTimer::timeout, this, [this] {
        if (!TVt40Port::ExchangeActiveOnThisThread()) MeterResultsTimer1Timer();
    });

    BuildLayout();
    ConnectLiveView();
    PreviousTabIndex = -1;
    ResetResultsTable();
    if (StringGrid1)
        for (int c = 0; c < 6; ++c) StringGrid1->setHorizontalHeaderItem(c, new QTableWidgetItem(kGridHeadings[c]));
    ApplyStartTexts();
    ApplyStartVisibility();
    ShowTab(0, true);
    ShowTab(1, false);
    ShowTab(2, false);
    ShowTab(3, true);
    ShowTab(4, false);
    Port = new TVt40Port(PortConnect, PortDisconnect, PortRxBegin, PortRxEnd, PortTxBegin, PortTxEnd);
    LoadSettingsFile();
    ApplyFonts();
}

TVtConfMainForm::~TVtConfMainForm() {
    FormDestroy();
    if (VtConfMainForm == this) VtConfMainForm = nullptr;
}

void TVtConfMainForm::closeEvent(QCloseEvent *event) {
    FormClose();
    event->accept();
}

void TVtConfMainForm::FormClose() {
    UsbInitTimer1->stop();
    MeterResultsTimer1->stop();
    CloseInstanceMutex();
}

void TVtConfMainForm::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    UsbInitTimer1->stop();
    RtcTimer1->stop();
    MeterResultsTimer1->stop();
    RestoreAfterLive();
    StopWorker();
    delete Port;
    Port = nullptr;
    SaveSettingsFile();
}

void TVtConfMainForm::UsbInitTimer1Timer() {
    if (Port) Port->PollDevice();
}

}  // namespace vt
