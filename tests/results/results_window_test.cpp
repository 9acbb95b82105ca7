// Memory formatting through the worker, and the results table with its export,
// on the real window with the virtual dosimeter.
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

#include "protocol/command_exchange.h"
#include "protocol/commands.h"
#include "results/FormatMemoryThread.h"
#include "results/ResultsTable.h"
#include "tests/support/window_fixture.h"
#include "tests/support/without_dac_override.h"
#include "usblink/TVt40Port.h"
#include "widgets/JvWaitingGradient.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

std::string text(const QLabel *l) { return l->text().toStdString(); }

std::size_t Count(const std::vector<uint32_t> &codes, uint32_t code) {
    return std::size_t(std::count(codes.begin(), codes.end(), code));
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FormatTest : public WindowTest {
protected:
    void TearDown() override {
        vdosim_hold_format(0);  // never leave a worker waiting on a held reply
        WindowTest::TearDown();
    }
    void Enter(int tab) {
        form->SetActiveTab(tab);
        form->PageControl1Change();
    }
    // Connected, on "Informacje", with the memory shown.
    void ConnectOnInfoTab() {
        Connect();
        Enter(3);
        vdosim_log_clear();
        Dialogs().clear();
    }
    void ClickFormatYes() {
        Dialogs().queueAnswer(platform::MsgAnswer::Yes);
        form->Button1Click();
    }
    // The job is under way and its busy look is on the screen.
    bool WaitUntilFormatting() {
        return PumpUntil([this] { return form->WorkerBusy() && !form->JvWaitingGradient1->isHidden(); });
    }
    // The job has ended and the window has taken its end.
    bool WaitUntilIdle() {
        return PumpUntil([this] { return form->Worker->Idle() && !form->WorkerBusy(); });
    }
    void DeferredEntry(int tab);
};

TEST_F(FormatTest, NoLeavesTheWorkerIdleYesFormatsWithTheBusyBar) {
    vdosim_set_memory_info(0, 1000000);  // a card without a file system
    ConnectOnInfoTab();
    EXPECT_EQ(text(form->Label31), "Błędny system plków FAT !");
    ASSERT_TRUE(form->Button1->isEnabled());

    Dialogs().queueAnswer(platform::MsgAnswer::No);
    form->Button1Click();
    ASSERT_EQ(Dialogs().shown().size(), 1u);
    const auto box = Dialogs().shown()[0];
    EXPECT_EQ(box.title, "Formatowanie pamięci");
    EXPECT_EQ(box.text,
              "OSTRZEŻENIE: Formatowanie wymaże WSZYSTKIE dane na tym dysku. Wybierz przycisk TAK, aby sformatować "
              "dysk lub przycisk NIE, aby zamknąć.");
    EXPECT_EQ(box.icon, platform::MsgIcon::Question);
    EXPECT_EQ(box.buttons, platform::MsgButtons::YesNoDefaultNo) << "Enter answers Nie";
    EXPECT_TRUE(form->Worker->Idle());
    EXPECT_FALSE(form->WorkerBusy());

    vdosim_hold_format(1);
    ClickFormatYes();
    ASSERT_TRUE(WaitUntilFormatting());
    EXPECT_TRUE(form->JvWaitingGradient1->active());
    EXPECT_FALSE(form->Button1->isEnabled());
    for (QPushButton *b : {form->Button2, form->Button3, form->Button4, form->Button5}) EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(form->MeterResultsTimer1->isActive());

    ClickFormatYes();  // a second click while busy
    vdosim_hold_format(0);
    ASSERT_TRUE(WaitUntilIdle());

    EXPECT_EQ(CommandsSent(), (std::vector<uint32_t>{FormatMemory, ReadMemoryInfo}));
    EXPECT_TRUE(form->JvWaitingGradient1->isHidden());
    EXPECT_FALSE(form->JvWaitingGradient1->active());
    EXPECT_EQ(text(form->Label31), "Pamięć zainicjowana poprawnie.");
    EXPECT_EQ(text(form->Label42), "FAT16");
    EXPECT_EQ(text(form->Label47), "488MB");
    for (QLabel *l : {form->Label32, form->Label33, form->Label42, form->Label47}) EXPECT_FALSE(l->isHidden());
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_EQ(form->Port->LinkState, LinkOpen);
}

TEST_F(FormatTest, LinkLostDuringTheFormatEndsTheJob) {
    struct Way {
        const char *name;
        std::function<void()> lose;
    };
    const Way ways[] = {
        {"no reply to FormatMemory", [] { vdosim_inject_fault(VDOSIM_FAULT_FORMAT_NO_REPLY); }},
        {"unplugged while formatting",
         [this] {
             vdosim_hold_format(1);
             ClickFormatYes();
             ASSERT_TRUE(WaitUntilFormatting());
             vdosim_set_plugged(0);
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        vdosim_set_plugged(1);
        ConnectOnInfoTab();
        way.lose();
        if (!form->WorkerBusy()) ClickFormatYes();
        ASSERT_TRUE(WaitUntilIdle());
        vdosim_hold_format(0);
        form->UsbInitTimer1->stop();  // the test plugs the device in again itself

        EXPECT_FALSE(form->WorkerBusy());
        EXPECT_TRUE(form->JvWaitingGradient1->isHidden());
        EXPECT_FALSE(form->Button1->isEnabled());
        EXPECT_EQ(form->Port->LinkState, LinkNone);
        EXPECT_EQ(Count(CommandsSent(), ReadMemoryInfo), 0u);
        ASSERT_FALSE(Dialogs().shown().empty());
        EXPECT_EQ(Dialogs().shown().back().title, "Niepoprawna odpowiedź");

        // Back again: once the memory is shown, formatting starts again.
        vdosim_set_plugged(1);
        ConnectOnInfoTab();
        ASSERT_TRUE(form->Button1->isEnabled());
        ClickFormatYes();
        ASSERT_TRUE(WaitUntilIdle());
        EXPECT_EQ(CommandsSent(), (std::vector<uint32_t>{FormatMemory, ReadMemoryInfo}));
    }
}

// Enters `tab` while a format runs: the entry waits, sends nothing, and the
// first poll after the format repeats it.
void FormatTest::DeferredEntry(int tab) {
    ConnectOnInfoTab();
    vdosim_hold_format(1);
    ClickFormatYes();
    ASSERT_TRUE(WaitUntilFormatting());

    Dialogs().clear();
    Dialogs().queueAnswer(platform::MsgAnswer::Yes);
    Enter(tab);
    form->MeterResultsTimer1->stop();  // the test runs the poll itself
    EXPECT_TRUE(form->TabEntryRetry);
    if (tab == 2) {
        EXPECT_FALSE(form->LiveModeOn);
        EXPECT_EQ(text(form->Label1), "___.__");
        EXPECT_EQ(text(form->Label67), "___.___");
        EXPECT_FALSE(form->Button2->isEnabled());
    }
    EXPECT_EQ(CommandsSent(), (std::vector<uint32_t>{FormatMemory})) << "nothing between the format and its reply";
    vdosim_hold_format(0);
    ASSERT_TRUE(WaitUntilIdle());

    vdosim_log_clear();
    Dialogs().clear();
    Dialogs().queueAnswer(platform::MsgAnswer::Yes);
    form->StatusPoll();
    EXPECT_FALSE(form->TabEntryRetry);
    const auto sent = CommandsSent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), WriteSettings);
    EXPECT_EQ(sent.back(), ReadStatus);
    if (tab == 3) {
        EXPECT_EQ(Count(sent, ReadMemoryInfo), 1u);
        EXPECT_EQ(text(form->Label31), "Pamięć zainicjowana poprawnie.");
        EXPECT_TRUE(Dialogs().shown().empty());
    } else {
        EXPECT_EQ(Count(sent, DeviceControl), 1u) << "live mode starts now";
        ASSERT_EQ(Dialogs().shown().size(), 1u);
        EXPECT_EQ(Dialogs().shown()[0].title, "Procedura kalibracji");
    }
}

TEST_F(FormatTest, KalibracjaWhileBusyIsDeferredAndTheNextPollRepeatsIt) { DeferredEntry(2); }
TEST_F(FormatTest, InformacjeWhileBusyIsDeferredAndTheNextPollRepeatsIt) { DeferredEntry(3); }

TEST_F(FormatTest, ClosingWhileIdleSendsNothing) {
    ConnectOnInfoTab();
    DestroyWindow();
    EXPECT_TRUE(Transfers().empty());
}

TEST_F(FormatTest, ClosingWhileFormattingWaitsForTheJobAndKeepsEventsGoing) {
    ConnectOnInfoTab();
    vdosim_hold_format(1);
    ClickFormatYes();
    ASSERT_TRUE(WaitUntilFormatting());

    // Runs only if the close keeps processing events while it waits.
    bool ranDuringClose = false;
    QTimer::singleShot(0, [&ranDuringClose] {
        ranDuringClose = true;
        vdosim_hold_format(0);
    });
    DestroyWindow();
    EXPECT_TRUE(ranDuringClose);
    // The job ran to its end, and nothing else was sent.
    EXPECT_EQ(CommandsSent(), (std::vector<uint32_t>{FormatMemory, ReadMemoryInfo}));
    const auto log = Transfers();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().kind, VDOSIM_READ);
    EXPECT_EQ(log.back().transferred, 5u) << "the memory information was read";
}

