// The "Historia poziomu" window on the real main window and the virtual
// dosimeter: opened from the live tabs, fed by the status poll in state 1
// only, frozen when live mode ends, its summary from the exposure functions,
// and its exports.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QWheelEvent>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <fstream>

#include "exposure/exposure.h"
#include "exposure/level_history_window.h"
#include "exposure/level_chart_painter.h"
#include "exposure/level_csv.h"
#include "status/status_rules.h"
#include "text/figures.h"
#include "protocol/command_exchange.h"
#include "text/window_texts.h"
#include "status/DeviceStatus.h"
#include "tests/support/window_fixture.h"
#include "widgets/level_chart.h"

namespace vt::test {
namespace {

std::string text(const QLabel *l) { return l->text().toStdString(); }

class LevelHistoryWindowTest : public WindowTest {
protected:
    bool serviceMode() const override { return true; }
    void Enter(int tab) {
        form->SetActiveTab(tab);
        form->PageControl1Change();
    }
    // Connected, on "Kalibracja" (confirmed) in live mode, one poll made (the
    // tab is usable from the first poll in state 1), and the history window
    // opened by its button.
    TLevelHistoryForm &OpenOnCalibration() {
        Connect();
        Enter(TabCalibration);
        DeviceLive();
        form->MeterResultsTimer1Timer();
        form->SpeedButton1->click();
        EXPECT_NE(form->LevelHistoryForm, nullptr);
        return *form->LevelHistoryForm;
    }
    std::size_t Seconds() const { return form->LevelHistoryForm->History()->seconds.size(); }
    // The live tab's entry has started live mode on the device.
    void DeviceLive() {
        ASSERT_TRUE(form->LiveModeOn);
        ASSERT_TRUE(vdosim_is_live());
    }
};

TEST_F(LevelHistoryWindowTest, OpensFromBothLiveTabsWithoutCoveringAnyControl) {
    TLevelHistoryForm &w = OpenOnCalibration();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isWindow());
    EXPECT_EQ(w.windowModality(), Qt::NonModal);
    EXPECT_EQ(w.windowTitle().toStdString(), "Historia poziomu – S012345");
    EXPECT_LT(w.minimumWidth(), w.maximumWidth());  // resizable
    w.close();
    EXPECT_FALSE(w.isVisible());

    for (QToolButton *b : {form->SpeedButton1, form->SpeedButton2}) {
        EXPECT_FALSE(b->toolTip().isEmpty());
        QWidget *sheet = b->parentWidget();
        EXPECT_TRUE(sheet == form->TabSheet3 || sheet == form->TabSheet5);
        const QRect mine(b->mapTo(form.get(), QPoint(0, 0)), b->size());
        EXPECT_TRUE(QRect(sheet->mapTo(form.get(), QPoint(0, 0)), sheet->size()).contains(mine));
        // No other control of the window, shown now or later, lies under it.
        for (QWidget *other : form->findChildren<QWidget *>()) {
            if (other == b || other->isWindow() || other->isAncestorOf(b) || b->isAncestorOf(other)) continue;
            if (other->parentWidget() != sheet && other != form->Button2 && other != form->Button3) continue;
            const QRect theirs(other->mapTo(form.get(), QPoint(0, 0)), other->size());
            EXPECT_FALSE(mine.intersects(theirs)) << other->objectName().toStdString();
        }
    }

    // From "Pomiar" (service mode) as well.
    Enter(TabResults);
    form->MeterResultsTimer1Timer();
    form->SpeedButton2->click();
    EXPECT_TRUE(w.isVisible());
}

TEST_F(LevelHistoryWindowTest, CtrlHOpensItFromEveryTabAndAFrozenChartReopens) {
    Connect();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keySequence(form.get(), QKeySequence(QStringLiteral("Ctrl+H")));  // on "Ustawienia", no history yet
    ASSERT_NE(form->LevelHistoryForm, nullptr);
    TLevelHistoryForm &w = *form->LevelHistoryForm;
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.StateLabel->text().toStdString(), "Brak sesji pomiaru na żywo.");
    w.close();

