// The status poll (once a second on the live tabs, once on entering
// "Informacje") and the measurement start and stop buttons.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>

#include "protocol/command_exchange.h"
#include "protocol/device_ops.h"
#include "results/ResultsTable.h"
#include "shell/vt_cmd.h"
#include "text/window_texts.h"
#include "status/DeviceStatus.h"
#include "status/status_rules.h"
#include "widgets/JvLED.h"

namespace vt {

namespace {

QString qs(const std::string &utf8) { return QString::fromStdString(utf8); }

// The grid draws every cell from the results table; a poll only makes room
// for the newest row and has it drawn again.
void showNewestRow(QTableWidget *grid) {
    if (!grid || ResultsTable.empty()) return;
    const int rows = int(ResultsTable.size());
    if (grid->rowCount() < rows) grid->setRowCount(rows);
    grid->viewport()->update();
}

}  // namespace

void TVtConfMainForm::MeterResultsTimer1Timer() {
    EnablePageControl(false);
    // Whatever happens below, the tab control is usable only while the device
    // last reported Finished, and not while a calibration run waits.
    struct SettleTabs {
        TVtConfMainForm &form;
        ~SettleTabs() { form.EnablePageControl(StatusBuffer.state() == Finished && !form.CalibrationRunning); }
    } settle{*this};

    if (!portLinkOpen(Port)) return;
    if (TabEntryRetry) {
        TabEntryRetry = false;
        PageControl1Change();
        if (!portLinkOpen(Port)) return;
    }
    // The worker holds the link for the format: a ReadStatus would only wait
    // for it, with the window's input held back.
    if (WorkerBusy()) return;
    if (readStatusRecord(*Port, StatusBuffer) != Ok) return;
    const DeviceStatus &s = StatusBuffer;
    const uint8_t state = s.state();
    lastDeviceState = state;
    const int tab = ActiveTab();

    const QString elapsed = qs(state == Finished && tab != TabCalibration ? std::string(kElapsedZero)
                                                                          : elapsedText(s.seconds()));
    for (const StatusStrip &strip : Strips) strip.Elapsed->setText(elapsed);

    ProgressBar1->setValue(batteryBar(s.battery(), s.seconds()));
    Label15->setText(qs(chargerText(s.charger())));
    Label26->setText(qs(cellTempText(s.charger(), s.cellTemp())));

    for (const StatusStrip &strip : Strips) strip.State->setStatus(state != Finished);
    Button1->setEnabled(false);
    const DeviceStateInfo &info = deviceStateInfo(state);
    Label24->setText(qs(info.label));
    Button5->setEnabled(info.startEnabled);
    Button4->setEnabled(info.stopEnabled);
    if (info.formatEnabled) Button1->setEnabled(true);
    if (info.liveTabs == LiveTabs::Show) {
        ShowTab(TabCalibration, true);
        ShowTab(TabResults, ServiceMode != 0);
    } else if (info.liveTabs == LiveTabs::Hide) {
        ShowTab(TabCalibration, false);
        ShowTab(TabResults, false);
    }

    if (state != Finished) {
        Button1->setEnabled(false);
        blankLiveLabels();
        if (isLiveTab(tab)) Button3->setEnabled(false);
        return;
    }

    if (isLiveTab(tab) && ServiceMode) {
        Button3->setEnabled(true);
        if (tab == TabResults) Button3->setFocus();
    }
    if (ResultsTable.empty()) resetResultsTable();  // the newest row always exists
    table_results_t &row = ResultsTable.back();
    row.Leq = levelText(s.leq1s(), LevelKind::MeanSquare, LevelOffset);
    row.Splmn = levelText(s.splmn1s(), LevelKind::Minimum, LevelOffset);
    row.Splmx = levelText(s.splmx1s(), LevelKind::Maximum, LevelOffset);
    row.Peak = levelText(s.peak1s(), LevelKind::Peak, LevelOffset);
    if (tab <= TabSettings) {  // also when no tab is active
        if (WorkerBusy()) {
            Button2->setEnabled(false);
            Button3->setEnabled(false);
        } else {
            Button2->setEnabled(true);
            UpdateProgramButton();
        }
    }
    row.Ovr.assign(1, s.ovr1s() ? '1' : '0');
    showNewestRow(StringGrid1);
    ShowMemoryInfo(false);
    RenderLiveLevels();
    LevelHistoryAddSecond();
}

void TVtConfMainForm::Button5Click() {
    if (!portLinkOpen(Port)) return;
    Button1->setEnabled(false);
    ShowTab(TabCalibration, false);
    ShowTab(TabResults, false);
    sendDeviceControl(*Port, StartMeasurement);
    PageControl1Change();
}

void TVtConfMainForm::Button4Click() {
    if (!portLinkOpen(Port)) return;
    Button1->setEnabled(false);
    sendDeviceControl(*Port, Stop);
    PageControl1Change();
}

}  // namespace vt
