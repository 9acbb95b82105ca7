// Connection supervision on the real window and the virtual dosimeter: connect
// and disconnect handling, the bad-response message, the Rx/Tx lamps and the
// hand-off of callbacks that come from another thread.
#include <QCoreApplication>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <thread>

#include "platform/dialogs.h"
#include "platform/instance_guard.h"
#include "platform/platform.h"
#include "protocol/commands.h"
#include "tests/support/window_fixture.h"
#include "usblink/TVt40Port.h"
#include "widgets/JvLED.h"

namespace vt::test {
namespace {

const char *const kBadResponseTitle = "Niepoprawna odpowiedź";
const char *const kBadResponseText =
    "Wykryto niepoprawną odpowiedź dozymetru na komendę protokołu komunikacji. Proszę odłączyć kabel USB od "
    "dozymetru odczekać chwilę po czym podłączyć ponownie kabel do portu USB urządzenia.";

std::string caption(const TVtConfMainForm &f) { return f.windowTitle().toStdString(); }

std::vector<bool> visibleTabs(const TVtConfMainForm &f) {
    std::vector<bool> v;
    for (int i = 0; i < 5; ++i) v.push_back(f.TabShown(i));
    return v;
}

void expectDeviceAbsent(const TVtConfMainForm &f) {
    EXPECT_EQ(caption(f), "VtConf : Szukam urządzenia...");
    EXPECT_EQ(visibleTabs(f), (std::vector<bool>{true, false, false, true, false}));
    EXPECT_EQ(f.ActiveTab(), 0);
    EXPECT_EQ(f.PreviousTabIndex, 0);
    EXPECT_FALSE(f.Button2->isEnabled());
    EXPECT_FALSE(f.Button3->isEnabled());
    EXPECT_FALSE(f.MeterResultsTimer1->isActive());
    EXPECT_EQ(f.Label24->text().toStdString(), "Trwa pobieranie informacji ...");
    EXPECT_EQ(f.Label35->text().toStdString(), "Trwa pobieranie informacji ...");
    EXPECT_FALSE(f.Label47->isVisibleTo(f.TabSheet4));
    for (const StatusStrip &s : f.Strips) {
        EXPECT_FALSE(s.Rx->status());
        EXPECT_FALSE(s.Tx->status());
        EXPECT_FALSE(s.State->status());
    }
}

size_t messagesWithTitle(const std::string &title) {
    size_t n = 0;
    for (const auto &s : Dialogs().shown())
        if (s.title == title) ++n;
    return n;
}

// Wraps the scripted dialogs and notes whether the hot-plug timer ran while
// each box was up.
class TimerWatchingDialogs : public platform::DialogService {
public:
    explicit TimerWatchingDialogs(QTimer *&timer) : timer_(timer) {}
    platform::MsgAnswer messageBox(void *owner, const std::string &title, const std::string &text,
                                   platform::MsgIcon icon, platform::MsgButtons buttons) override {
        timerRanDuringBox = timerRanDuringBox || (timer_ && timer_->isActive());
        return Dialogs().messageBox(owner, title, text, icon, buttons);
    }
    std::optional<std::string> saveFileName(void *owner, const platform::SaveFileRequest &r) override {
        return Dialogs().saveFileName(owner, r);
    }
    bool timerRanDuringBox = false;

private:
    QTimer *&timer_;
};

using SupervisionTest = WindowTest;

// The connect's exchanges: the settings read, programmed and read back, then
// the firmware, read after them for the records and the level history.
const std::vector<uint32_t> kConnectExchanges = {ReadSettings, WriteSettings, ReadSettings, ReadFirmware};

TEST_F(SupervisionTest, ConnectShowsTabsCaptionAndSynchronisesSettings) {
    vdosim_set_serial("A12345");
    Connect();
    EXPECT_EQ(caption(*form), "VtConf : Dozymetr VT-40 12345");
    EXPECT_EQ(visibleTabs(*form), (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(CommandsSent(), kConnectExchanges);
    EXPECT_EQ(form->ActiveTab(), 0);
    EXPECT_EQ(form->PreviousTabIndex, 0);
    EXPECT_TRUE(form->Button2->isEnabled());
    EXPECT_TRUE(form->UsbInitTimer1->isActive());
    EXPECT_FALSE(form->MeterResultsTimer1->isActive());
    EXPECT_TRUE(Dialogs().shown().empty());
}

TEST_F(SupervisionTest, WithoutASettingsFileConnectProgramsTheEditorsStartValuesAndKeepsTheDevicesOwn) {
    uint8_t device[256];
    vdosim_get_settings(device);
    Connect();
    uint8_t written[256];
    ASSERT_TRUE(vdosim_last_written_settings(written));
    // Weighting A, Fast, history off, 0 days 08:00:00, start 07:00:00, start
    // off, the constant 1; then triggers off and RMS sources.
    const uint8_t editor[] = {0, 0, 0, 0, 8, 0, 0, 7, 0, 0, 0, 1};
    for (std::size_t i = 0; i < sizeof editor; ++i) EXPECT_EQ(written[i], editor[i]) << "byte " << i;
    for (std::size_t i : {14, 15, 19, 20, 21, 24}) EXPECT_EQ(written[i], 0) << "byte " << i;
    // The device's levels, reserved word, calibration and own bytes go back unchanged.
    for (std::size_t i : {12, 13, 16, 17, 18, 22, 23}) EXPECT_EQ(written[i], device[i]) << "byte " << i;
    for (std::size_t i = 32; i < 256; ++i) ASSERT_EQ(written[i], device[i]) << "byte " << i;
    // The clock fields carry the PC's date.
    const QDate today = QDate::currentDate();
    EXPECT_EQ(written[25] | written[26] << 8, today.year());
    EXPECT_EQ(written[27], today.month());
}

TEST_F(SupervisionTest, ConnectTakesTheLevelOffsetAndDecodesTheDescription) {
    vdosim_set_level_offset(1.5f);
    vdosim_set_description(
        "Mi\xEA"
        "dzy");  // code page 1250
    vdosim_set_serial("");
    Connect();
    EXPECT_EQ(form->LevelOffset, 1.5f);
    EXPECT_EQ(caption(*form), "VtConf : Między ");
}

TEST_F(SupervisionTest, UnpluggingAnIdleDeviceReturnsToSearchingWithoutMessage) {
    Connect();
    vdosim_set_plugged(0);
    form->UsbInitTimer1Timer();
    expectDeviceAbsent(*form);
    EXPECT_TRUE(Dialogs().shown().empty());
}

TEST_F(SupervisionTest, ShortReplyDuringConnectShowsTheMessageOnceAndTheNextTickReconnects) {
    vdosim_inject_fault(VDOSIM_FAULT_SHORT_PAYLOAD_READ);  // the first ReadSettings reply
    Connect();

    expectDeviceAbsent(*form);
    ASSERT_EQ(Dialogs().shown().size(), 1u);
    const auto box = Dialogs().shown()[0];
    EXPECT_EQ(box.title, kBadResponseTitle);
    EXPECT_EQ(box.text, kBadResponseText);
    EXPECT_EQ(box.icon, platform::MsgIcon::None);
    EXPECT_EQ(box.buttons, platform::MsgButtons::Ok);
    EXPECT_TRUE(form->UsbInitTimer1->isActive());
    EXPECT_EQ(CommandsSent(), (std::vector<uint32_t>{ReadSettings}));

    Connect();
    EXPECT_EQ(caption(*form), "VtConf : Dozymetr VT-40 012345");
    EXPECT_EQ(visibleTabs(*form), (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(CommandsSent(), kConnectExchanges);
    EXPECT_EQ(Dialogs().shown().size(), 1u);
}

TEST_F(SupervisionTest, NoProbeRunsWhileTheBadResponseMessageIsUp) {
    Connect();
    ASSERT_TRUE(form->UsbInitTimer1->isActive());
    TimerWatchingDialogs watcher(form->UsbInitTimer1);
    platform::setDialogService(&watcher);
    vdosim_inject_fault(VDOSIM_FAULT_SHORT_HEADER_READ);
    form->Button2Click();
    platform::setDialogService(&Dialogs());
    EXPECT_EQ(messagesWithTitle(kBadResponseTitle), 1u);
    EXPECT_FALSE(watcher.timerRanDuringBox);
    EXPECT_TRUE(form->UsbInitTimer1->isActive());
    expectDeviceAbsent(*form);
}

class ServiceSupervisionTest : public WindowTest {
protected:
    bool serviceMode() const override { return true; }
};

TEST_F(ServiceSupervisionTest, PomiarShownOnConnectAndHiddenOnDisconnect) {
    EXPECT_FALSE(form->TabShown(4));
    Connect();
    EXPECT_EQ(visibleTabs(*form), (std::vector<bool>{true, true, true, true, true}));
    vdosim_set_plugged(0);
    form->UsbInitTimer1Timer();
    EXPECT_FALSE(form->TabShown(4));
}

// Counts how often each whole lamp group came on; every begin callback is
// followed by a look at all five lamps of its group.
struct LampCounter {
    static inline TVtConfMainForm *form = nullptr;
    static inline int rxOn = 0, txOn = 0;
    static inline bool allOff = true;
    static bool group(bool rx, bool on) {
        for (const StatusStrip &s : form->Strips)
            if ((rx ? s.Rx : s.Tx)->status() != on) return false;
        return true;
    }
    static void rxBegin() {
        TVtConfMainForm::PortRxBegin();
        if (group(true, true)) ++rxOn;
    }
    static void txBegin() {
        TVtConfMainForm::PortTxBegin();
        if (group(false, true)) ++txOn;
    }
    static void rxEnd() {
        TVtConfMainForm::PortRxEnd();
        allOff = allOff && group(true, false);
    }
    static void txEnd() {
        TVtConfMainForm::PortTxEnd();
        allOff = allOff && group(false, false);
    }
    static void install(TVtConfMainForm &f) {
        form = &f;
        rxOn = txOn = 0;
        allOff = true;
        f.Port->OnRxBegin = rxBegin;
        f.Port->OnRxEnd = rxEnd;
        f.Port->OnTxBegin = txBegin;
        f.Port->OnTxEnd = txEnd;
    }
};

TEST_F(SupervisionTest, ADeviceHeldByAnotherProgramIsNamedAndConnectsOnceReleased) {
    // The window's port takes device locks as the program does; this test
    // holds the dosimeter as vtconf-cli would.
    struct DeviceLocksOn {
        DeviceLocksOn() { useDeviceLocks(true); }
        ~DeviceLocksOn() { useDeviceLocks(false); }
    } locks;
    setDeviceLockHolderName("vtconf-cli");
    DeviceClaim cli = claimDevice("S012345");
    setDeviceLockHolderName("VtConf");
    ASSERT_NE(cli.lock, nullptr);
    const std::string held = "Dozymetr 012345 jest zajęty przez vtconf-cli (pid " +
                             std::to_string(platform::processId()) + "); połączenie nastąpi po jego zwolnieniu.";

    Connect();
    EXPECT_NE(form->Port->LinkState, LinkOpen);
    EXPECT_EQ(caption(*form), "VtConf : Szukam urządzenia...") << "the caption of a search stays";
    EXPECT_EQ(visibleTabs(*form), (std::vector<bool>{true, false, false, true, false}));
    EXPECT_EQ(form->Label78->text().toStdString(), held);
    EXPECT_TRUE(CommandsSent().empty()) << "a held device is not even opened";
    form->UsbInitTimer1Timer();  // the next tick: still held, still said
    EXPECT_EQ(form->Label78->text().toStdString(), held);

    // Released: the next hot-plug tick connects, and the line says what it programmed.
    cli.lock.reset();
    form->UsbInitTimer1Timer();
    EXPECT_EQ(form->Port->LinkState, LinkOpen);
    EXPECT_EQ(caption(*form), "VtConf : Dozymetr VT-40 012345");
    EXPECT_TRUE(form->Label78->text().startsWith("Zaprogramowano ")) << form->Label78->text().toStdString();
    EXPECT_EQ(form->Label80->text().toStdString(), "012345") << "the serial on \"Informacje\"";

    // Held while unplugged and gone: nothing is said of it any more.
    vdosim_set_plugged(0);
    form->UsbInitTimer1Timer();
    EXPECT_TRUE(form->Label78->text().isEmpty());
    EXPECT_EQ(form->Label80->text().toStdString(), "—");
    cli = claimDevice("S012345");
    vdosim_set_plugged(1);
    form->UsbInitTimer1Timer();
    EXPECT_FALSE(form->Label78->text().isEmpty());
    vdosim_set_plugged(0);
    form->UsbInitTimer1Timer();
    EXPECT_TRUE(form->Label78->text().isEmpty());
}

TEST_F(SupervisionTest, RxLampsLightPerReadAndTxLampsPerWrite) {
    Connect();
    LampCounter::install(*form);
    form->Button2Click();  // ReadSettings: an 8-byte command, a header and a 256-byte payload back
    std::vector<uint32_t> then = kConnectExchanges;
    then.push_back(ReadSettings);
    EXPECT_EQ(CommandsSent(), then);
    EXPECT_EQ(LampCounter::txOn, 1);
    EXPECT_EQ(LampCounter::rxOn, 2);
    EXPECT_TRUE(LampCounter::allOff);
}

TEST_F(SupervisionTest, MinimisedWindowLeavesTheLampsAlone) {
    Connect();
    LampCounter::install(*form);
    form->setWindowState(Qt::WindowMinimized);
    form->Button2Click();
    EXPECT_EQ(LampCounter::txOn + LampCounter::rxOn, 0);
}

// A transfer on another thread, as the formatting worker makes them.
void exchangeOnWorker(TVt40Port &port, CommandCode code) {
    std::thread worker([&port, code] {
        CommandFrame command;
        command.set(code);
        ResponseFrame reply;
        exchange(port, command, reply);
    });
    worker.join();
}

TEST_F(SupervisionTest, FailureOnAnotherThreadIsHandedToTheWindowThread) {
    Connect();
    vdosim_inject_fault(VDOSIM_FAULT_SHORT_HEADER_READ);
    exchangeOnWorker(*form->Port, ReadMemoryInfo);

    // Nothing of the window changed on the worker, and it did not wait for the box.
    EXPECT_EQ(form->Port->LinkState, LinkNone);
    EXPECT_EQ(caption(*form), "VtConf : Dozymetr VT-40 012345");
    EXPECT_TRUE(Dialogs().shown().empty());

    QCoreApplication::processEvents();
    expectDeviceAbsent(*form);
    EXPECT_EQ(messagesWithTitle(kBadResponseTitle), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(messagesWithTitle(kBadResponseTitle), 1u);

    // The device is still attached: the next probe connects again.
    Connect();
    EXPECT_EQ(form->Port->LinkState, LinkOpen);
    EXPECT_EQ(visibleTabs(*form), (std::vector<bool>{true, true, true, true, false}));
}

TEST_F(SupervisionTest, LampsOfAnotherThreadGoOnAndOffOnTheWindowThread) {
    Connect();
    exchangeOnWorker(*form->Port, ReadFirmware);
    QCoreApplication::processEvents();
    for (const StatusStrip &s : form->Strips) {
        EXPECT_FALSE(s.Rx->status());
        EXPECT_FALSE(s.Tx->status());
    }
    EXPECT_TRUE(Dialogs().shown().empty());
}

TEST_F(SupervisionTest, DisconnectPendingFromAnotherThreadRunsBeforeTheNextConnect) {
    Connect();
    vdosim_inject_fault(VDOSIM_FAULT_SHORT_PAYLOAD_READ);
    exchangeOnWorker(*form->Port, ReadStatus);
    // The probe comes before the window got to the queued disconnect.
    Connect();
    EXPECT_EQ(messagesWithTitle(kBadResponseTitle), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(messagesWithTitle(kBadResponseTitle), 1u);
    EXPECT_EQ(caption(*form), "VtConf : Dozymetr VT-40 012345");
    EXPECT_EQ(visibleTabs(*form), (std::vector<bool>{true, true, true, true, false}));
}

TEST_F(SupervisionTest, PluggingTheDeviceInConnectsWithoutWaitingForTheTick) {
    vdosim_set_plugged(0);
    form->UsbInitTimer1->start();  // 3000 ms: it cannot tick within this test
    QCoreApplication::processEvents();
    ASSERT_EQ(caption(*form), "VtConf : Szukam urządzenia...");
    vdosim_log_clear();

    vdosim_set_plugged(1);
    QCoreApplication::processEvents();

    EXPECT_EQ(caption(*form), "VtConf : Dozymetr VT-40 012345");
    EXPECT_EQ(CommandsSent(), kConnectExchanges);
    EXPECT_EQ(visibleTabs(*form), (std::vector<bool>{true, true, true, true, false}));
    EXPECT_GT(form->UsbInitTimer1->remainingTime(), 2000) << "the connect started the tick afresh";
}

TEST_F(SupervisionTest, AQuickReplugBetweenTwoTicksConnectsAgainAtOnce) {
    Connect();
    ASSERT_EQ(form->Port->LinkState, LinkOpen);
    form->UsbInitTimer1->start();  // 3000 ms: it cannot tick within this test
    const int opens = vdosim_open_count();
    vdosim_log_clear();

    vdosim_set_plugged(0);
    vdosim_set_plugged(1);
    QCoreApplication::processEvents();

    EXPECT_EQ(vdosim_open_count(), opens + 1) << "the new plug-in is opened";
    EXPECT_EQ(form->Port->LinkState, LinkOpen);
    EXPECT_EQ(caption(*form), "VtConf : Dozymetr VT-40 012345");
    EXPECT_EQ(CommandsSent(), kConnectExchanges);
    EXPECT_TRUE(Dialogs().shown().empty()) << "an unplug, not a bad reply";
    vdosim_log_clear();
    form->ReadSettingsFromDevice();
    EXPECT_EQ(CommandsSent(), std::vector<uint32_t>{ReadSettings});
    EXPECT_EQ(form->Port->LinkState, LinkOpen);
}

TEST_F(SupervisionTest, ADeviceArrivingWhileAMessageBoxIsUpIsProbedAsSoonAsItCloses) {
    Connect();
    form->UsbInitTimer1->start();  // 3000 ms: it cannot tick within this test
    Dialogs().whileShown = [] {
        // Out and in again while the box is up; its event loop takes the notices.
        vdosim_set_plugged(0);
        vdosim_set_plugged(1);
        QCoreApplication::processEvents();
    };
    vdosim_inject_fault(VDOSIM_FAULT_SHORT_HEADER_READ);
    form->ReadSettingsFromDevice();
    Dialogs().whileShown = nullptr;
    ASSERT_EQ(messagesWithTitle(kBadResponseTitle), 1u);
    EXPECT_EQ(caption(*form), "VtConf : Szukam urządzenia...");

    vdosim_log_clear();
    int ticks = 0;
    QObject::connect(form->UsbInitTimer1, &QTimer::timeout, [&ticks] { ++ticks; });
    EXPECT_TRUE(PumpUntil([this] { return form->Port->LinkState == LinkOpen; }));
    EXPECT_EQ(ticks, 0) << "connected by the arrival, not by a tick";
    EXPECT_EQ(caption(*form), "VtConf : Dozymetr VT-40 012345");
    EXPECT_EQ(CommandsSent(), kConnectExchanges);
    EXPECT_EQ(messagesWithTitle(kBadResponseTitle), 1u);
}

TEST_F(SupervisionTest, AnArrivalProbesOnlyWhereATickCouldRun) {
    // The fixture stops the tick, as the connect sequence and the link's
    // message boxes do: an arrival then waits, and so does the first probe.
    vdosim_set_plugged(0);
    vdosim_set_plugged(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(caption(*form), "VtConf : Szukam urządzenia...");
    EXPECT_EQ(vdosim_open_count(), 0);

    // A window whose tick runs looks for the device as soon as it is up.
    DestroyWindow();
    form = std::make_unique<TVtConfMainForm>();
    QCoreApplication::processEvents();
    EXPECT_EQ(caption(*form), "VtConf : Dozymetr VT-40 012345");
}

TEST_F(SupervisionTest, WindowClosesWhileAHandOffIsStillQueued) {
    Connect();
    vdosim_inject_fault(VDOSIM_FAULT_SHORT_HEADER_WRITE);
    exchangeOnWorker(*form->Port, FormatMemory);
    DestroyWindow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Dialogs().shown().empty());
}

}  // namespace
}  // namespace vt::test