    Enter(TabCalibration);
    DeviceLive();
    form->MeterResultsTimer1Timer();
    form->MeterResultsTimer1Timer();
    Enter(TabSettings);  // live mode ends: the chart freezes
    ASSERT_TRUE(w.Frozen());
    EXPECT_FALSE(w.isVisible());
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keySequence(form.get(), QKeySequence(QStringLiteral("Ctrl+H")));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.Frozen());
    EXPECT_EQ(Seconds(), 2u);
}

TEST_F(LevelHistoryWindowTest, APointPerPollInStateOneAndNoneInOtherStates) {
    OpenOnCalibration();
    EXPECT_TRUE(form->LevelHistoryForm->Recording());
    EXPECT_EQ(Seconds(), 1u);
    for (int i = 0; i < 3; ++i) form->MeterResultsTimer1Timer();
    EXPECT_EQ(Seconds(), 4u);
    EXPECT_EQ(form->LevelHistoryForm->History()->seconds.newest().deviceSeconds, StatusBuffer.seconds());

    // Moving to "Pomiar" keeps the session.
    Enter(TabResults);
    form->MeterResultsTimer1Timer();
    EXPECT_EQ(Seconds(), 5u);
    EXPECT_TRUE(form->LevelHistoryForm->Recording());

    for (int state : {Running, WarmUp, PowerOff}) {
        vdosim_set_state(state);
        form->MeterResultsTimer1Timer();
        EXPECT_EQ(StatusBuffer.state(), state);
    }
    EXPECT_EQ(Seconds(), 5u);
}

TEST_F(LevelHistoryWindowTest, FreezesWhenLiveModeEndsAndTheNextLiveRunAppends) {
    TLevelHistoryForm &w = OpenOnCalibration();
    form->MeterResultsTimer1Timer();
    form->MeterResultsTimer1Timer();
    Enter(TabInfo);  // ends live mode; its own status poll adds nothing
    EXPECT_TRUE(w.Frozen());
    EXPECT_FALSE(w.Recording());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Seconds(), 3u);
    EXPECT_NE(w.windowTitle().toStdString().find("zatrzymany"), std::string::npos);
    EXPECT_NE(w.StateLabel->text().toStdString().find("Zatrzymany"), std::string::npos);
    EXPECT_TRUE(w.Chart->frozen());
    form->MeterResultsTimer1Timer();
    EXPECT_EQ(Seconds(), 3u);

    // The next live run of the same dosimeter goes on in the same history.
    Enter(TabCalibration);
    EXPECT_TRUE(w.Recording());
    EXPECT_FALSE(w.Frozen());
    EXPECT_EQ(Seconds(), 3u);
    EXPECT_EQ(w.windowTitle().toStdString(), "Historia poziomu – S012345");
}

TEST_F(LevelHistoryWindowTest, FreezesWhenTheDeviceIsLost) {
    TLevelHistoryForm &w = OpenOnCalibration();
    form->MeterResultsTimer1Timer();
    vdosim_set_plugged(0);
    form->MeterResultsTimer1Timer();  // the failed exchange runs the disconnect handler
    EXPECT_TRUE(w.Frozen());
    EXPECT_EQ(Seconds(), 2u);
}

