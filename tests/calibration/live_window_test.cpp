// The live view and the calibration run on the real window, with the virtual
// dosimeter in step mode (one second per status poll).
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cmath>
#include <string>

#include "calibration/live_ops.h"
#include "protocol/commands.h"
#include "protocol/settings_rules.h"
#include "process/process.h"
#include "text/window_texts.h"
#include "status/DeviceStatus.h"
#include "tests/support/window_fixture.h"
#include "usblink/TVt40Port.h"
#include "widgets/JvLED.h"

namespace vt::test {
namespace {

std::string text(const QLabel *l) { return l->text().toStdString(); }

// What the device was sent since the log was cleared, one entry a command.
struct Sent {
    uint32_t code;
    std::vector<uint8_t> payload;
};
std::vector<Sent> sent() {
    std::vector<Sent> out;
    for (const vdosim_transfer &t : Transfers()) {
        if (t.kind != VDOSIM_WRITE) continue;
        if (t.requested == 8) {
            out.push_back({uint32_t(t.data[0]) | uint32_t(t.data[1]) << 8, {}});
        } else if (!out.empty()) {
            out.back().payload.assign(t.data, t.data + t.data_len);
        }
    }
    return out;
}

DeviceSettings recordOf(const Sent &s) {
    DeviceSettings r;
    std::copy_n(s.payload.begin(), std::min(s.payload.size(), r.bytes.size()), r.bytes.begin());
    return r;
}

DeviceSettings deviceSettings() {
    DeviceSettings r;
    vdosim_get_settings(r.bytes.data());
    return r;
}

double levelOf(const QLabel *l) { return std::stod(text(l)); }

class LiveWindowTest : public WindowTest {
protected:
    void Enter(int tab) {
        form->SetActiveTab(tab);
        form->PageControl1Change();
    }
    // Connected, on "Kalibracja" with live mode on and the log cleared.
    void StartLive() {
        Connect();
        Enter(TabCalibration);
        ASSERT_TRUE(form->LiveModeOn);
        vdosim_log_clear();
        Dialogs().clear();
    }
    void Polls(int n) {
        for (int i = 0; i < n; ++i) form->StatusPoll();
    }
    void ChooseWindow(int index) {
        form->ComboBox15->setCurrentIndex(index);
        form->ComboBox15Change();
    }
    void ChooseMode(int weighting, int timeConstant) {
        form->ComboBox13->setCurrentIndex(weighting);
        form->ComboBox13Change();
        form->ComboBox14->setCurrentIndex(timeConstant);
        form->ComboBox14Change();
    }
};

class ServiceLiveWindowTest : public LiveWindowTest {
protected:
    bool serviceMode() const override { return true; }
};

TEST_F(LiveWindowTest, EnteringSendsTheAFastCopyThenStartsLiveModeAndLeavingRestoresTheRecord) {
    Connect();
    // The user's own settings: C, Slow.
    Settings.set(SettingsField::Weighting, 1);
    Settings.set(SettingsField::TimeConstant, 1);
    const DeviceSettings own = Settings;
    vdosim_log_clear();
    Enter(TabCalibration);

    const auto entry = sent();
    ASSERT_EQ(entry.size(), 2u);
    EXPECT_EQ(entry[0].code, WriteSettings);
    EXPECT_EQ(recordOf(entry[0]), liveModeSettings(own, 0, 0, form->CurrentClock()));
    EXPECT_EQ(entry[1].code, DeviceControl);
    EXPECT_EQ(entry[1].payload, std::vector<uint8_t>{StartLiveMode});
    EXPECT_TRUE(vdosim_is_live());
    EXPECT_TRUE(form->LiveModeOn);
    EXPECT_TRUE(form->RestorePending);
    EXPECT_EQ(Settings, own) << "the record itself is not changed";
    EXPECT_TRUE(form->MeterResultsTimer1->isActive());

    vdosim_log_clear();
    Enter(TabSettings);
    const auto leave = sent();
    ASSERT_EQ(leave.size(), 2u);
    EXPECT_EQ(leave[0].code, WriteSettings);
    DeviceSettings restored = own;
    setClockFields(restored, form->CurrentClock());
    EXPECT_EQ(recordOf(leave[0]), restored);
    EXPECT_EQ(leave[1].payload, std::vector<uint8_t>{Stop});
    EXPECT_FALSE(vdosim_is_live());
    EXPECT_FALSE(form->LiveModeOn);
    EXPECT_FALSE(form->RestorePending);
}

TEST_F(LiveWindowTest, WithoutServiceModeOnlyWindowOneIsShown) {
    vdosim_set_ambient(70.0);
    StartLive();
    Polls(3);
    EXPECT_FALSE(form->ComboBox15->isVisibleTo(form->TabSheet3));
    EXPECT_EQ(form->LiveWindow, 0);
    EXPECT_TRUE(form->Memo1->isVisibleTo(form->TabSheet3));
    EXPECT_TRUE(form->JvSpinEdit1->isVisibleTo(form->TabSheet3));
    for (QWidget *w : std::initializer_list<QWidget *>{form->Label56, form->Label59, form->Label63, form->Label67,
                                                       form->JvLED16, form->JvLED17})
        EXPECT_FALSE(w->isVisibleTo(form->TabSheet3)) << w->objectName().toStdString();
    EXPECT_EQ(text(form->Label5), "AFeq1");
    EXPECT_EQ(text(form->Label11), "Ref");
    EXPECT_NEAR(levelOf(form->Label1), 70.0, 6.0);
    EXPECT_EQ(form->Button2->text().toStdString(), "Start");
    EXPECT_TRUE(form->Button2->isEnabled());
    EXPECT_FALSE(form->Button3->isEnabled()) << "recording only in service mode";
    // Another entry after leaving: window 1 again.
    Enter(TabSettings);
    Enter(TabCalibration);
    EXPECT_EQ(form->LiveWindow, 0);
    EXPECT_TRUE(form->Memo1->isVisibleTo(form->TabSheet3));
}

TEST_F(ServiceLiveWindowTest, WindowTwoCaptionsFollowTheSelectorsAndZShowsZPk) {
    StartLive();
    ChooseWindow(1);
    EXPECT_TRUE(sent().empty()) << "moving to window 2 sends nothing";
    ChooseMode(1, 2);  // C, Impuls
    EXPECT_EQ(text(form->Label5), "CIeq1");
    EXPECT_EQ(text(form->Label11), "CImn");
    EXPECT_EQ(text(form->Label58), "CImx");
    EXPECT_EQ(text(form->Label62), "CPk");
    EXPECT_EQ(text(form->Label61), "O");
    EXPECT_EQ(text(form->Label66), "vr");
    EXPECT_TRUE(form->Label66->isVisibleTo(form->TabSheet3));
    EXPECT_TRUE(form->JvLED16->isVisibleTo(form->TabSheet3));
    EXPECT_EQ(form->Button2->text().toStdString(), "Resetuj");
    EXPECT_TRUE(form->Button2->isEnabled());

    vdosim_log_clear();
    form->ComboBox13->setCurrentIndex(2);
    form->ComboBox13Change();
    EXPECT_EQ(text(form->Label62), "ZPk");
    EXPECT_EQ(text(form->Label5), "ZIeq1");
    // Only the mode is written; live mode goes on.
    const auto s = sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].code, WriteSettings);
    EXPECT_EQ(recordOf(s[0]).get(SettingsField::Weighting), 2u);
    EXPECT_EQ(recordOf(s[0]).get(SettingsField::TimeConstant), 2u);
    EXPECT_TRUE(form->MeterResultsTimer1->isActive());

