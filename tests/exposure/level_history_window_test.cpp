// The "Historia poziomu" window on the real main window and the virtual
// dosimeter: opened from the live tabs, fed by the status poll in state 1
// only, frozen when live mode ends, its summary from the exposure functions,
// and its exports.
#include <QApplication>
#include <QFile>
#include <QWheelEvent>
#include <QImage>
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
#include "exposure/level_log.h"
#include "protocol/command_exchange.h"
#include "text/window_texts.h"
#include "status/DeviceStatus.h"
#include "tests/support/window_fixture.h"
#include "widgets/LevelChart.h"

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
    std::size_t Points() const { return form->LevelHistoryForm->History().points.size(); }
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
    EXPECT_EQ(w.windowTitle().toStdString(), "Historia poziomu");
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

TEST_F(LevelHistoryWindowTest, CtrlHOpensItFromTheLiveTabOnly) {
    Connect();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keySequence(form.get(), QKeySequence(QStringLiteral("Ctrl+H")));  // on "Ustawienia"
    EXPECT_EQ(form->LevelHistoryForm, nullptr);
    Enter(TabCalibration);
    DeviceLive();
    form->MeterResultsTimer1Timer();
    QTest::keySequence(form.get(), QKeySequence(QStringLiteral("Ctrl+H")));
    ASSERT_NE(form->LevelHistoryForm, nullptr);
    EXPECT_TRUE(form->LevelHistoryForm->isVisible());
}

TEST_F(LevelHistoryWindowTest, APointPerPollInStateOneAndNoneInOtherStates) {
    OpenOnCalibration();
    EXPECT_TRUE(form->LevelHistoryForm->Recording());
    EXPECT_EQ(Points(), 1u);
    for (int i = 0; i < 3; ++i) form->MeterResultsTimer1Timer();
    EXPECT_EQ(Points(), 4u);
    EXPECT_EQ(form->LevelHistoryForm->History().points.newest().level.seconds, StatusBuffer.seconds());

    for (int state : {Running, WarmUp, PowerOff}) {
        vdosim_set_state(state);
        form->MeterResultsTimer1Timer();
        EXPECT_EQ(StatusBuffer.state(), state);
    }
    EXPECT_EQ(Points(), 4u);
    vdosim_set_state(Finished);
    form->MeterResultsTimer1Timer();
    EXPECT_EQ(Points(), 5u);
    // Moving to "Pomiar" keeps the session.
    Enter(TabResults);
    form->MeterResultsTimer1Timer();
    EXPECT_EQ(Points(), 6u);
}

TEST_F(LevelHistoryWindowTest, FreezesWhenLiveModeEndsAndStartsAfreshWithTheNextLiveMode) {
    TLevelHistoryForm &w = OpenOnCalibration();
    form->MeterResultsTimer1Timer();
    form->MeterResultsTimer1Timer();
    Enter(TabInfo);  // ends live mode; its own status poll adds nothing
    EXPECT_TRUE(w.Frozen());
    EXPECT_FALSE(w.Recording());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Points(), 3u);
    EXPECT_NE(w.windowTitle().toStdString().find("zatrzymany"), std::string::npos);
    EXPECT_NE(w.StateLabel->text().toStdString().find("Zatrzymany"), std::string::npos);
    EXPECT_TRUE(w.Chart->frozen());
    form->MeterResultsTimer1Timer();
    EXPECT_EQ(Points(), 3u);

    Enter(TabCalibration);
    EXPECT_TRUE(w.Recording());
    EXPECT_FALSE(w.Frozen());
    EXPECT_EQ(Points(), 0u);
    EXPECT_EQ(w.windowTitle().toStdString(), "Historia poziomu");
}

TEST_F(LevelHistoryWindowTest, FreezesWhenTheDeviceIsLost) {
    TLevelHistoryForm &w = OpenOnCalibration();
    form->MeterResultsTimer1Timer();
    vdosim_set_plugged(0);
    form->MeterResultsTimer1Timer();  // the failed exchange runs the disconnect handler
    EXPECT_TRUE(w.Frozen());
    EXPECT_EQ(Points(), 2u);
}

