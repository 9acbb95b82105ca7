// The tab switchboard on the real window: the "Informacje" refresh, the two
// live-tab confirmations and their No paths, and nothing sent without a link.
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "protocol/commands.h"
#include "tests/support/window_fixture.h"
#include "usblink/TVt40Port.h"

namespace vt::test {
namespace {

std::string text(const QLabel *l) { return l->text().toStdString(); }

class TabsTest : public WindowTest {
protected:
    void Enter(int tab) {
        form->SetActiveTab(tab);
        form->PageControl1Change();
    }
};

TEST_F(TabsTest, InformacjeReadsMemoryFirmwareAndStatusInOrder) {
    Connect();
    vdosim_log_clear();
    Enter(3);
    EXPECT_EQ(CommandsSent(), (std::vector<uint32_t>{WriteSettings, ReadMemoryInfo, ReadFirmware, ReadStatus}));
    EXPECT_EQ(text(form->Label35), "Dozymetr VT-40 v1.07 2009-03-12");
    EXPECT_EQ(text(form->Label31), "Pamięć zainicjowana poprawnie.");
    EXPECT_EQ(text(form->Label42), "FAT16");
    EXPECT_EQ(text(form->Label47), "1886MB");
    EXPECT_TRUE(form->Label47->isVisibleTo(form->TabSheet4));
    EXPECT_EQ(text(form->Label24), "Pomiar zakończony");
    EXPECT_TRUE(form->Button5->isEnabled());
    EXPECT_FALSE(form->Button4->isEnabled());
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_FALSE(form->Button2->isEnabled());
    EXPECT_FALSE(form->Button3->isEnabled());
    EXPECT_TRUE(form->PageControlEnabled());
    EXPECT_FALSE(form->MeterResultsTimer1->isActive());
    EXPECT_EQ(form->PreviousTabIndex, 3);
}

TEST_F(TabsTest, FirmwareWithoutZeroByteEndsWithThePayload) {
    vdosim_set_firmware("v2.00", 0);
    Connect();
    Enter(3);
    EXPECT_EQ(text(form->Label35), "Dozymetr VT-40 v2.00");
}

TEST_F(TabsTest, InformacjeAfterAFailedWriteSendsNothingMoreOnTheDeadLink) {
    Connect();
    vdosim_log_clear();
    vdosim_inject_fault(VDOSIM_FAULT_SHORT_PAYLOAD_WRITE);
    Enter(3);
    // The failed write took the link down: the memory and firmware questions
    // and the poll that end the entry fail without reaching the device.
    EXPECT_EQ(CommandsSent(), (std::vector<uint32_t>{WriteSettings}));
    EXPECT_EQ(text(form->Label35), "Trwa pobieranie informacji ...");
    ASSERT_EQ(Dialogs().shown().size(), 1u);
    EXPECT_EQ(Dialogs().shown()[0].title, "Niepoprawna odpowiedź");
    EXPECT_EQ(form->windowTitle().toStdString(), "VtConf : Szukam urządzenia...");
    EXPECT_EQ(form->Port->LinkState, LinkNone);
}

TEST_F(TabsTest, InformacjeWithoutLinkSendsNothingAndKeepsWaitingTexts) {
    Enter(3);
    EXPECT_TRUE(Transfers().empty());
    EXPECT_EQ(text(form->Label31), "Trwa pobieranie informacji ...");
    EXPECT_EQ(text(form->Label35), "Trwa pobieranie informacji ...");
    EXPECT_FALSE(form->Label42->isVisibleTo(form->TabSheet4));
    EXPECT_FALSE(form->Button2->isEnabled());
}

TEST_F(TabsTest, NoToCalibrationFromSettingsReturnsToSettingsWithTheTimerOff) {
    Connect();
    Dialogs().queueAnswer(platform::MsgAnswer::No);
    Enter(2);
    ASSERT_EQ(Dialogs().shown().size(), 1u);
    const auto box = Dialogs().shown()[0];
    EXPECT_EQ(box.title, "Procedura kalibracji");
    EXPECT_EQ(box.text, "Czy chcesz uruchomić procedurę kalibracji?");
    EXPECT_EQ(box.icon, platform::MsgIcon::Question);
    EXPECT_EQ(box.buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(form->ActiveTab(), 0);
    EXPECT_EQ(form->PreviousTabIndex, 0);
    EXPECT_TRUE(form->PageControlEnabled());
    EXPECT_FALSE(form->MeterResultsTimer1->isActive());
    EXPECT_FALSE(form->LiveModeOn);
}

TEST_F(TabsTest, YesToCalibrationStartsThePollWithTheTabsLocked) {
    Connect();
    Dialogs().queueAnswer(platform::MsgAnswer::Yes);
    Enter(2);
    EXPECT_EQ(form->ActiveTab(), 2);
    EXPECT_EQ(form->PreviousTabIndex, 2);
    EXPECT_TRUE(form->MeterResultsTimer1->isActive());
    EXPECT_FALSE(form->PageControlEnabled());
    form->StatusPoll();  // the device reports Finished
    EXPECT_TRUE(form->PageControlEnabled());
}

class ServiceTabsTest : public TabsTest {
protected:
    bool serviceMode() const override { return true; }
};

TEST_F(ServiceTabsTest, NoToPomiarFromCalibrationKeepsTheCalibrationPollRunning) {
    Connect();
    Dialogs().queueAnswer(platform::MsgAnswer::Yes);
    Enter(2);
    Dialogs().queueAnswer(platform::MsgAnswer::No);
    Enter(4);
    const auto shown = Dialogs().shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].title, "Procedura pomiaru");
    EXPECT_EQ(shown[1].text, "Czy chcesz uruchomić procedurę pomiaru?");
    EXPECT_EQ(shown[1].icon, platform::MsgIcon::Question);
    EXPECT_EQ(form->ActiveTab(), 2);
    EXPECT_EQ(form->PreviousTabIndex, 2);
    EXPECT_TRUE(form->PageControlEnabled());
    EXPECT_TRUE(form->MeterResultsTimer1->isActive());
}

TEST_F(ServiceTabsTest, DeviceLostWhileTheQuestionIsOpenEndsTheEntry) {
    for (int tab : {2, 4}) {
        SCOPED_TRACE(tab);
        vdosim_set_plugged(1);
        Connect();
        ASSERT_EQ(form->Port->LinkState, LinkOpen);
        Dialogs().whileShown = [this] {
            vdosim_set_plugged(0);
            form->UsbInitTimer1Timer();  // a hot-plug tick inside the box
        };
        Dialogs().queueAnswer(platform::MsgAnswer::Yes);
        Enter(tab);
        EXPECT_EQ(form->ActiveTab(), 0);
        EXPECT_EQ(form->PreviousTabIndex, 0);
        EXPECT_FALSE(form->MeterResultsTimer1->isActive());
        EXPECT_TRUE(form->PageControlEnabled());
        EXPECT_FALSE(form->Button2->isEnabled());
        EXPECT_FALSE(form->Button3->isEnabled());
        EXPECT_EQ(form->Button2->text().toStdString(), "Odczytaj");
        EXPECT_EQ(form->windowTitle().toStdString(), "VtConf : Szukam urządzenia...");
    }
}

TEST_F(ServiceTabsTest, YesToPomiarGivesTheButtonsItsJobs) {
    Connect();
    Dialogs().queueAnswer(platform::MsgAnswer::Yes);
    Enter(4);
    EXPECT_EQ(form->Button2->text().toStdString(), "Eksportuj");
    EXPECT_EQ(form->Button3->text().toStdString(), "Zapisz wyn.");
    EXPECT_TRUE(form->Button2->isEnabled());
    EXPECT_TRUE(form->Button3->isEnabled());
    EXPECT_TRUE(form->MeterResultsTimer1->isActive());
}

TEST_F(TabsTest, ZegarWritesTheSettingsUnchangedAndDisablesTheButtons) {
    Connect();
    vdosim_log_clear();
    Enter(1);
    EXPECT_EQ(CommandsSent(), (std::vector<uint32_t>{WriteSettings}));
    uint8_t written[256];
    ASSERT_TRUE(vdosim_last_written_settings(written));
    EXPECT_TRUE(std::equal(std::begin(written), std::end(written), Settings.bytes.begin()));
    EXPECT_FALSE(form->Button2->isEnabled());
    EXPECT_FALSE(form->Button3->isEnabled());
    EXPECT_TRUE(form->PageControlEnabled());
}

TEST_F(ServiceTabsTest, CalibrationEnteredStraightFromPomiarTakesItsOwnCaptions) {
    Connect();
    Dialogs().queueAnswer(platform::MsgAnswer::Yes);
    Enter(4);
    form->LiveModeOn = true;  // as the live view leaves it
    Dialogs().queueAnswer(platform::MsgAnswer::Yes);
    Enter(2);
    EXPECT_EQ(form->Button2->text().toStdString(), "Start");
    EXPECT_EQ(form->Button3->text().toStdString(), "Zapisz wyn.");
    EXPECT_TRUE(form->LiveModeOn);
}

TEST_F(TabsTest, ClosedLinkSendsNothingFromAnyButtonOrTab) {
    Connect();
    // A failed transfer leaves the device attached and its handle held, but the link closed.
    vdosim_inject_fault(VDOSIM_FAULT_SHORT_HEADER_READ);
    form->Button2Click();
    ASSERT_EQ(form->Port->LinkState, LinkNone);
    vdosim_log_clear();
    Dialogs().clear();

    form->Button2Click();
    form->Button3Click();
    form->Button4Click();
    form->Button5Click();
    form->StatusPoll();
    for (int tab : {0, 1, 3}) Enter(tab);
    EXPECT_TRUE(Transfers().empty());
    EXPECT_TRUE(Dialogs().shown().empty());
    EXPECT_FALSE(form->TabShown(2));
    EXPECT_FALSE(form->Button2->isEnabled());
}

}  // namespace
}  // namespace vt::test
