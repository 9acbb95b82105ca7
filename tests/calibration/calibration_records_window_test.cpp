// The calibration records on the real window with the virtual dosimeter:
// what a run and a check record and show, a check that writes nothing, a store
// that cannot be used, and the history window with its CSV.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QLabel>
#include <QProperty>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

#include "calibration/calibration_history_window.h"
#include "exposure/level_history_window.h"
#include "protocol/commands.h"
#include "process/process.h"
#include "records/history.h"
#include "records/records.h"
#include "status/DeviceStatus.h"
#include "tests/support/window_fixture.h"
#include "text/window_texts.h"

namespace vt::test {
namespace {

using records::EventKind;

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class CalibrationRecordsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        store = startDir + "/records.sqlite";
        vdosim_set_calibrator(94.0);
    }
    std::vector<records::CalibrationEvent> events() {
        records::OpenedStore s = records::openSqliteRecords(store);
        std::vector<records::CalibrationEvent> out;
        EXPECT_TRUE(s.store && s.store->events(out)) << s.problem;
        return out;
    }
    std::string lastBox() const { return Dialogs().shown().empty() ? "" : Dialogs().shown().back().text; }
    // The next box stays open for `seconds`: meanwhile the event loop runs the
    // poll's ticks where its timer runs, and the device counts on either way.
    void ReadNextBoxFor(uint32_t seconds) {
        Dialogs().whileShown = [this, seconds] {
            ++boxesRead;
            if (!form->MeterResultsTimer1->isActive()) {
                vdosim_set_seconds(StatusBuffer.seconds() + seconds);
                return;
            }
            const uint64_t calibrator = calibrationSecondsKept();
            for (uint32_t s = 0; s < seconds; ++s) form->MeterResultsTimer1Timer();
            calibratorSecondsUnderBox = calibrationSecondsKept() - calibrator;
            // From here on the poll must keep running as it is.
            pollChanges = 0;
            pollWatch = form->MeterResultsTimer1->bindableActive().addNotifier([this] { ++pollChanges; });
        };
    }
    const LevelHistory &history() const { return *form->LevelHistoryForm->History(); }
    uint64_t measuredSecondsKept() const {
        uint64_t n = 0;
        for (std::size_t i = 0; i < history().seconds.size(); ++i) n += history().seconds[i].measured;
        return n;
    }
    uint64_t calibrationSecondsKept() const {
        uint64_t n = 0;
        for (std::size_t i = 0; i < history().seconds.size(); ++i)
            n += history().seconds[i].measured && history().seconds[i].kind == SecondKind::Calibration;
        return n;
    }
    std::string store;
    int boxesRead = 0;
    uint64_t calibratorSecondsUnderBox = 0;  // of the last box read
    int pollChanges = 0;                     // the poll stopped or started since the last box opened
    QPropertyNotifier pollWatch;
};

TEST_F(CalibrationRecordsTest, ARunRecordsOneEventWithBothGainsAndShowsTheResult) {
    vdosim_set_sensitivity_error(1.3);
    ASSERT_NO_FATAL_FAILURE(StartLiveOnCalibration());
    const uint32_t before = uint32_t(kUnityCalibrationGain * 1.05);
    Settings.set(SettingsField::CalibrationGain, before);
    form->Button2Click();

    const auto e = events();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].kind, EventKind::Calibration);
    EXPECT_EQ(e[0].serial, "012345");
    EXPECT_EQ(e[0].firmware, "v1.07 2009-03-12");
    EXPECT_EQ(e[0].gainBefore, before);
    EXPECT_EQ(e[0].gainAfter, Settings.get(SettingsField::CalibrationGain));
    EXPECT_NE(*e[0].gainAfter, before);
    EXPECT_NEAR(*e[0].levelBeforeDb, 95.3, 0.01);
    EXPECT_NEAR(e[0].lrefDb, 94.0, 1e-9);
    EXPECT_TRUE(e[0].accepted);
    EXPECT_EQ(e[0].by.program, "vtconf");

    ASSERT_EQ(Dialogs().shown().size(), 1u);
    EXPECT_EQ(Dialogs().shown()[0].title, "Kalibracja");
    const std::string box = lastBox();
    const double correction = 20 * std::log10(double(*e[0].gainAfter) / double(before));
    char line[64];
    std::snprintf(line, sizeof line, "Korekta wzmocnienia: %+.2f dB", correction);
    for (const std::string &part :
         {std::string("Poziom przed kalibracją (wzmocnienie 1): 95.30 dB"),
          std::string("Poziom odniesienia Lref: 94.00 dB"), std::string(line),
          std::string("\nNowe wzmocnienie: 0.860986 (-1.30 dB)\n"),
          std::string("\nPoprzednie wzmocnienie: 1.050000 (+0.42 dB)\n"), "Zapisano w historii kalibracji: " + store})
        EXPECT_TRUE(has(box, part)) << part << "\n" << box;
    EXPECT_FALSE(has(box, "0x")) << "no raw fixed-point gains: " << box;

    // The connect was recorded too.
    records::OpenedStore s = records::openSqliteRecords(store);
    std::vector<records::Device> devices;
    ASSERT_TRUE(s.store && s.store->devices(devices));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].serial, "012345");
    EXPECT_EQ(devices[0].description, "Dozymetr VT-40");
}