TEST_F(FormatTest, AStatusPollDuringAFormatSendsNothing) {
    ConnectOnInfoTab();
    vdosim_hold_format(1);
    ClickFormatYes();
    ASSERT_TRUE(WaitUntilFormatting());
    Dialogs().queueAnswer(platform::MsgAnswer::Yes);
    Enter(2);  // deferred; its poll is what would send
    ASSERT_TRUE(form->TabEntryRetry);
    // Should the poll wait for the format after all, the format ends meanwhile.
    QTimer::singleShot(0, [] { vdosim_hold_format(0); });
    form->StatusPoll();
    EXPECT_EQ(CommandsSent(), std::vector<uint32_t>{FormatMemory});
    EXPECT_TRUE(form->TabEntryRetry) << "the entry was tried again and is still deferred";
    EXPECT_TRUE(form->WorkerBusy());
    vdosim_hold_format(0);
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(CommandsSent(), (std::vector<uint32_t>{FormatMemory, ReadMemoryInfo}));
}

TEST_F(FormatTest, ClosingWhileTheWindowWaitsForTheLockLetsTheFormatFinish) {
    ConnectOnInfoTab();
    vdosim_hold_format(1);
    ClickFormatYes();
    ASSERT_TRUE(WaitUntilFormatting());
    ASSERT_TRUE(PumpUntil([] { return vdosim_reads_in_progress() > 0; })) << "the worker waits for the reply";

    bool closed = false;
    QTimer::singleShot(0, form.get(), [&] {
        // The format ends while the close waits for it.
        QTimer::singleShot(0, [] { vdosim_hold_format(0); });
        closed = form->close();
    });
    form->ReadSettingsFromDevice();  // waits for the lock the worker holds; the close comes meanwhile
    ASSERT_TRUE(closed);
    EXPECT_EQ(CommandsSent(), (std::vector<uint32_t>{FormatMemory, ReadMemoryInfo})) << "nothing after the close";
    const auto log = Transfers();
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const vdosim_transfer &t) { return t.kind == VDOSIM_ABORT; }));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().kind, VDOSIM_READ);
    EXPECT_EQ(log.back().transferred, 5u) << "the memory information was read";
}