    Polls(2);
    EXPECT_NE(text(form->Label1), "___.__");
    EXPECT_NE(text(form->Label56), "___.__");
    EXPECT_NE(text(form->Label63), "___.__");
}

TEST_F(ServiceLiveWindowTest, WindowTwoToOneRestartsAFastLiveModeAndTwoToThreeSendsNothing) {
    StartLive();
    ChooseWindow(1);
    ChooseMode(1, 1);  // C, Slow
    vdosim_log_clear();
    ChooseWindow(0);
    auto s = sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].code, WriteSettings);
    EXPECT_EQ(recordOf(s[0]), liveModeSettings(Settings, 0, 0, form->CurrentClock()));
    EXPECT_EQ(s[1].payload, std::vector<uint8_t>{StartLiveMode});
    EXPECT_EQ(text(form->Label5), "AFeq1");
    EXPECT_EQ(form->ComboBox13->currentIndex(), 0);
    EXPECT_FALSE(form->ComboBox13->isEnabled());
    EXPECT_EQ(form->Button2->text().toStdString(), "Start");

    ChooseWindow(1);
    ChooseMode(1, 1);
    vdosim_log_clear();
    ChooseWindow(2);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(text(form->Label5), "CSeq");
    EXPECT_EQ(text(form->Label61), "E");
    EXPECT_EQ(text(form->Label68), "Pa\u00B2h");
    EXPECT_TRUE(QFontMetrics(form->Label68->font()).inFontUcs4(0x00B2)) << "the unit's font has a superscript two";
    EXPECT_FALSE(form->JvLED16->isVisibleTo(form->TabSheet3));
}