TEST_F(LevelHistoryWindowTest, ScrollingBackOrZoomingStopsTheAutomaticScrolling) {
    TLevelHistoryForm &w = OpenOnCalibration();
    form->MeterResultsTimer1Timer();
    ChartView &view = w.Chart->view();
    EXPECT_TRUE(view.follow);
    EXPECT_EQ(view.endMs, w.History().points.newest().timeMs + 1000);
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
    EXPECT_EQ(view.endMs, w.History().points.newest().timeMs + 1000);

    QTest::mousePress(w.Chart, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    QTest::mouseMove(w.Chart, at.toPoint() + QPoint(100, 0));
    QTest::mouseRelease(w.Chart, Qt::LeftButton, Qt::NoModifier, at.toPoint() + QPoint(100, 0));
    EXPECT_FALSE(view.follow);
    EXPECT_LT(view.endMs, w.History().points.newest().timeMs);  // dragged back in time
}

TEST_F(LevelHistoryWindowTest, SummaryIsTheExposureOfTheDevicesData) {
    vdosim_set_level_offset(0.5f);
    vdosim_set_ambient(141.0);  // loud enough for the input to clip now and then
    TLevelHistoryForm &w = OpenOnCalibration();
    uint32_t overloads = StatusBuffer.ovr1s() ? 1 : 0;
    for (int i = 0; i < 20; ++i) {
        form->MeterResultsTimer1Timer();
        if (StatusBuffer.ovr1s()) ++overloads;
        if (i == 9) vdosim_set_ambient(88.0);
    }
    ASSERT_GT(StatusBuffer.seconds(), 0u);
    const double laeq = equivalentLevelDb(StatusBuffer.energyTotal(), StatusBuffer.seconds(), form->LevelOffset);
    const double lex = lex8hDb(laeq, StatusBuffer.seconds());
    const double dose = dailyDosePercent(lex);
    const double pa2h = soundExposurePa2h(StatusBuffer.energyTotal(), form->LevelOffset);
    ASSERT_TRUE(std::isfinite(laeq));
    ASSERT_GT(overloads, 0u);
    ASSERT_LT(overloads, 20u);

    auto number = [](const QLabel *l) { return std::stod(l->text().toStdString()); };
    EXPECT_EQ(text(w.LaeqCaption), "LAeq od startu:");
    EXPECT_NEAR(number(w.LaeqValue), laeq, 0.0101);
    EXPECT_LE(number(w.LaeqValue), laeq + 1e-4);  // truncated, never rounded up
    EXPECT_NEAR(number(w.Lex8hValue), lex, 0.0101);
    EXPECT_NEAR(number(w.DoseValue), dose, 0.0101);
    EXPECT_NEAR(number(w.ExposureValue), pa2h, 0.00101);
    EXPECT_EQ(text(w.OverloadValue), std::to_string(overloads) + " s");
    RunningExposure expected;
    expected.laeq = laeq;
    expected.lex8h = lex;
    expected.dosePercent = dose;
    expected.exposurePa2h = pa2h;
    const ExposureSummary s = exposureSummaryOf(expected, overloads, 0);
    EXPECT_EQ(text(w.LaeqValue), s.laeq);
    EXPECT_EQ(text(w.Lex8hValue), s.lex8h);
    EXPECT_EQ(text(w.DoseValue), s.dose);
    EXPECT_EQ(text(w.ExposureValue), s.exposure);
}

TEST(LevelHistorySummary, OtherWeightingsHaveNoDailyExposure) {
    RunningExposure e;
    e.laeq = 94.567;
    e.lex8h = 80.0;
    e.dosePercent = 31.6;
    e.exposurePa2h = 0.0129;
    const ExposureSummary c = exposureSummaryOf(e, 2, 1);
    EXPECT_EQ(c.laeqCaption, "LCeq od startu:");
    EXPECT_EQ(c.laeq, "94.56 dB");
    EXPECT_EQ(c.lex8h, "—");
    EXPECT_EQ(c.dose, "—");
    EXPECT_EQ(c.exposure, "0.012 Pa²h");
    EXPECT_EQ(c.overloads, "2 s");
    RunningExposure none;
    none.laeq = none.lex8h = std::nan("");
    EXPECT_EQ(exposureSummaryOf(none, 0, 0).laeq, "___.__ dB");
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
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, levelLogHeader());
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u);
    const LevelPoint &last = w.History().points.newest();
    EXPECT_EQ(lines.back(), levelLogLine(isoLocalTime(last.timeMs / 1000), last.level, last.exposure));
    // The calibrator's level in the leq_db column (third).
    const std::string afterTwo = lines.back().substr(lines.back().find(',', lines.back().find(',') + 1) + 1);
    EXPECT_NEAR(std::stod(afterTwo), 94.0, 0.05) << lines.back();

    // A cancelled dialog writes nothing; an unwritable path says so.
    Dialogs().queueSavePath(std::nullopt);
    w.DataButton->click();
    Dialogs().queueSavePath(startDir + "/no/such/dir/x.csv");
    w.DataButton->click();
    ASSERT_EQ(Dialogs().shown().size(), 2u);  // the live-tab question, then the failure
    EXPECT_EQ(Dialogs().shown()[1].text, "Nie można zapisać pliku.");
}

}  // namespace
}  // namespace vt::test
