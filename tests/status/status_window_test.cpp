// The status poll and the measurement start and stop on the real window.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include "protocol/commands.h"
#include "protocol/command_exchange.h"
#include "results/ResultsTable.h"
#include "status/DeviceStatus.h"
#include "status/status_rules.h"
#include "tests/support/window_fixture.h"
#include "usblink/TVt40Port.h"
#include "widgets/JvLED.h"

namespace vt::test {
namespace {

std::string text(const QLabel *l) { return l->text().toStdString(); }

// The bytes of the writes since the log was cleared, in one run.
std::vector<uint8_t> bytesWritten() {
    std::vector<uint8_t> out;
    for (const auto &t : Transfers())
        if (t.kind == VDOSIM_WRITE) out.insert(out.end(), t.data, t.data + t.data_len);
    return out;
}

class StatusWindowTest : public WindowTest {
protected:
    void Enter(int tab) {
        form->SetActiveTab(tab);
        form->PageControl1Change();
    }
};

TEST_F(StatusWindowTest, UnknownStateLeavesEverythingLocked) {
    Connect();
    Enter(3);
    ASSERT_TRUE(form->Button5->isEnabled());
    const auto rowBefore = ResultsTable.back().Leq;
    vdosim_set_state(9);
    form->StatusPoll();
    EXPECT_EQ(text(form->Label24), "Trwa pobieranie informacji ...");
    EXPECT_FALSE(form->Button5->isEnabled());
    EXPECT_FALSE(form->Button4->isEnabled());
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_FALSE(form->PageControlEnabled());
    EXPECT_EQ(text(form->Label1), "___.__");
    EXPECT_EQ(text(form->Label67), "___.___");
    EXPECT_EQ(ResultsTable.back().Leq, rowBefore);
    EXPECT_EQ(form->lastDeviceState, 9);
    for (const StatusStrip &s : form->Strips) EXPECT_TRUE(s.State->status());
}

TEST_F(StatusWindowTest, AShortStatusReplyEndsTheLinkAndShowsNothingOfIt) {
    Connect();
    Enter(3);
    vdosim_set_state(2);
    const QString stateText = form->Label24->text();
    Dialogs().clear();
    vdosim_inject_fault(VDOSIM_FAULT_EMPTY_REPLY);
    form->StatusPoll();
    EXPECT_EQ(form->Port->LinkState, LinkNone);
    ASSERT_EQ(Dialogs().shown().size(), 1u);
    EXPECT_EQ(Dialogs().shown()[0].title, "Niepoprawna odpowiedź");
    EXPECT_EQ(form->lastDeviceState, 1) << "no state taken from the bad reply";
    EXPECT_EQ(form->Label24->text(), "Trwa pobieranie informacji ...");
    EXPECT_NE(stateText, "Trwa pobieranie informacji ...");
}

TEST_F(StatusWindowTest, FinishedPollFillsTheDisplays) {
    vdosim_set_charger_raw(1);
    vdosim_set_cell_temp_raw(726);
    vdosim_set_battery_raw(721);
    vdosim_set_seconds(90061);
    Connect();
    Enter(3);
    EXPECT_EQ(text(form->Label15), "Ładowarka podłączona i sprawna");
    EXPECT_EQ(text(form->Label26), "Za wysoka na ładowanie");
    EXPECT_EQ(form->ProgressBar1->value(), 65);
    // Finished, and not on the calibration tab: the counter shows zero.
    for (const StatusStrip &s : form->Strips) {
        EXPECT_EQ(s.Elapsed->text().toStdString(), "0.00:00:00");
        EXPECT_FALSE(s.State->status());
    }
    EXPECT_TRUE(form->PageControlEnabled());
}

TEST_F(StatusWindowTest, CounterRunsOnTheCalibrationTabAndWhileAMeasurementRuns) {
    Connect();
    auto everyStripShows = [this](const std::string &expected) {
        for (const StatusStrip &s : form->Strips) EXPECT_EQ(s.Elapsed->text().toStdString(), expected);
    };
    Dialogs().queueAnswer(platform::MsgAnswer::Yes);
    Enter(2);
    // Live mode counts from its start; within the programmed duration, so a run goes on.
    vdosim_set_seconds(3661);
    form->StatusPoll();
    ASSERT_EQ(StatusBuffer.state(), Finished);
    ASSERT_GE(StatusBuffer.seconds(), 3661u);
    everyStripShows(elapsedText(StatusBuffer.seconds()));
    EXPECT_NE(form->Strips[0].Elapsed->text().toStdString(), "0.00:00:00");

    Enter(0);  // ends live mode; its restore sends Stop
    vdosim_set_state(Running);
    Enter(3);
    ASSERT_EQ(StatusBuffer.state(), Running);
    everyStripShows(elapsedText(StatusBuffer.seconds()));
    EXPECT_NE(form->Strips[3].Elapsed->text().toStdString(), "0.00:00:00");
    EXPECT_TRUE(form->Button4->isEnabled());
    EXPECT_FALSE(form->Button5->isEnabled());
}

TEST_F(StatusWindowTest, ClosedLinkPollOnlySettlesTheTabControlByTheLastState) {
    const std::string state = text(form->Label24);
    for (uint8_t last : {PowerOff, Finished, Running}) {
        StatusBuffer.bytes[DeviceStatus::kState] = last;
        form->EnablePageControl(last != Finished);
        form->StatusPoll();
        EXPECT_EQ(form->PageControlEnabled(), last == Finished) << int(last);
    }
    EXPECT_TRUE(Transfers().empty());
    EXPECT_EQ(text(form->Label24), state);
}

struct ControlCase {
    const char *what;
    void (TVtConfMainForm::*click)();
    uint8_t subCode;
    const char *stateText;
};

TEST_F(StatusWindowTest, StartAndStopSendTheirNineBytesAndRefreshTheTab) {
    const ControlCase cases[] = {
        {"Uruchom", &TVtConfMainForm::Button5Click, StartMeasurement, "Pomiar uruchomiony"},
        {"Zatrzymaj", &TVtConfMainForm::Button4Click, Stop, "Pomiar zakończony"},
    };
    Connect();
    Enter(3);
    for (const auto &c : cases) {
        vdosim_log_clear();
        (form.get()->*c.click)();
        const std::vector<uint8_t> expected = {22, 0, 0, 0, 1, 0, 0, 0, c.subCode};
        const auto written = bytesWritten();
        ASSERT_GE(written.size(), 9u) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 9), expected) << c.what;
        // Then the "Informacje" entry again, ending in a poll.
        EXPECT_EQ(CommandsSent(),
                  (std::vector<uint32_t>{DeviceControl, WriteSettings, ReadMemoryInfo, ReadFirmware, ReadStatus}))
            << c.what;
        EXPECT_EQ(text(form->Label24), c.stateText) << c.what;
    }
}