TEST_F(ServiceLiveWindowTest, WindowThreeShowsAuxTotalAtOnceThenTheDoseAndResetujRestartsTheRun) {
    vdosim_set_calibrator(94.0);
    StartLive();
    Polls(4);
    ChooseWindow(2);
    // AuxTotal / Seconds at once: the simulator sums whole dB levels.
    EXPECT_EQ(text(form->Label67), " 94.00");
    form->StatusPoll();
    EXPECT_NEAR(levelOf(form->Label1), 94.0, 0.02);
    // Five seconds of 94 dB: 5 · 10^9.4 / (10^8 · 24.922873 · 3600) Pa²h.
    EXPECT_EQ(text(form->Label67), "  0.001");
    vdosim_set_calibrator(124.0);
    Polls(60);
    EXPECT_EQ(text(form->Label67), " 16.799");  // 65 s, 60 of them at 124 dB

    vdosim_set_calibrator(94.0);
    vdosim_log_clear();
    form->Button2Click();  // "Resetuj"
    const auto s = sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].code, WriteSettings);
    form->StatusPoll();
    EXPECT_EQ(text(form->Label67), "  0.000") << "the run starts afresh";
    EXPECT_NEAR(levelOf(form->Label1), 94.0, 0.02);
}

TEST_F(ServiceLiveWindowTest, AStateOtherThanFinishedBlanksEveryLiveLabel) {
    vdosim_set_ambient(75.0);
    for (int window : {0, 1, 2}) {
        SCOPED_TRACE(window);
        StartLive();
        // Every entry lays out window 1, whichever window the last live mode showed.
        EXPECT_TRUE(form->Memo1->isVisibleTo(form->TabSheet3));
        EXPECT_EQ(text(form->Label5), "AFeq1");
        ChooseWindow(window);
        Polls(2);
        ASSERT_NE(text(form->Label1), "___.__");
        vdosim_set_state(WarmUp);
        form->StatusPoll();
        for (QLabel *l : {form->Label1, form->Label56, form->Label59, form->Label63})
            EXPECT_EQ(text(l), "___.__") << l->objectName().toStdString();
        EXPECT_EQ(text(form->Label67), "___.___");
        vdosim_set_state(Finished);
        Enter(TabSettings);
    }
}

class CalibrationRunTest : public LiveWindowTest {
protected:
    // Every turn of the wait runs one status poll (the timer's job).
    void PollWhileWaiting() {
        form->CalibrationWaitHook = [this] {
            if (form->CalibrationRunning) {
                duringWait.push_back({text(form->Label1), form->Button2->isEnabled(), form->Button3->isEnabled(),
                                      form->ComboBox15->isEnabledTo(form->PageControl1), form->PageControlEnabled(),
                                      form->JvSpinEdit1->isEnabledTo(form->PageControl1)});
                if (onWait) onWait(++turns);
            }
            form->StatusPoll();
        };
    }
    struct Look {
        std::string level;
        bool start, append, selector, tabs, lref;
    };
    std::vector<Look> duringWait;
    std::function<void(int)> onWait;
    int turns = 0;
};

