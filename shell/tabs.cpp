// The tab switchboard: the entry actions of each tab, the "Informacje" refresh
// with the firmware line, and the dispatch of the two command buttons.
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "exposure/level_history_window.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "protocol/command_exchange.h"
#include "protocol/device_ops.h"
#include "results/MemoryInfo.h"
#include "shell/vt_cmd.h"
#include "text/window_texts.h"
#include "status/DeviceStatus.h"
#include "status/device_text.h"
#include "status/status_rules.h"

namespace vt {

namespace {

// The confirmation asked before each live tab.
struct LiveTabQuestion {
    const char *title;
    const char *text;
};
const LiveTabQuestion &questionFor(int tab) {
    static constexpr LiveTabQuestion kCalibration{"Procedura kalibracji", "Czy chcesz uruchomić procedurę kalibracji?"};
    static constexpr LiveTabQuestion kResults{"Procedura pomiaru", "Czy chcesz uruchomić procedurę pomiaru?"};
    return tab == TabCalibration ? kCalibration : kResults;
}

}  // namespace

void TVtConfMainForm::PageControl1Change() {
    MeterResultsTimer1->stop();
    EnablePageControl(false);
    const int tab = ActiveTab();

    auto leaveLiveMode = [this] {
        if (WorkerBusy())
            TabEntryRetry = true;
        else
            RestoreAfterLive();
    };
    auto settingsCaptions = [this] {
        Button2->setText(kReadCaption);
        Button3->setText(kProgramCaption);
    };
    auto disableButtons = [this] {
        Button2->setEnabled(false);
        Button3->setEnabled(false);
    };

    switch (tab) {
    case NoTab:
    case TabSettings:
        leaveLiveMode();
        if (portLinkOpen(Port) && !WorkerBusy() && lastDeviceState <= Finished) {
            Button2->setEnabled(true);
            UpdateProgramButton();
        } else {
            disableButtons();
        }
        settingsCaptions();
        LiveModeOn = false;
        break;
    case TabClock:
        leaveLiveMode();
        // The device clock follows the record's clock fields; the result does not matter here.
        if (portLinkOpen(Port)) writeSettingsRecord(*Port, Settings);
        disableButtons();
        settingsCaptions();
        LiveModeOn = false;
        break;
    case TabCalibration:
    case TabResults: {
        const LiveTabQuestion &q = questionFor(tab);
        const auto answer = platform::dialogs().messageBox(this, q.title, q.text, platform::MsgIcon::Question,
                                                           platform::MsgButtons::YesNo);
        // The question's event loop may have lost the device meanwhile: the
        // disconnect handler has then set the window up, and this entry is over.
        if (ActiveTab() != tab || !portLinkOpen(Port)) break;
        if (answer == platform::MsgAnswer::No) {
            const int back = PreviousTabIndex < 0 ? TabSettings : PreviousTabIndex;
            SetActiveTab(back);
            // Back on the other live tab: its poll keeps running.
            if (isLiveTab(back) && back != tab) {
                EnablePageControl(true);
                MeterResultsTimer1->start();
            }
            break;
        }
        if (!LiveModeOn) {
            EnterLiveMode();
            LevelHistoryStart();  // every live start begins a new level history
        } else if (tab == TabCalibration) {
            // Coming straight from "Pomiar": live mode goes on, but the buttons
            // must not keep that tab's captions while doing this tab's jobs.
            Button2->setText(LiveWindow <= 0 ? "Start" : "Resetuj");
            Button3->setText("Zapisz wyn.");
        }
        MeterResultsTimer1->start();
        if (tab == TabResults) {
            Button2->setText("Eksportuj");
            Button2->setEnabled(true);
            Button3->setText("Zapisz wyn.");
            Button3->setEnabled(true);
        }
        break;
    }
    case TabInfo:
        LiveModeOn = false;
        disableButtons();
        settingsCaptions();
        if (WorkerBusy())
            TabEntryRetry = true;
        else
            InfoRefresh();
        break;
    default: break;
    }

    if (!isLiveTab(ActiveTab())) EnablePageControl(true);
    PreviousTabIndex = ActiveTab();
}

void TVtConfMainForm::InfoRefresh() {
    const QString unknown = QString::fromUtf8(kUnknownText);
    Label31->setText(unknown);
    Button1->setEnabled(false);
    for (QLabel *l : {Label33, Label32, Label47, Label42}) l->setVisible(false);
    Label35->setText(unknown);

    platform::processPendingMessages();
    RestoreAfterLive();
    platform::processPendingMessages();
    if (!portLinkOpen(Port)) return;

    // Each step is tried whatever the one before it gave, so a failed write
    // (which takes the link down) still leaves the memory and firmware asked.
    writeSettingsRecord(*Port, Settings);

    if (readMemoryInfoRecord(*Port, StoredMemoryInfo) == Ok) ShowMemoryInfo(true, false);

    platform::processPendingMessages();
    if (std::string firmware; readFirmwareText(*Port, firmware) == Ok) {
        Label35->setText(QString::fromStdString(cp1250ToUtf8(Port->DeviceDescription) + " " + cp1250ToUtf8(firmware)));
        NoteFirmware(firmware);
        LevelHistory()->NoteFirmware(Port->SerialText, cp1250ToUtf8(firmware));
    }

    platform::processPendingMessages();
    StatusPoll();
    platform::processPendingMessages();
}

void TVtConfMainForm::Button2Click() {
    if (!portLinkOpen(Port)) return;
    switch (ActiveTab()) {
    case TabResults: ExportResults(); break;
    case TabCalibration:
        if (LiveWindow <= 0) {
            RunCalibration();
        } else {
            ShowLiveWindow();
            SendLiveMode();
        }
        break;
    default: ReadSettingsFromDevice(); break;
    }
}

void TVtConfMainForm::Button3Click() {
    if (isLiveTab(ActiveTab()))
        AppendResultsRow();
    else
        ProgramSettings();
}

void TVtConfMainForm::Button3KeyPress(int key) {
    if (key == kCharBackspace) DeleteResultsRow();
}

}  // namespace vt