// ---- results table ---------------------------------------------------------

class ResultsTest : public WindowTest {
protected:
    bool serviceMode() const override { return true; }

    // Connected, on "Pomiar" with its buttons, the status timer left to the test.
    void ConnectOnResultsTab() {
        Connect();
        form->SetActiveTab(4);
        Dialogs().queueAnswer(platform::MsgAnswer::Yes);
        form->PageControl1Change();
        form->MeterResultsTimer1->stop();
        // The tab takes input once a poll has seen the device idle.
        form->MeterResultsTimer1Timer();
        Dialogs().clear();
    }
    void SetTable(const std::vector<table_results_t> &rows) {
        ResultsTable = rows;
        form->StringGrid1->setRowCount(int(rows.size()));
    }
    void PressBackspace(QWidget *target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QString(QChar(8)));
        QCoreApplication::sendEvent(target, &press);
    }
    std::string Export(const std::string &path) {
        Dialogs().queueSavePath(path);
        form->Button2Click();
        return ReadFile(path);
    }
    const std::string kHeading = "Lp.\tLeq\tSplmn\tSplmx\tPeak\tOvr\t\r\n";
};

TEST_F(ResultsTest, BackspaceOnTheFirstOfThreeRows) {
    ConnectOnResultsTab();
    const table_results_t first{" 61.00", " 60.00", " 62.00", " 70.00", "0"};
    const table_results_t second{" 71.25", " 70.50", " 72.75", " 80.00", "1"};
    const table_results_t live{" 81.00", " 80.00", " 82.00", " 90.00", "0"};
    SetTable({first});
    PressBackspace(form->StringGrid1);
    EXPECT_EQ(ResultsTable.size(), 1u) << "the one row stays";

    SetTable({first, second, live});
    form->StringGrid1->selectRow(0);
    PressBackspace(form->StringGrid1);
    ASSERT_EQ(ResultsTable.size(), 2u);
    EXPECT_EQ(ResultsTable[0].Leq, second.Leq);
    EXPECT_EQ(ResultsTable[1].Leq, live.Leq);
    EXPECT_EQ(form->StringGrid1->rowCount(), 2);
    EXPECT_EQ(resultsCellText(ResultsTable, 0, 0), "1");

    const std::string path = startDir + "/wyniki.txt";
    EXPECT_EQ(Export(path), kHeading + "1\t 71.25\t 70.50\t 72.75\t 80.00\t1\t\r\n");

    // Backspace on the right-hand button, on another tab, deletes the selected row too.
    form->SetActiveTab(0);
    form->Button3->setEnabled(true);
    form->StringGrid1->selectRow(1);
    PressBackspace(form->Button3);
    ASSERT_EQ(ResultsTable.size(), 1u);
    EXPECT_EQ(ResultsTable[0].Leq, second.Leq);
}

