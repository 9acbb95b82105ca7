// The report's calibration checks from a department store on a real
// PostgreSQL server: every workstation's checks around the log when it
// answers; this computer's, with a note in the report, when it does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "records/department.h"
#include "records/records.h"
#include "report/report_contents.h"
#include "report/report_records.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/report_fixture.h"
#include "tests/support/test_os.h"

namespace vt::report {
namespace {

using test::documentHasNote;

TEST(ReportDepartment, TheChecksComeFromEveryWorkstationOrFromThisComputerWithANote) {
    test::PgTestServer *server = test::sharedPgServer();
    ASSERT_TRUE(server);
    // Each run gets a fresh database set up by the owner role, while all reads and writes below
    // use the clerk role.
    const std::string db = server->newDatabase();
    records::ServerSetup done;
    std::string error;
    ASSERT_TRUE(records::initServer(server->url(db, "vtconf_owner"), done, error)) << error;
    const std::string clerk = server->url(db, "vtconf_clerk");
    const std::string dir = test::MakeTempDir("vtconf-report-department");
    // XDG_DATA_HOME is pointed at the temporary folder before defaultRecordsPath is called below.
    test::SetEnv("XDG_DATA_HOME", dir);
    // Another workstation checked before the measurement, this one after it
    // (kept here, and not yet sent).
    {
        records::OpenedStore s = records::openServerRecords(clerk);
        // Ten minutes (600000 ms) before the log starts, at +0.1 dB. The workstation name marks it
        // as another computer's check, so it exists only on the server.
        records::CalibrationEvent before = test::fixtureCheck(test::kLogStartMs - 600000, 0.1);
        before.uuid = records::newUuid();
        before.by.workstation = "stanowisko-2";
        ASSERT_TRUE(s.store && s.store->appendEvent(before));
    }
    {
        records::OpenedStore s = records::openRecords(records::defaultRecordsPath());
        // Ten minutes after the fixture ends, at +0.3 dB. It is written only to this computer's
        // store, so it must be found whether or not the server answers.
        records::CalibrationEvent after = test::fixtureCheck(test::fixtureEndMs() + 600000, 0.3);
        after.uuid = records::newUuid();
        ASSERT_TRUE(s.store && s.store->appendEvent(after));
    }
    // `before` says whether the server-only check is expected. `note`, when set, is the start of
    // the note the report must carry.
    const struct {
        const char *what;
        std::string name;
        bool before;
        const char *note;
    } cases[] = {
        {"the department answers", clerk, true, nullptr},
        {"the department is away", clerk + "&port=1", false, "Rejestr działu niedostępny ("},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ReportFacts facts;
        std::istringstream in(test::fixtureCsv());
        LevelRing ring;
        ASSERT_TRUE(readLogFacts(in, ring, facts, error)) << error;
        // The summary is filled before the checks are looked up, and the checks are judged over
        // the measured period.
        facts.summary = facts.period.summary(std::nullopt);
        const CalibrationChecks checks = checksFromRecords(c.name, test::kShownSerial, facts.measuredPeriod(), nullptr);
        // `problem` stays empty even when the server is away, because the local checks still give
        // an answer.
        EXPECT_EQ(checks.problem, "");
        EXPECT_EQ(bool(checks.found.before), c.before);
        ASSERT_TRUE(checks.found.after);
        EXPECT_NEAR(*checks.found.after->deviationDb, 0.3, 1e-9);
        // localOnly holds the explanation shown in the report. It is empty exactly when the
        // department answered, and its text is printed if that does not hold.
        EXPECT_EQ(checks.localOnly.empty(), c.note == nullptr) << checks.localOnly;
        facts.checks = checks;
        const Document d = reportDocument(facts, {});
        if (c.note) {
            // The note opens with the case's prefix, and the department store is named inside its
            // parenthesis.
            EXPECT_TRUE(documentHasNote(d, std::string(c.note) + "the department store")) << checks.localOnly;
        }
        // The general "register unavailable" note must not appear in either case, since checks
        // were found.
        EXPECT_FALSE(documentHasNote(d, "Rejestr kalibracji niedostępny"));
    }
    test::UnsetEnv("XDG_DATA_HOME");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vt::report