TEST_F(LevelHistoryWindowTest, ScrollingBackOrZoomingStopsTheAutomaticScrolling) {
    TLevelHistoryForm &w = OpenOnCalibration();
    form->MeterResultsTimer1Timer();
    ChartView &view = w.Chart->view();
    EXPECT_TRUE(view.follow);
    EXPECT_EQ(view.endMs, w.History()->seconds.newest().timeMs + 1000);
    EXPECT_FALSE(w.FollowButton->isEnabled());

    const QPointF at(w.Chart->width() / 2.0, w.Chart->height() / 2.0);
    QWheelEvent wheel(at, w.Chart->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.Chart, &wheel);
    EXPECT_FALSE(view.follow);
    EXPECT_LT(view.spanMs, ChartView::kDefaultSpanMs);
    const int64_t end = view.endMs;
    form->MeterResultsTimer1Timer();
    EXPECT_EQ(view.endMs, end);  // the new second does not move the user's view
    EXPECT_TRUE(w.FollowButton->isEnabled());
    EXPECT_NE(w.StateLabel->text().toStdString().find("wstrzymane"), std::string::npos);

    w.FollowButton->click();
    EXPECT_TRUE(view.follow);
    EXPECT_EQ(view.endMs, w.History()->seconds.newest().timeMs + 1000);

    QTest::mousePress(w.Chart, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    QTest::mouseMove(w.Chart, at.toPoint() + QPoint(100, 0));
    QTest::mouseRelease(w.Chart, Qt::LeftButton, Qt::NoModifier, at.toPoint() + QPoint(100, 0));
    EXPECT_FALSE(view.follow);
    EXPECT_LT(view.endMs, w.History()->seconds.newest().timeMs);  // dragged back in time
}

TEST_F(LevelHistoryWindowTest, SummaryIsTheExposureOfTheHistorysOwnSeconds) {
    vdosim_set_level_offset(0.5f);
    vdosim_set_ambient(141.0);  // loud enough for the input to clip now and then
    TLevelHistoryForm &w = OpenOnCalibration();
    uint32_t overloads = StatusBuffer.ovr1s() ? 1 : 0;
    auto energyNow = [&] {
        return std::pow(10.0, levelDb(StatusBuffer.leq1s(), LevelKind::MeanSquare, form->LevelOffset) / 10.0);
    };
    double energy = energyNow();
    for (int i = 0; i < 20; ++i) {
        form->MeterResultsTimer1Timer();
        if (StatusBuffer.ovr1s()) ++overloads;
        energy += energyNow();
        if (i == 9) vdosim_set_ambient(88.0);
    }
    ASSERT_EQ(Seconds(), 21u);
    // The energy sum of the per-second levels, over the history's own seconds.
    const double laeq = 10.0 * std::log10(energy / 21.0);
    const double lex = lex8hDb(laeq, 21.0);
    ASSERT_GT(overloads, 0u);
    ASSERT_LT(overloads, 21u);

    auto number = [](const QLabel *l) { return std::stod(l->text().toStdString()); };
    // Exposure levels rounded to 0.1 dB, as the report states them.
    EXPECT_NEAR(number(w.LeqValue[kWeightingA]), laeq, 0.0501);
    EXPECT_EQ(text(w.LeqValue[kWeightingA]),
              figures::text(figures::Figure::ExposureLevel, number(w.LeqValue[kWeightingA])) + " dB");
    EXPECT_NEAR(number(w.Lex8hValue), lex, 0.0501);
    EXPECT_NEAR(number(w.DoseValue), dailyDosePercent(lex), 0.0101);
    EXPECT_EQ(text(w.LeqValue[kWeightingC]), "—");
    EXPECT_EQ(text(w.OverloadValue), std::to_string(overloads) + " s");
    EXPECT_EQ(text(w.TimeValue), "0:00:21 zmierzone, 0 s pominięte");
    const ExposureSummaryTexts t = exposureSummaryTexts(summarizeRange(w.History()->seconds, 0, 21));
    EXPECT_EQ(text(w.Lex8hValue), t.lex8h);
    EXPECT_EQ(text(w.OshaValue), t.osha);
    EXPECT_EQ(text(w.ExposureValue), t.exposure);
    EXPECT_EQ(text(w.PeakValue), t.peak);
    EXPECT_EQ(t.peak.rfind("LCpk ", 0), 0u) << t.peak;

    // An effective duration: LEX,8h over Te, and the caption says so.
    w.ShiftHours->setValue(8.0);
    EXPECT_NEAR(number(w.Lex8hValue), laeq, 0.0501);
    EXPECT_EQ(text(w.LexCaption), "LEX,8h (Te 8 h):");

    // A Te shorter than the exposure measured (0.01 h = 36 s over 41 s) is
    // refused in Polish, and the report with it writes nothing.
    for (int i = 0; i < 20; ++i) form->MeterResultsTimer1Timer();
    w.ShiftHours->setValue(0.01);
    EXPECT_EQ(text(w.Lex8hValue), "Te odrzucony");
    EXPECT_EQ(text(w.DoseValue), "—");
    EXPECT_EQ(w.Lex8hValue->toolTip().toStdString(),
              "Czas ekspozycji Te 0:00:36 jest krótszy niż zmierzona ekspozycja 0:00:41: Te to dzień pracy, którego "
              "częścią jest pomiar.");
    const std::string pdf = startDir + "/raport.pdf";
    Dialogs().clear();
    Dialogs().queueSavePath(pdf);
    w.ReportButton->click();
    ASSERT_EQ(Dialogs().shown().size(), 1u);
    EXPECT_EQ(Dialogs().shown()[0].text, w.Lex8hValue->toolTip().toStdString());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
}

TEST(LevelHistorySummary, OtherWeightingsHaveNoDailyExposure) {
    SecondRecord c;
    c.measured = true;
    c.weighting = kWeightingC;
    c.leq = c.peak = 94.567f;
    const ExposureSummaryTexts t = exposureSummaryTexts(summarizeSeconds({c, c}));
    EXPECT_EQ(t.leq[kWeightingC], "94.6 dB");
    EXPECT_EQ(t.leq[kWeightingA], "—");
    for (const std::string &aOnly : {t.lex8h, t.dose, t.osha, t.exposure}) EXPECT_EQ(aOnly, "—");
    EXPECT_EQ(t.peak, "LCpk 94.6 dB");
    // A Z-weighted peak stands apart from the C-weighted one.
    SecondRecord z = c;
    z.weighting = kWeightingZ;
    z.peak = 139.0f;
    EXPECT_EQ(exposureSummaryTexts(summarizeSeconds({c, z})).peak, "LCpk 94.6 dB, LZpk 139.0 dB");
    EXPECT_EQ(t.lexCaption, "LEX,8h (Te = czas pomiaru):");
}

TEST_F(LevelHistoryWindowTest, ExportsThePictureAtTheRequestedSizeAndTheDataAsTheLogsColumns) {
    TLevelHistoryForm &w = OpenOnCalibration();
    vdosim_set_calibrator(94.0);
    for (int i = 0; i < 5; ++i) form->MeterResultsTimer1Timer();

    const std::string png = startDir + "/wykres.png";
    w.PictureWidth->setValue(640);
    w.PictureHeight->setValue(333);
    Dialogs().queueSavePath(png);
    w.PictureButton->click();
    ASSERT_EQ(Dialogs().saveRequests().size(), 1u);
    EXPECT_EQ(Dialogs().saveRequests()[0].proposedName, "historia_poziomu.png");
    QImage picture;
    ASSERT_TRUE(picture.load(QString::fromStdString(png), "PNG"));
    EXPECT_EQ(picture.size(), QSize(640, 333));

    const std::string csv = startDir + "/dane.csv";
    Dialogs().queueSavePath(csv);
    w.DataButton->click();
    std::ifstream in(csv);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], kLevelCsvMagic);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "# serial: S012345"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "# weighting: A"), lines.end());
    // The firmware was read at connect: "Informacje" was never opened.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "# firmware: v1.07 2009-03-12"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "# calibration_gain: 1.000000"), lines.end());
    const auto header = std::find(lines.begin(), lines.end(), levelCsvHeader());
    ASSERT_NE(header, lines.end());
    ASSERT_EQ(lines.end() - header - 1, 6);
    // The same writer as the CLI's, over the same seconds.
    LevelCsvWriter writer;
    (void)writer.begin({});
    std::string expected;
    for (std::size_t i = 0; i < w.History()->seconds.size(); ++i) expected = writer.line(w.History()->seconds[i]);
    EXPECT_EQ(lines.back() + "\n", expected);
    // The calibrator's level as the second's level.
    const std::string last = lines.back();
    std::size_t at = 0;
    for (std::size_t k = 0; k < std::size_t(LevelCsvColumn::Leq1s); ++k) at = last.find(',', at) + 1;
    EXPECT_NEAR(std::stod(last.substr(at)), 94.0, 0.05) << last;

    // A cancelled dialog writes nothing; an unwritable path says so.
    Dialogs().queueSavePath(std::nullopt);
    w.DataButton->click();
    Dialogs().queueSavePath(startDir + "/no/such/dir/x.csv");
    w.DataButton->click();
    ASSERT_EQ(Dialogs().shown().size(), 2u);  // the live-tab question, then the failure
    EXPECT_EQ(Dialogs().shown()[1].text, "Nie można zapisać pliku.");
}

