// "Raport PDF..." of the level history window, on the real main window with
// the virtual dosimeter in live mode: the report goes where the scripted save
// dialog says, holds the history's figures and the checks of the records
// store, covers the range the chart shows once the user scrolled, and a file
// that cannot be written is said so.
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdlib>

#include "exposure/exposure.h"
#include "exposure/level_history_window.h"
#include "records/records.h"
#include "tests/report/pdf_text.h"
#include "tests/support/report_fixture.h"
#include "tests/support/window_fixture.h"
#include "text/window_texts.h"
#include "widgets/level_chart.h"

namespace vt::test {
namespace {

constexpr int64_t kClockStartMs = kLogStartMs;
int64_t g_nowMs = kClockStartMs;
int64_t fakeNow() { return g_nowMs; }

class ReportWindowTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        g_nowMs = kClockStartMs;
        // One clock for the history's seconds and the records' events.
        setLevelHistoryClock(fakeNow);
        records::setRecordsClock(fakeNow);
        WindowTest::SetUp();
        // The fixture's records store, this test's alone.
        store_ = std::getenv(records::kRecordsEnv);
        vdosim_set_calibrator(94.0);
    }
    void TearDown() override {
        WindowTest::TearDown();
        setLevelHistoryClock(nullptr);
        records::setRecordsClock(nullptr);
    }
    // Live on "Kalibracja" for `seconds` polls, one simulated second each,
    // and the history window open.
    TLevelHistoryForm &Record(int seconds) {
        Connect();
        form->SetActiveTab(TabCalibration);
        form->PageControl1Change();
        for (int i = 0; i < seconds; ++i) {
            form->MeterResultsTimer1Timer();
            g_nowMs += 1000;
        }
        form->LevelHistoryOpen();
        EXPECT_NE(form->LevelHistoryForm, nullptr);
        return *form->LevelHistoryForm;
    }
    void AddCheck(int64_t utcMs, double deviation) {
        records::OpenedStore s = records::openSqliteRecords(store_);
        ASSERT_TRUE(s.store) << s.problem;
        ASSERT_TRUE(s.store->appendEvent(fixtureCheck(utcMs, deviation, "012345")));
    }
    std::string Path(const char *name) const { return dir_.filePath(QString::fromUtf8(name)).toStdString(); }

    QTemporaryDir dir_;
    std::string store_;
};