TEST_F(CalibrationRecordsTest, ACheckWritesNothingToTheDeviceAndRecordsOneEvent) {
    vdosim_set_sensitivity_error(0.2);
    ASSERT_NO_FATAL_FAILURE(StartLiveOnCalibration());
    const DeviceSettings own = Settings;
    ASSERT_TRUE(form->Button6->isEnabled());
    form->Button6->click();

    for (uint32_t code : CommandsSent()) EXPECT_NE(code, WriteSettings);
    EXPECT_EQ(Settings, own);
    auto e = events();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].kind, EventKind::Check);
    EXPECT_NEAR(*e[0].levelBeforeDb, 94.2, 0.01);
    EXPECT_EQ(e[0].gainBefore, own.get(SettingsField::CalibrationGain));
    EXPECT_EQ(e[0].gainAfter, e[0].gainBefore);
    EXPECT_TRUE(e[0].accepted);
    ASSERT_EQ(Dialogs().shown().size(), 1u);
    EXPECT_EQ(Dialogs().shown()[0].title, "Sprawdzenie kalibracji");
    EXPECT_TRUE(has(lastBox(), "Sprawdzenie zaliczone.\nZmierzony poziom: 94.20 dB")) << lastBox();
    EXPECT_FALSE(form->CalibrationRunning);
    EXPECT_TRUE(form->MeterResultsTimer1->isActive());

    // The microphone now reads 1.0 dB high: the check fails, 0.8 dB from the first one (drift).
    vdosim_set_sensitivity_error(1.0);
    form->Button6->click();
    e = events();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_FALSE(e[1].accepted);
    EXPECT_TRUE(has(lastBox(), "Sprawdzenie niezaliczone")) << lastBox();
    EXPECT_TRUE(has(lastBox(), "+0.80 dB\nDRYF: ISO 9612: wyniki pomiarów między tymi sprawdzeniami są wątpliwe."))
        << lastBox();
}