// While a check runs, the history's seconds are the calibrator's: marked, in
// a segment of their own, in no figure of the summary.
TEST_F(LevelHistoryWindowTest, SecondsOfACheckAreCalibrationSecondsInNoFigure) {
    TLevelHistoryForm &w = OpenOnCalibration();
    vdosim_set_ambient(70.0);
    for (int i = 0; i < 5; ++i) form->MeterResultsTimer1Timer();
    vdosim_set_calibrator(94.0);
    form->CalibrationWaitHook = [this] { form->StatusPoll(); };
    form->Button6->click();
    const LevelRing &ring = w.History()->seconds;
    std::size_t calibration = 0;
    for (std::size_t i = 0; i < ring.size(); ++i)
        if (ring[i].kind == SecondKind::Calibration) {
            ++calibration;
            EXPECT_NE(ring[i].segment, ring[0].segment);
        }
    EXPECT_GE(calibration, 4u);
    const ExposureSummary s = w.History()->tally.summary();
    EXPECT_EQ(s.calibrationSeconds, calibration);
    EXPECT_LT(s.leqDb[kWeightingA], 80.0) << "the calibrator's 94 dB is not exposure";
    EXPECT_NE(text(w.TimeValue).find(std::to_string(calibration) + " s kalibracji"), std::string::npos)
        << text(w.TimeValue);
}