TEST_F(CalibrationRunTest, ARunOnADeviceReadingHighByOnePointThreeDecibelsCorrectsIt) {
    vdosim_set_calibrator(94.0);
    vdosim_set_sensitivity_error(1.3);
    vdosim_set_level_offset(0.5f);
    StartLive();
    // A gain left by an earlier calibration is replaced, not built upon.
    Settings.set(SettingsField::CalibrationGain, uint32_t(kUnityCalibrationGain * 1.05));
    Polls(2);
    EXPECT_NEAR(levelOf(form->Label1), 95.3, 0.02);
    ASSERT_TRUE(form->Button2->isEnabled());

    PollWhileWaiting();
    vdosim_log_clear();
    form->Button2Click();

    auto s = sent();
    ASSERT_GE(s.size(), 5u);
    // The record's firmware was read at connect: the run does not ask again.
    EXPECT_EQ(s[0].code, WriteSettings);
    EXPECT_EQ(recordOf(s[0]).get(SettingsField::CalibrationGain), kUnityCalibrationGain) << "measured at gain 1";
    EXPECT_EQ(s[1].payload, std::vector<uint8_t>{StartLiveMode});
    std::size_t polls = 0;
    for (std::size_t i = 2; i + 2 < s.size(); ++i) polls += s[i].code == ReadStatus;
    EXPECT_GE(polls, 5u) << "no level is read before the fifth second";
    EXPECT_EQ(s[s.size() - 2].code, WriteSettings);
    EXPECT_EQ(s.back().payload, std::vector<uint8_t>{StartLiveMode});

    const double expectedGain = kUnityCalibrationGain * std::pow(10.0, -1.3 / 20.0);
    EXPECT_NEAR(double(Settings.get(SettingsField::CalibrationGain)), expectedGain, expectedGain * 2e-5);
    EXPECT_EQ(recordOf(s[s.size() - 2]), liveModeSettings(Settings, 0, 0, form->CurrentClock()));
    ASSERT_EQ(Dialogs().shown().size(), 1u) << "the result (calibration_records_window_test)";
    EXPECT_EQ(Dialogs().shown()[0].title, "Kalibracja");

    ASSERT_FALSE(duringWait.empty());
    for (const Look &l : duringWait) {
        EXPECT_EQ(l.level, "___.__");
        EXPECT_FALSE(l.start || l.append || l.selector || l.tabs || l.lref);
    }
    EXPECT_FALSE(form->CalibrationRunning);
    EXPECT_TRUE(form->JvSpinEdit1->isEnabledTo(form->PageControl1));
    EXPECT_TRUE(form->ComboBox15->isEnabledTo(form->PageControl1));
    EXPECT_TRUE(form->MeterResultsTimer1->isActive());

    form->CalibrationWaitHook = nullptr;
    Polls(2);
    EXPECT_NEAR(levelOf(form->Label1), 94.0, 0.02) << "Laf equals Lref";
    EXPECT_TRUE(form->Button2->isEnabled());
    EXPECT_TRUE(form->PageControlEnabled());
    // Leaving live mode gives the device the record with its new gain.
    Enter(TabSettings);
    EXPECT_EQ(deviceSettings().get(SettingsField::CalibrationGain), Settings.get(SettingsField::CalibrationGain));
}

TEST_F(CalibrationRunTest, ARejectedRunWritesNothingAndKeepsTheRecordsGain) {
    for (double calibrator : {94.0 - 2.6, 94.0 + 2.6}) {
        SCOPED_TRACE(calibrator);
        vdosim_set_calibrator(calibrator);
        StartLive();
        Polls(1);  // "Start" is usable once a level is shown
        vdosim_log_clear();
        const uint32_t gain = Settings.get(SettingsField::CalibrationGain);
        Dialogs().clear();
        PollWhileWaiting();
        form->Button2Click();
        ASSERT_EQ(Dialogs().shown().size(), 1u);
        const auto box = Dialogs().shown()[0];
        EXPECT_EQ(box.title, "Błąd kalibracji");
        // The fixed text, and one line that shows how far off the microphone reads.
        EXPECT_EQ(box.text,
                  "Sprawdź czy kalibrator został włączony oraz czy został poprawnie nasunięty na mikrofon.\n" +
                      std::string(calibrator < 94.0 ? "Zmierzony poziom: 91.40 dB, odchyłka od Lref: -2.60 dB."
                                                    : "Zmierzony poziom: 96.60 dB, odchyłka od Lref: +2.60 dB."));
        EXPECT_EQ(box.icon, platform::MsgIcon::None);
        EXPECT_FALSE(box.hadOwner);
        EXPECT_EQ(Settings.get(SettingsField::CalibrationGain), gain);
        const auto s = sent();
        ASSERT_GE(s.size(), 3u);
        // The record's firmware was read at connect: nothing but the run's own exchanges.
        EXPECT_EQ(s[0].code, WriteSettings);
        for (std::size_t i = 2; i < s.size(); ++i) EXPECT_EQ(s[i].code, ReadStatus);
        EXPECT_EQ(deviceSettings().get(SettingsField::CalibrationGain), kUnityCalibrationGain)
            << "gain 1 for the rest of live mode";
        EXPECT_FALSE(form->CalibrationRunning);
        EXPECT_TRUE(form->Button2->isEnabled());
        form->CalibrationWaitHook = nullptr;
        Enter(TabSettings);
        EXPECT_EQ(deviceSettings().get(SettingsField::CalibrationGain), gain) << "the restore brings it back";
    }
}