TEST_F(CalibrationRecordsTest, ResultBoxesReadSlowlyLeaveNoSecondMissing) {
    // Check, calibrate, check; each result read for 5 s, and a rejected run's
    // error too. The level history keeps every second meanwhile.
    vdosim_set_sensitivity_error(1.3);
    ASSERT_NO_FATAL_FAILURE(StartLiveOnCalibration());
    ASSERT_TRUE(form->LevelHistoryForm && form->LevelHistoryForm->Recording());
    struct Step {
        const char *what;
        double calibratorDb;
        std::function<void()> run;
        const char *boxTitle;
    } const steps[] = {
        {"check", 94.0, [this] { form->Button6->click(); }, "Sprawdzenie kalibracji"},
        {"rejected run", 90.0, [this] { form->Button2Click(); }, "Błąd kalibracji"},
        {"run", 94.0, [this] { form->Button2Click(); }, "Kalibracja"},
        {"check after it", 94.0, [this] { form->Button6->click(); }, "Sprawdzenie kalibracji"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        vdosim_set_calibrator(step.calibratorDb);
        form->StatusPoll();  // a level: the buttons are usable
        const uint64_t before = measuredSecondsKept();
        const int boxes = boxesRead;
        Dialogs().clear();
        ReadNextBoxFor(5);
        step.run();
        ASSERT_EQ(boxesRead, boxes + 1);
        ASSERT_FALSE(Dialogs().shown().empty());
        EXPECT_EQ(Dialogs().shown().back().title, step.boxTitle);
        EXPECT_GE(measuredSecondsKept(), before + 5) << "the seconds behind the box are kept";
        EXPECT_EQ(calibratorSecondsUnderBox, 5u)
            << "the calibrator is on the microphone while the box is read: its seconds are no exposure";
        EXPECT_TRUE(form->MeterResultsTimer1->isActive());
        // Not started again once the box is closed: a restart would push the
        // next read up to a second later, and the device's second between
        // them would be lost.
        EXPECT_EQ(pollChanges, 0);
        form->StatusPoll();  // the first poll after the box finds no gap either
        EXPECT_EQ(history().tally.summary().missedSeconds, 0u);
    }
    EXPECT_FALSE(form->CalibrationRunning);
}

TEST_F(CalibrationRecordsTest, TheCheckShowsItsProgressThenTheLastCheck) {
    vdosim_set_sensitivity_error(0.2);
    ASSERT_NO_FATAL_FAILURE(StartLiveOnCalibration());
    // Its own labelled group between the instructions and the battery.
    ASSERT_TRUE(form->GroupBox10->isVisibleTo(form->TabSheet3));
    EXPECT_EQ(form->GroupBox10->title().trimmed(), "Sprawdzenie kalibracji");
    for (QWidget *w : {static_cast<QWidget *>(form->Label81), static_cast<QWidget *>(form->JvSpinEdit2),
                       static_cast<QWidget *>(form->Button6), static_cast<QWidget *>(form->Button7),
                       static_cast<QWidget *>(form->Label82)})
        EXPECT_EQ(w->parentWidget(), form->GroupBox10) << w->objectName().toStdString();
    EXPECT_EQ(form->Label81->text(), "Lref");
    EXPECT_EQ(form->Label81->buddy(), form->JvSpinEdit2);
    EXPECT_FALSE(form->JvSpinEdit2->toolTip().isEmpty());
    EXPECT_NE(form->JvSpinEdit1->toolTip(), form->JvSpinEdit2->toolTip()) << "which Lref is which";
    EXPECT_GE(form->GroupBox10->geometry().top(), form->Memo1->geometry().bottom());
    EXPECT_LT(form->GroupBox10->geometry().bottom(), form->Label70->geometry().top());
    EXPECT_EQ(form->Label82->text(), "Ostatnie sprawdzenie: brak w historii");

    std::vector<std::string> during;
    form->CalibrationWaitHook = [this, &during] {
        const std::string line = form->Label82->text().toStdString();
        if (during.empty() || during.back() != line) during.push_back(line);
        EXPECT_FALSE(form->Button6->isEnabled());
        form->StatusPoll();
    };
    form->Button6->click();
    const std::vector<std::string> expected = {
        "Sprawdzanie: do końca 5 s",
        "Sprawdzanie: do końca 4 s, poziom 94.20 dB",
        "Sprawdzanie: do końca 3 s, poziom 94.20 dB",
        "Sprawdzanie: do końca 2 s, poziom 94.20 dB",
        "Sprawdzanie: do końca 1 s, poziom 94.20 dB",
    };
    EXPECT_EQ(during, expected);
    auto last = [this] { return form->Label82->text().toStdString(); };
    EXPECT_EQ(last().rfind("Ostatnie sprawdzenie: 20", 0), 0u) << last();
    EXPECT_TRUE(last().ends_with(", zaliczone")) << last();
    EXPECT_TRUE(form->Button6->isEnabled());

    vdosim_set_sensitivity_error(1.0);  // fails by the check rule
    form->CalibrationWaitHook = [this] { form->StatusPoll(); };
    form->Button6->click();
    EXPECT_TRUE(last().ends_with(", niezaliczone")) << last();

    // A connect reads it again from the history.
    form->Label82->clear();
    form->RecordConnect();
    EXPECT_TRUE(last().ends_with(", niezaliczone")) << last();
}

TEST_F(CalibrationRecordsTest, ACheckAfterARejectedRunReportsTheDevicesOwnGain) {
    vdosim_set_calibrator(90.0);  // 4 dB off: the run is rejected, the device stays at gain 1
    ASSERT_NO_FATAL_FAILURE(StartLiveOnCalibration());
    Settings.set(SettingsField::CalibrationGain, uint32_t(kUnityCalibrationGain * 1.05));
    form->Button2Click();
    ASSERT_TRUE(has(lastBox(), "odchyłka od Lref: -4.00 dB.")) << lastBox();
    form->StatusPoll();  // a level again: "Sprawdź" is usable
    vdosim_log_clear();
    form->JvSpinEdit2->setValue(90.0);
    form->Button6->click();
    for (uint32_t code : CommandsSent()) EXPECT_NE(code, WriteSettings);
    const auto e = events();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_FALSE(e[0].accepted);
    EXPECT_EQ(e[1].kind, EventKind::Check);
    EXPECT_NEAR(*e[1].levelBeforeDb, 90.0 + 20 * std::log10(1.05), 0.01) << "at the record's gain";
}

TEST_F(CalibrationRecordsTest, AStoreThatCannotBeUsedIsReportedOnceAndTheRunGoesOn) {
    const std::string garbage = "not a database, and it stays as it is\n";
    { std::ofstream(store, std::ios::binary) << garbage; }
    vdosim_set_sensitivity_error(1.3);
    Connect();
    ASSERT_EQ(Dialogs().shown().size(), 1u);
    EXPECT_EQ(Dialogs().shown()[0].title, "Historia kalibracji");
    EXPECT_TRUE(has(lastBox(), store + " is damaged or not a database")) << lastBox();
    Dialogs().clear();
    form->SetActiveTab(TabCalibration);
    form->PageControl1Change();
    form->StatusPoll();
    form->CalibrationWaitHook = [this] { form->StatusPoll(); };
    Dialogs().clear();
    form->Button2Click();
    EXPECT_NE(Settings.get(SettingsField::CalibrationGain), kUnityCalibrationGain) << "calibrated";
    ASSERT_EQ(Dialogs().shown().size(), 1u) << "the result only; no second warning";
    EXPECT_TRUE(has(lastBox(), "Nie zapisano w historii kalibracji.")) << lastBox();
    EXPECT_EQ(readFile(store), garbage);
}

TEST_F(CalibrationRecordsTest, TheHistoryShowsTheDeviceNewestFirstWithDriftAndExportsCsv) {
    vdosim_set_sensitivity_error(1.3);
    ASSERT_NO_FATAL_FAILURE(StartLiveOnCalibration());
    form->Button6->click();  // check: 95.30, failed
    form->Button2Click();    // calibration to 94
    form->StatusPoll();
    form->Button6->click();  // check: 94.00, the first after the calibration: no drift against the failed one
    EXPECT_TRUE(has(lastBox(), "Pierwsze sprawdzenie po kalibracji")) << lastBox();
    EXPECT_FALSE(has(lastBox(), "DRYF")) << lastBox();
    vdosim_set_sensitivity_error(2.1);  // the microphone moves 0.8 dB: the next check drifts
    form->Button6->click();             // check: 94.80, failed, drift +0.80
    ASSERT_EQ(events().size(), 4u);

    form->Button7->click();
    TCalibrationHistoryForm *h = form->CalibrationHistoryForm;
    ASSERT_TRUE(h && h->isVisible());
    ASSERT_EQ(h->Grid->rowCount(), 4);
    auto cell = [h](int r, int c) { return h->Grid->item(r, c)->text().toStdString(); };
    const std::vector<std::string> kinds = {cell(0, 1), cell(1, 1), cell(2, 1), cell(3, 1)};
    EXPECT_EQ(kinds, (std::vector<std::string>{"sprawdzenie", "sprawdzenie", "kalibracja", "sprawdzenie"}));
    EXPECT_EQ(cell(1, 3), "94.00");
    EXPECT_EQ(cell(1, 7), "");  // a new chain after the calibration
    EXPECT_EQ(cell(1, 5), "zaliczone");
    EXPECT_EQ(cell(1, 6), "") << "no reason for a passed check";
    EXPECT_EQ(cell(0, 7), "+0.80 DRYF");
    EXPECT_EQ(cell(0, 5), "niezaliczone");
    EXPECT_EQ(cell(0, 6), "poziom różni się od Lref o więcej niż 0.5 dB") << "why it failed";
    EXPECT_EQ(cell(2, 8), "1.000000 → 0.860986") << "the calibration's gains";
    EXPECT_EQ(cell(3, 5), "niezaliczone");
    EXPECT_EQ(cell(3, 7), "");
    EXPECT_TRUE(has(h->Grid->item(0, 0)->toolTip().toStdString(), "Zapisał: vtconf ")) << "who, in the row's hint";
    EXPECT_TRUE(has(h->Label1->text().toStdString(), "Dozymetr 012345 — 4 wpisy, plik "))
        << h->Label1->text().toStdString();
    // Every column on screen at the window's size.
    QApplication::processEvents();
    EXPECT_EQ(h->Grid->horizontalScrollBar()->maximum(), 0);
    const int last = h->Grid->columnCount() - 1;
    EXPECT_LE(h->Grid->columnViewportPosition(last) + h->Grid->columnWidth(last), h->Grid->viewport()->width());

    const std::string csv = startDir + "/historia.csv";
    Dialogs().queueSavePath(csv);
    h->Button1->click();
    const std::string text = readFile(csv);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
    EXPECT_EQ(text.rfind("time,serial,firmware,kind,", 0), 0u);
    EXPECT_TRUE(has(text, ",check,94.00,94.00,")) << text;
    EXPECT_TRUE(has(text, ",0.80,1,vtconf,")) << "the drift, flagged";
}

}  // namespace
}  // namespace vt::test