TEST_F(ReportWindowTest, RaportPdfWritesTheShownHistoryWithTheChecksAround) {
    AddCheck(kClockStartMs - 600'000, 0.1);
    TLevelHistoryForm &w = Record(40);
    AddCheck(g_nowMs + 60'000, -0.2);
    ASSERT_NE(w.ReportButton, nullptr);
    EXPECT_EQ(w.ReportButton->text().toStdString(), "Raport PDF...");
    EXPECT_TRUE(w.ReportButton->isVisible() || !w.isVisible());

    const std::string pdf = Path("raport.pdf");
    Dialogs().clear();
    Dialogs().queueSavePath(pdf);
    w.ReportButton->click();
    ASSERT_EQ(Dialogs().saveRequests().size(), 1u);
    EXPECT_EQ(Dialogs().saveRequests()[0].proposedName, "raport.pdf");
    EXPECT_TRUE(Dialogs().shown().empty());
    ASSERT_TRUE(QFile::exists(QString::fromStdString(pdf)));
    const std::string t = pdfText(pdf);
    for (const char *s : {"Raport z pomiaru ekspozycji na hałas", "012345", "Dozymetr VT-40", "Czas zmierzony",
                          "LAeq,T", "94,", "Poziom w czasie", "zmierzono 94,10 dB (+0,10 dB)",
                          "zmierzono 93,80 dB (-0,20 dB)", "-0,30 dB", "ISO 9612: wyniki ważne", "Podpis"})
        EXPECT_NE(t.find(s), std::string::npos) << s << "\n" << t;
    EXPECT_NE(t.find("0:00:40"), std::string::npos) << t;  // the whole history: 40 s
}

TEST_F(ReportWindowTest, AfterScrollingTheReportCoversTheRangeOnTheChart) {
    TLevelHistoryForm &w = Record(120);
    ChartView &view = w.Chart->view();
    view.follow = false;
    view.spanMs = ChartView::kMinSpanMs;  // 30 s, ending 60 s into the history
    view.endMs = kClockStartMs + 60'000;
    const std::string pdf = Path("range.pdf");
    Dialogs().queueSavePath(pdf);
    w.ReportButton->click();
    const std::string t = pdfText(pdf);
    EXPECT_NE(t.find("0:00:30"), std::string::npos) << t;
    EXPECT_EQ(t.find("0:02:00"), std::string::npos) << t;
    EXPECT_NE(t.find("brak sprawdzeń kalibracji"), std::string::npos);
}

TEST_F(ReportWindowTest, CancelWritesNothingAndAFailedWriteIsSaid) {
    TLevelHistoryForm &w = Record(5);
    Dialogs().clear();
    Dialogs().queueSavePath(std::nullopt);
    w.ReportButton->click();
    EXPECT_TRUE(Dialogs().shown().empty());
    Dialogs().queueSavePath(Path("no/such/dir/r.pdf"));
    w.ReportButton->click();
    ASSERT_EQ(Dialogs().shown().size(), 1u);
    EXPECT_EQ(Dialogs().shown()[0].title, "Raport PDF");
    EXPECT_EQ(Dialogs().shown()[0].text.rfind("Nie można zapisać raportu.", 0), 0u);
    EXPECT_EQ(Dialogs().shown()[0].icon, platform::MsgIcon::Warning);
}

// The field procedure in the window: a check that fails, a calibration, the
// worker's exposure, a check after. The calibrator's seconds are marked and
// left out; the calibration before and the check after bracket the exposure;
// the verdict is valid.
TEST_F(ReportWindowTest, CheckCalibrateMeasureCheckGivesAValidReportWithoutTheCalibratorsSeconds) {
    vdosim_set_sensitivity_error(1.3);  // the microphone reads 1.3 dB high
    Connect();
    form->SetActiveTab(TabCalibration);
    form->PageControl1Change();
    auto poll = [] { g_nowMs += 1000; };
    form->CalibrationWaitHook = [&] {
        poll();
        form->StatusPoll();
    };
    form->CalibrationWaitHook();  // a level on the calibration view: the calibrator is seated
    Dialogs().clear();
    form->Button6->click();  // the check: 95.30 dB, fails
    ASSERT_NE(Dialogs().shown().back().text.find("Sprawdzenie niezaliczone"), std::string::npos);
    form->Button2Click();  // the calibration: the gain corrected, a reference at Lref
    ASSERT_NE(Dialogs().shown().back().text.find("Kalibracja zakończona"), std::string::npos);

    vdosim_set_ambient(80.0);  // the calibrator off, the worker's noise
    for (int i = 0; i < 60; ++i) form->CalibrationWaitHook();
    vdosim_set_calibrator(94.0);  // seated again
    form->Button6->click();       // the check after: 94.00 dB, the first after the calibration
    const std::string after = Dialogs().shown().back().text;
    EXPECT_NE(after.find("Sprawdzenie zaliczone"), std::string::npos) << after;
    EXPECT_NE(after.find("Pierwsze sprawdzenie po kalibracji"), std::string::npos) << after;
    EXPECT_EQ(after.find("DRYF"), std::string::npos) << after;

    // The history: the calibrator's seconds kept, apart from the exposure.
    form->LevelHistoryOpen();
    TLevelHistoryForm &w = *form->LevelHistoryForm;
    const ExposureSummary s = w.History()->tally.summary();
    EXPECT_GE(s.calibrationSeconds, 12u) << "three runs that wait for the fifth second";
    EXPECT_EQ(s.measuredSeconds, 61u) << "the seconds before the first check, and the worker's";

    const std::string pdf = Path("procedure.pdf");
    Dialogs().clear();
    Dialogs().queueSavePath(pdf);
    w.ReportButton->click();
    EXPECT_TRUE(Dialogs().shown().empty());
    const std::string t = pdfText(pdf);
    for (const char *part : {"ISO 9612: wyniki ważne", "kalibracja: Lref 94,00 dB", "(+1,30 dB); wzmocnienie ustawione",
                             "sprawdzenie: Lref 94,00 dB", "(+0,00 dB)"})
        EXPECT_NE(t.find(part), std::string::npos) << part;
    // The measurement: the worker's 60 s at about 80 dB(A), never the calibrator's 94 dB;
    // the checks' seconds lie outside it.
    EXPECT_EQ(t.find("Sekundy sprawdzeń i kalibracji"), std::string::npos);
    const std::size_t at = t.find("Równoważny poziom dźwięku LAeq,T");
    ASSERT_NE(at, std::string::npos) << t;
    const std::string laeqLine = t.substr(at, t.find('\n', at) - at);
    EXPECT_NE(laeqLine.find("(T = 0:01:00)"), std::string::npos) << laeqLine;
    const double laeq = std::stod(laeqLine.substr(laeqLine.find_first_of("0123456789")));
    EXPECT_NEAR(laeq, 80.0, 2.0) << laeqLine;
}

}  // namespace
}  // namespace vt::test