TEST_F(StatusWindowTest, UruchomHidesTheLiveTabsUntilAPollReportsFinished) {
    Connect();
    Enter(3);
    form->Button5Click();
    EXPECT_FALSE(form->TabShown(2));
    EXPECT_FALSE(form->TabShown(4));
    EXPECT_TRUE(form->Button4->isEnabled());
    EXPECT_FALSE(form->Button5->isEnabled());
    form->StatusPoll();  // still running
    EXPECT_FALSE(form->TabShown(2));
    vdosim_set_state(1);
    form->StatusPoll();
    EXPECT_TRUE(form->TabShown(2));
    EXPECT_FALSE(form->TabShown(4));  // not in service mode
    EXPECT_TRUE(form->Button5->isEnabled());
}

TEST_F(StatusWindowTest, UruchomWithTheLinkClosedKeepsTheTabs) {
    Connect();
    vdosim_inject_fault(VDOSIM_FAULT_SHORT_HEADER_READ);
    form->Button2Click();
    ASSERT_EQ(form->Port->LinkState, LinkNone);
    form->ShowTab(2, true);  // whatever the tabs show, a closed link leaves them so
    vdosim_log_clear();
    form->Button5Click();
    EXPECT_TRUE(Transfers().empty());
    EXPECT_TRUE(form->TabShown(2));
}

class ServiceStatusWindowTest : public StatusWindowTest {
protected:
    bool serviceMode() const override { return true; }
};

TEST_F(ServiceStatusWindowTest, FinishedPollOnPomiarFillsTheNewestResultsRow) {
    vdosim_set_ambient(80.0);
    Connect();
    Dialogs().queueAnswer(platform::MsgAnswer::Yes);
    Enter(4);
    // Live levels as live mode gives them (its start belongs to the live view).
    ASSERT_EQ(sendDeviceControl(*form->Port, StartLiveMode), Ok);
    const std::size_t rows = ResultsTable.size();
    form->Button3->setEnabled(false);
    form->StatusPoll();
    EXPECT_TRUE(form->Button3->isEnabled()) << "a poll in Finished enables recording in service mode";
    const std::string first = ResultsTable.back().Leq;
    form->StatusPoll();
    EXPECT_EQ(ResultsTable.size(), rows) << "polls overwrite the one newest row";
    const table_results_t &row = ResultsTable.back();
    EXPECT_NE(row.Leq, "___.__");
    EXPECT_EQ(row.Ovr, "0");
    ASSERT_GE(form->StringGrid1->rowCount(), int(ResultsTable.size()));
    // The text the grid draws in the newest row's "Leq" cell.
    EXPECT_EQ(resultsCellText(ResultsTable, std::size_t(form->StringGrid1->rowCount()) - 1, 1), row.Leq);
    EXPECT_TRUE(form->Button3->isEnabled());
    EXPECT_EQ(form->Strips[4].Elapsed->text().toStdString(), "0.00:00:00");
}

}  // namespace
}  // namespace vt::test