TEST_F(ResultsTest, RecordTwiceBeforeAPollExportsAPlaceholderRow) {
    ConnectOnResultsTab();
    ASSERT_EQ(sendDeviceControl(*form->Port, StartLiveMode), Ok);  // levels to record
    form->StatusPoll();
    const table_results_t polled = ResultsTable.back();
    ASSERT_NE(polled.Leq, "___.__");
    EXPECT_EQ(form->Button3->text().toStdString(), "Zapisz wyn.");
    ASSERT_TRUE(form->Button3->isEnabled());

    form->Button3Click();
    EXPECT_FALSE(form->Button3->isEnabled());
    form->Button3Click();
    ASSERT_EQ(ResultsTable.size(), 3u);
    EXPECT_EQ(form->StringGrid1->rowCount(), 3);
    EXPECT_EQ(form->StringGrid1->currentRow(), 2) << "the new row is selected";

    const std::string path = startDir + "/wyniki.txt";
    EXPECT_EQ(Export(path), kHeading + "1\t" + polled.Leq + "\t" + polled.Splmn + "\t" + polled.Splmx + "\t" +
                                polled.Peak + "\t" + polled.Ovr + "\t\r\n" +
                                "2\t___.__\t___.__\t___.__\t___.__\t0\t\r\n");
    ASSERT_EQ(Dialogs().saveRequests().size(), 1u);
    EXPECT_EQ(Dialogs().saveRequests()[0].proposedName, "wyniki.txt");
    EXPECT_EQ(Dialogs().saveRequests()[0].filter, "Pliki *.txt|*.txt");
    EXPECT_TRUE(Dialogs().shown().empty());
    for (const std::string &name : Names(startDir)) EXPECT_NE(name.front(), '.') << "no temporary file left: " << name;
}

