// The window with a department store on a real PostgreSQL server: records
// sent from the worker's thread, "Historia kalibracji" with every workstation's
// history or this computer's with a note, a server that never answers holding
// nothing up; and a damaged row shown as damaged.
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <chrono>

#include "calibration/calibration_history_window.h"
#include "records/department.h"
#include "records/records.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/test_os.h"
#include "tests/support/window_fixture.h"
#include "text/window_texts.h"

namespace vt::test {
namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

records::CalibrationEvent otherCheck(int64_t utcMs) {
    records::CalibrationEvent e;
    e.uuid = records::newUuid();
    e.at = {utcMs, 3600};
    e.serial = "012345";
    e.kind = records::EventKind::Check;
    e.lrefDb = 94;
    e.levelBeforeDb = 94.1;
    e.deviationDb = 0.1;
    e.gainBefore = e.gainAfter = 1u << 30;
    e.accepted = true;
    e.by = {"vtconf-cli", "2.05", "bolek", "stanowisko-2"};
    return e;
}

class DepartmentWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        DestroyWindow();
        server = sharedPgServer();
        ASSERT_TRUE(server);
        const std::string db = server->newDatabase();
        ASSERT_FALSE(db.empty());
        records::ServerSetup done;
        std::string error;
        ASSERT_TRUE(records::initServer(server->url(db, "vtconf_owner"), done, error)) << error;
        clerk = server->url(db, "vtconf_clerk");
        local = startDir + "/data/vtconf/records.sqlite";
        SetEnv("XDG_DATA_HOME", startDir + "/data");
        vdosim_set_calibrator(94.0);
    }
    void TearDown() override {
        WindowTest::TearDown();
        UnsetEnv("XDG_DATA_HOME");
    }
    // The window with the records named `name`.
    void Open(const std::string &name) {
        SetEnv("VTCONF_RECORDS", name);
        CreateWindow();
    }
    std::string label() const { return form->CalibrationHistoryForm->Label1->text().toStdString(); }
    std::size_t onServer() {
        records::OpenedStore s = records::openServerRecords(clerk);
        std::vector<records::CalibrationEvent> events;
        EXPECT_TRUE(s.store && s.store->events(events)) << s.problem;
        return events.size();
    }

    PgTestServer *server = nullptr;
    std::string clerk, local;
};

TEST_F(DepartmentWindowTest, ACheckGoesToTheDepartmentAndTheHistoryIsEveryWorkstations) {
    {
        records::OpenedStore s = records::openServerRecords(clerk);
        ASSERT_TRUE(s.store && s.store->appendEvent(otherCheck(records::timestampNow().utcMs - 60000)));
    }
    Open(clerk);
    ASSERT_TRUE(form->Department);
    ASSERT_NO_FATAL_FAILURE(StartLiveOnCalibration());
    form->Button6->click();  // the check, kept here first
    ASSERT_EQ(Dialogs().shown().size(), 1u);
    EXPECT_TRUE(has(Dialogs().shown()[0].text, "Zapisano w historii kalibracji: " + local))
        << Dialogs().shown()[0].text;
    form->Department->drain();
    EXPECT_EQ(onServer(), 2u) << "sent from the worker";

    form->Button7->click();
    TCalibrationHistoryForm *h = form->CalibrationHistoryForm;
    ASSERT_TRUE(h && h->isVisible());
    EXPECT_EQ(h->Grid->rowCount(), 1) << "this computer's at once";
    EXPECT_TRUE(has(label(), "trwa pobieranie historii działu")) << label();
    ASSERT_TRUE(PumpUntil([&] { return has(label(), "ze wszystkich stanowisk"); })) << label();
    EXPECT_EQ(h->Grid->rowCount(), 2);
    EXPECT_TRUE(has(label(), "Dozymetr 012345 — 2 wpisy ze wszystkich stanowisk, baza działu postgresql://"))
        << label();
    // Who recorded it, in the row's hint: the other workstation's, older.
    EXPECT_TRUE(has(h->Grid->item(1, 0)->toolTip().toStdString(), "użytkownik bolek, stanowisko stanowisko-2"))
        << h->Grid->item(1, 0)->toolTip().toStdString();
}

TEST_F(DepartmentWindowTest, WithTheServerAwayTheHistoryIsThisComputersWithANote) {
    Open(clerk + "&port=1");
    ASSERT_NO_FATAL_FAILURE(StartLiveOnCalibration());
    form->Button6->click();
    form->Button7->click();
    ASSERT_TRUE(PumpUntil([&] { return has(label(), "Baza działu niedostępna"); })) << label();
    EXPECT_TRUE(has(label(), "historia tylko z tego komputera")) << label();
    EXPECT_TRUE(has(form->CalibrationHistoryForm->Label1->toolTip().toStdString(), "is not reachable"))
        << "why, on hover";
    EXPECT_EQ(form->CalibrationHistoryForm->Grid->rowCount(), 1);
    EXPECT_EQ(Dialogs().shown().size(), 1u) << "the check's result alone, no box about the server";
}

// A server that takes the connection and never answers holds nothing up:
// the check, the history window and closing go on at once.
TEST_F(DepartmentWindowTest, AServerThatNeverAnswersHoldsTheWindowUpNowhere) {
    const SilentServer silent;
    const auto started = std::chrono::steady_clock::now();
    Open(silent.url(60));
    ASSERT_NO_FATAL_FAILURE(StartLiveOnCalibration());
    form->Button6->click();
    form->Button7->click();
    EXPECT_TRUE(has(label(), "trwa pobieranie historii działu")) << label();
    EXPECT_EQ(form->CalibrationHistoryForm->Grid->rowCount(), 1);
    DestroyWindow();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "not the 60 s of the time-out";
}

// A row no dosimeter can have written shows no figure.
TEST_F(DepartmentWindowTest, ADamagedRowIsShownAsDamaged) {
    Open(startDir + "/records.sqlite");
    {
        records::OpenedStore s = records::openSqliteRecords(startDir + "/records.sqlite");
        records::CalibrationEvent bad = otherCheck(1797237005000);
        bad.deviationDb = 1.7e63;
        ASSERT_TRUE(s.store && s.store->appendEvent(bad));
    }
    form->Button7->click();
    TCalibrationHistoryForm *h = form->CalibrationHistoryForm;
    ASSERT_EQ(h->Grid->rowCount(), 1);
    for (int c = 0; c < h->Grid->columnCount(); ++c) {
        const std::string text = h->Grid->item(0, c)->text().toStdString();
        EXPECT_FALSE(has(text, "e+63") || has(text, "94.00")) << text;
    }
    EXPECT_EQ(h->Grid->item(0, 5)->text().toStdString(), "uszkodzony wpis");
    EXPECT_TRUE(has(h->Grid->item(0, 5)->toolTip().toStdString(), "deviation 1.7e+63 dB is impossible"));
}

}  // namespace
}  // namespace vt::test