TEST_F(CalibrationRunTest, LinkLostDuringTheWaitEndsTheRunWithNothingWritten) {
    vdosim_set_calibrator(94.0);
    StartLive();
    Polls(1);
    const uint32_t gain = Settings.get(SettingsField::CalibrationGain);
    PollWhileWaiting();
    onWait = [](int turn) {
        if (turn == 2) vdosim_inject_fault(VDOSIM_FAULT_SHORT_HEADER_READ);
    };
    form->Button2Click();

    const auto s = sent();
    std::size_t writes = 0;
    for (const Sent &x : s) writes += x.code == WriteSettings;
    EXPECT_EQ(writes, 1u) << "only the gain-1 start";
    EXPECT_EQ(Settings.get(SettingsField::CalibrationGain), gain);
    ASSERT_EQ(Dialogs().shown().size(), 1u);
    EXPECT_EQ(Dialogs().shown()[0].title, "Niepoprawna odpowiedź");
    EXPECT_FALSE(form->CalibrationRunning);
    EXPECT_FALSE(form->MeterResultsTimer1->isActive());
    EXPECT_TRUE(form->JvSpinEdit1->isEnabledTo(form->PageControl1));
    EXPECT_TRUE(form->ComboBox15->isEnabledTo(form->PageControl1));
    EXPECT_TRUE(form->PageControlEnabled()) << "the tab row of the device-absent window";
    EXPECT_LT(turns, 5);

    // The next probe connects again; the tab works as before.
    form->CalibrationWaitHook = nullptr;
    StartLive();
    Polls(1);
    EXPECT_TRUE(form->Button2->isEnabled());
    EXPECT_EQ(form->Button2->text().toStdString(), "Start");
}

TEST_F(CalibrationRunTest, TheDeviceLeavingFinishedEndsTheRunWithNothingWritten) {
    vdosim_set_calibrator(94.0);
    StartLive();
    Polls(1);
    PollWhileWaiting();
    onWait = [](int turn) {
        if (turn == 2) vdosim_set_state(Running);
    };
    form->Button2Click();
    std::size_t writes = 0;
    for (const Sent &x : sent()) writes += x.code == WriteSettings;
    EXPECT_EQ(writes, 1u);
    EXPECT_TRUE(Dialogs().shown().empty()) << "no calibration message";
    EXPECT_FALSE(form->CalibrationRunning);
    EXPECT_TRUE(form->MeterResultsTimer1->isActive()) << "the poll goes on and follows the device";
    EXPECT_FALSE(form->TabShown(TabCalibration));
    EXPECT_EQ(text(form->Label1), "___.__");
    EXPECT_FALSE(form->Button2->isEnabled()) << "no \"Start\" beside the placeholder";
}

TEST_F(CalibrationRunTest, ClosingTheWindowDuringTheWaitEndsTheRun) {
    vdosim_set_calibrator(94.0);
    StartLive();
    Polls(1);
    const uint32_t gain = Settings.get(SettingsField::CalibrationGain);
    PollWhileWaiting();
    onWait = [this](int turn) {
        if (turn == 2) form->close();
    };
    form->Button2Click();
    std::size_t writes = 0;
    for (const Sent &x : sent()) writes += x.code == WriteSettings;
    EXPECT_EQ(writes, 1u);
    EXPECT_EQ(Settings.get(SettingsField::CalibrationGain), gain);
    EXPECT_FALSE(form->CalibrationRunning);
    EXPECT_FALSE(form->MeterResultsTimer1->isActive()) << "a closed window polls no more";
    EXPECT_LT(turns, 5);
}

TEST_F(ServiceLiveWindowTest, AListClosedWithoutAChangeRestartsThePoll) {
    StartLive();
    for (QComboBox *box : {form->ComboBox15, form->ComboBox13}) {
        SCOPED_TRACE(box->objectName().toStdString());
        if (box == form->ComboBox13) ChooseWindow(1);
        ASSERT_TRUE(form->MeterResultsTimer1->isActive());
        box->showPopup();
        QApplication::processEvents();
        EXPECT_FALSE(form->MeterResultsTimer1->isActive()) << "an open list stops the poll";
        box->hidePopup();
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_TRUE(form->MeterResultsTimer1->isActive());
    }
}

}  // namespace
}  // namespace vt::test