int64_t g_clockMs = 0;
int64_t testClock() { return g_clockMs; }

// The history's clock in the test's hand: one second a poll.
class LevelHistoryClockTest : public LevelHistoryWindowTest {
protected:
    void SetUp() override {
        LevelHistoryWindowTest::SetUp();
        g_clockMs = 1'800'000'000'000;
        setLevelHistoryClock(testClock);
    }
    void TearDown() override {
        setLevelHistoryClock(nullptr);
        LevelHistoryWindowTest::TearDown();
    }
    void Poll() {
        g_clockMs += 1000;
        form->MeterResultsTimer1Timer();
    }
    const LevelRing &Ring() const { return form->LevelHistoryForm->History()->seconds; }
};

TEST_F(LevelHistoryClockTest, AWeightingChangeMidHistoryKeepsTheEarlierSegmentsCaption) {
    TLevelHistoryForm &w = OpenOnCalibration();
    Poll();
    form->ComboBox15->setCurrentIndex(1);  // "Okno 2": the weighting can be chosen
    form->ComboBox15Change();
    Poll();
    Poll();
    const std::size_t before = Seconds();
    form->ComboBox13->setCurrentIndex(1);  // C
    form->ComboBox13Change();
    Poll();
    Poll();
    ASSERT_GT(Seconds(), before);
    // What was recorded stays A; the new seconds are C, in a segment of their own.
    for (std::size_t i = 0; i < before; ++i) EXPECT_EQ(Ring()[i].weighting, kWeightingA) << i;
    EXPECT_EQ(Ring().newest().weighting, kWeightingC);
    EXPECT_GT(Ring().newest().segment, Ring()[before - 1].segment);
    const ChartView &v = w.Chart->view();
    const ChartReduction r = reduceChart(Ring(), v.fromMs(), v.endMs, 600, kWeightingC);
    ASSERT_GE(r.captions.size(), 2u);
    EXPECT_EQ(r.captions.front().weighting, kWeightingA);
    EXPECT_EQ(r.captions.back().weighting, kWeightingC);
    // Figures: LAeq from the A seconds, LCeq from the C seconds.
    EXPECT_NE(text(w.LeqValue[kWeightingA]), "—");
    EXPECT_NE(text(w.LeqValue[kWeightingC]), "—");
    EXPECT_EQ(w.History()->tally.summary().secondsOf[kWeightingC],
              Seconds() - before - w.History()->tally.summary().missedSeconds);
}