TEST_F(ResultsTest, FailedExportShowsTheErrorAndLeavesNothingBehind) {
    ConnectOnResultsTab();
    SetTable({{" 61.00", " 60.00", " 62.00", " 70.00", "0"}, placeholderResultsRow()});
    const std::string older = "starsze wyniki\r\n";

    struct Case {
        const char *name;
        std::string folder, path;  // the folder the export goes to, and the chosen file
        std::function<void()> prepare;
        bool needsUnprivileged;
    };
    const std::string missing = startDir + "/brak";
    const std::string dirTarget = startDir + "/katalog";
    const std::string readOnly = startDir + "/tylko-odczyt";
    const Case cases[] = {
        {"folder does not exist", startDir, missing + "/wyniki.txt", [] {}, false},
        {"the chosen name is a folder", dirTarget, dirTarget + "/wyniki.txt",
         [&] { fs::create_directories(dirTarget + "/wyniki.txt"); }, false},
        {"read-only folder without the file", readOnly, readOnly + "/wyniki.txt",
         [&] {
             fs::create_directories(readOnly);
             chmod(readOnly.c_str(), 0555);
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<WithoutDacOverride> asUser;  // permissions count for root too
        if (c.needsUnprivileged) asUser.emplace();
        c.prepare();
        const auto before = fs::exists(c.folder) ? Names(c.folder) : std::vector<std::string>{};
        Dialogs().clear();
        Dialogs().queueSavePath(c.path);
        form->Button2Click();

        ASSERT_EQ(Dialogs().shown().size(), 1u);
        const auto box = Dialogs().shown()[0];
        EXPECT_EQ(box.title, "Błąd zapisu");
        EXPECT_EQ(box.text, "Nie udało się zapisać wyników do pliku:\n" + c.path);
        EXPECT_EQ(box.icon, platform::MsgIcon::Error);
        EXPECT_EQ(box.buttons, platform::MsgButtons::Ok);
        if (fs::exists(c.folder)) {
            EXPECT_EQ(Names(c.folder), before) << "no file left behind";
        }
        if (fs::is_regular_file(c.path)) {
            EXPECT_EQ(ReadFile(c.path), older);
        }
        chmod(readOnly.c_str(), 0755);
    }
}

TEST_F(ResultsTest, ExportRewritesAWritableFileInAReadOnlyFolderAndWritesThroughASymbolicLink) {
    ConnectOnResultsTab();
    SetTable({{" 61.00", " 60.00", " 62.00", " 70.00", "0"}, placeholderResultsRow()});
    const std::string expected = resultsExportBytes(ResultsTable);
    const std::string older(4 * expected.size(), 'x');  // longer: what is left of it must go

    struct Case {
        const char *name;
        std::string folder, chosen, written;  // the folder watched, the chosen path, the file that gets the bytes
        std::function<void()> prepare;
    };
    const std::string readOnly = startDir + "/tylko-odczyt";
    const std::string data = startDir + "/dane";
    const Case cases[] = {
        {"read-only folder over a writable file", readOnly, readOnly + "/wyniki.txt", readOnly + "/wyniki.txt",
         [&] {
             fs::create_directories(readOnly);
             std::ofstream(readOnly + "/wyniki.txt", std::ios::binary) << older;
             chmod(readOnly.c_str(), 0555);
         }},
        {"a symbolic link to a file in another folder", data, startDir + "/wyniki.txt", data + "/wyniki.txt",
         [&] {
             fs::create_directories(data);
             std::ofstream(data + "/wyniki.txt", std::ios::binary) << older;
             fs::create_symlink("dane/wyniki.txt", startDir + "/wyniki.txt");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WithoutDacOverride asUser;  // permissions count for root too
        c.prepare();
        const bool link = fs::is_symlink(c.chosen);
        const auto before = Names(c.folder);
        Dialogs().clear();
        Dialogs().queueSavePath(c.chosen);
        form->Button2Click();
        EXPECT_TRUE(Dialogs().shown().empty()) << "no error";
        EXPECT_EQ(ReadFile(c.written), expected);
        EXPECT_EQ(fs::is_symlink(c.chosen), link) << "the link stays a link";
        EXPECT_EQ(Names(c.folder), before) << "no file left behind";
        chmod(c.folder.c_str(), 0755);
    }
}

}  // namespace
}  // namespace vt::test