TEST_F(LevelHistoryClockTest, AReconnectOfTheSameDosimeterAppendsAfterAGapAnotherGetsItsOwnHistory) {
    TLevelHistoryForm &w = OpenOnCalibration();
    Poll();
    Poll();
    const LevelHistory *first = w.History();
    const SecondRecord last = Ring().newest();
    vdosim_set_plugged(0);
    Poll();  // the failed exchange runs the disconnect handler
    ASSERT_TRUE(w.Frozen());
    g_clockMs += 60'000;
    vdosim_set_plugged(1);
    Connect();
    Enter(TabCalibration);
    DeviceLive();
    Poll();
    EXPECT_EQ(w.History(), first);
    EXPECT_EQ(Seconds(), 4u);
    EXPECT_EQ(Ring()[2].timeMs, last.timeMs);
    EXPECT_GE(Ring().newest().timeMs - last.timeMs, 60'000) << "after a gap";
    EXPECT_GT(Ring().newest().segment, last.segment);
    EXPECT_EQ(w.History()->tally.summary().missedSeconds, 0u) << "time outside live mode is a gap, not missed";
    EXPECT_EQ(text(w.TimeValue), "0:00:04 zmierzone, 0 s pominięte");

    // Another dosimeter: its own history; the first one's stays.
    Enter(TabSettings);
    vdosim_set_plugged(0);
    form->UsbInitTimer1Timer();
    vdosim_set_serial("S077777");
    vdosim_set_plugged(1);
    Connect();
    Enter(TabCalibration);
    DeviceLive();
    Poll();
    EXPECT_EQ(w.History()->serial, "S077777");
    EXPECT_EQ(Seconds(), 1u);
    EXPECT_EQ(w.Histories().size(), 2u);
    ASSERT_NE(w.Histories().find("S012345"), nullptr);
    EXPECT_EQ(w.Histories().find("S012345")->seconds.size(), 4u);
}

TEST_F(LevelHistoryClockTest, TwoSecondsWithoutAStatusShowTheStaleMarkAndThePlaceholder) {
    TLevelHistoryForm &w = OpenOnCalibration();
    Poll();
    ASSERT_NE(text(form->Label1), kLevelPlaceholder);
    g_clockMs += 1900;
    EXPECT_FALSE(w.CheckStale());
    EXPECT_NE(text(form->Label1), kLevelPlaceholder);
    g_clockMs += 1100;  // 3 s since the last status
    EXPECT_TRUE(w.CheckStale());
    EXPECT_TRUE(w.Stale());
    EXPECT_EQ(text(w.StateLabel), "Brak danych od 3 s.");
    for (const QLabel *l : {form->Label1, form->Label56, form->Label59, form->Label63})
        EXPECT_EQ(text(l), kLevelPlaceholder);
    EXPECT_EQ(text(form->Label67), kExposurePlaceholder);
    // A fresh status: live again.
    Poll();
    EXPECT_FALSE(w.Stale());
    EXPECT_EQ(text(w.StateLabel), "Na żywo.");
    EXPECT_NE(text(form->Label1), kLevelPlaceholder);
}

}  // namespace
}  // namespace vt::test

namespace vt::test {
namespace {

// The painter alone (Qt GUI): a quarter of an hour, A then C, at 60 dB.
TEST(LevelChartPainter, ActionLinesStayOffCAndZData) {
    LevelRing ring(2000);
    for (int t = 0; t < 900; ++t) {
        SecondRecord r;
        r.timeMs = 1'800'000'000'000 + int64_t(t) * 1000;
        r.measured = true;
        r.weighting = t < 450 ? kWeightingA : kWeightingC;
        r.segment = t < 450 ? 1 : 2;
        r.leq = r.min = r.max = 60.0f;
        ring.push(r);
    }
    LevelChartScene scene;
    scene.ring = &ring;
    scene.view.spanMs = 900'000;
    scene.view.endMs = ring.newest().timeMs + 1000;
    scene.shownWeighting = kWeightingA;
    QImage image(1000, 500, QImage::Format_RGB32);
    QPainter p(&image);
    paintLevelChart(p, image.rect(), scene);
    p.end();
    const QRect plot = levelChartPlotRect(image.rect());
    // The 87 dB(A) limit line is solid red: look for red along each half.
    auto redIn = [&](int x0, int x1) {
        int red = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = plot.top(); y < plot.bottom(); ++y) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() > 180 && c.green() < 40 && c.blue() < 40;
            }
        return red;
    };
    const int mid = plot.left() + plot.width() / 2;
    EXPECT_GT(redIn(plot.left() + plot.width() / 4, mid - 10), 50) << "over the A seconds";
    EXPECT_EQ(redIn(mid + 10, plot.right() - 10), 0) << "not over the C seconds";
}

}  // namespace
}  // namespace vt::test
