// The department store on a real PostgreSQL server (tests/support/pg_test_server.h):
// both stores through one table of cases, the server's rights, names with a
// password, and local-first sending: a server down, a server or a sender
// killed midway, two workstations at once, the merged history, the worker.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "records/department.h"
#include "records/server_store.h"
#include "records/sqlite_store.h"
#include "tests/records/local_fill.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/test_os.h"

namespace vt::records {
namespace {

namespace fs = std::filesystem;

// One statement as `url`'s user; its error text, empty when it worked.
std::string asUser(const std::string &url, const std::string &sql) {
    PGconn *c = PQconnectdb(url.c_str());
    std::string error;
    if (PQstatus(c) != CONNECTION_OK) {
        error = PQerrorMessage(c);
    } else {
        PGresult *r = PQexec(c, sql.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            error = PQresultErrorMessage(r);
        PQclear(r);
    }
    PQfinish(c);
    return error;
}

// The first value of a query, as the superuser.
std::string valueOf(const std::string &url, const std::string &sql) {
    PGconn *c = PQconnectdb(url.c_str());
    PGresult *r = PQexec(c, sql.c_str());
    std::string v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "<none>";
    PQclear(r);
    PQfinish(c);
    return v;
}

CalibrationEvent check(const std::string &serial, int64_t utcMs, double deviation, const std::string &workstation) {
    CalibrationEvent e;
    e.uuid = newUuid();
    e.at = {utcMs, 3600};
    e.serial = serial;
    e.firmware = "v1.07 2009-03-12";
    e.kind = EventKind::Check;
    e.lrefDb = 94.0;
    e.levelBeforeDb = 94.0 + deviation;
    e.gainBefore = e.gainAfter = 1u << 30;
    e.deviationDb = deviation;
    e.accepted = deviation <= 0.5 && deviation >= -0.5;
    if (!e.accepted) e.reason = "measured level more than 0.5 dB from the reference";
    e.by = {"vtconf-cli", "2.05", "anna", workstation};
    return e;
}

// A department: a fresh database made by its owner with init-server, on the
// shared server or on one of the test's own.
class DepartmentTest : public ::testing::Test {
public:
    void SetUp() override {
        server = test::sharedPgServer();
        ASSERT_TRUE(server) << "no PostgreSQL server";
        makeDepartment();
        dir = test::MakeTempDir("vtconf-department");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void makeDepartment() {
        db = server->newDatabase();
        ASSERT_FALSE(db.empty()) << server->error();
        owner = server->url(db, "vtconf_owner");
        clerk = server->url(db, "vtconf_clerk");
        admin = server->url(db, "vtconf_admin");
        ServerSetup done;
        std::string error;
        ASSERT_TRUE(initServer(owner, done, error)) << error;
        EXPECT_EQ(done.fromVersion, 0);
        EXPECT_EQ(done.toVersion, kServerSchemaVersion);
    }
    // A server of this test alone, to be stopped and started.
    void ownServer() {
        own = std::make_unique<test::PgTestServer>();
        ASSERT_TRUE(own->start()) << own->error();
        server = own.get();
        makeDepartment();
    }
    // A workstation: its own local store.
    std::string workstation(const std::string &name) { return dir + "/" + name + ".sqlite"; }
    std::unique_ptr<DepartmentStore> department(const std::string &local, DepartmentOptions o = {}) {
        OpenedDepartment d = openDepartment(clerk, local, false, o);
        EXPECT_TRUE(d.store) << d.problem;
        return std::move(d.store);
    }
    std::size_t onServer(const char *table = "calibration_event") {
        const std::string n = valueOf(admin, std::string("SELECT count(*) FROM vtconf.") + table);
        EXPECT_EQ(n, valueOf(admin, std::string("SELECT count(DISTINCT uuid) FROM vtconf.") + table))
            << "each record once";
        return std::size_t(std::stoul(n));
    }

    test::PgTestServer *server = nullptr;
    std::unique_ptr<test::PgTestServer> own;
    std::string db, owner, clerk, admin, dir;
};

// ---- both stores, one table of cases ----

struct StoreKind {
    const char *name;
    // The store of a fresh department (or file) and an update or delete as
    // someone else than the owner would try it (its error; empty: it went).
    std::function<std::unique_ptr<RecordStore>(DepartmentTest &)> open;
    std::function<std::vector<std::string>(DepartmentTest &, const std::string &sql)> tamper;
};

void PrintTo(const StoreKind &kind, std::ostream *out) { *out << kind.name; }

class BothStores : public DepartmentTest, public ::testing::WithParamInterface<StoreKind> {};

const StoreKind kStores[] = {
    {"sqlite",
     [](DepartmentTest &t) {
         OpenedStore s = openSqliteRecords(t.workstation("local"));
         EXPECT_TRUE(s.store) << s.problem;
         return std::move(s.store);
     },
     [](DepartmentTest &t, const std::string &sql) {
         sqlite3 *db = nullptr;
         sqlite3_open(t.workstation("local").c_str(), &db);
         char *error = nullptr;
         sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
         std::vector<std::string> errors{error ? error : ""};
         sqlite3_free(error);
         sqlite3_close(db);
         return errors;
     }},
    {"postgresql",
     [](DepartmentTest &t) {
         OpenedStore s = openServerRecords(t.clerk);
         EXPECT_TRUE(s.store) << s.problem;
         return std::move(s.store);
     },
     [](DepartmentTest &t, const std::string &sql) {
         // The application role, and a superuser who is not the owner.
         return std::vector<std::string>{asUser(t.clerk, "SET search_path = vtconf; " + sql),
                                         asUser(t.admin, "SET search_path = vtconf; " + sql)};
     }},
};

TEST_P(BothStores, WhatIsAppendedReadsBackAsWritten) {
    auto store = GetParam().open(*this);
    ASSERT_TRUE(store && store->writable());
    const Writer by{"vtconf", "2.05", "anna", "stanowisko-1"};
    const DeviceSighting seen[] = {
        {{1000, 3600}, "S012345", "Dozymetr VT-40", "", by, newUuid()},
        {{2000, 3600}, "S777", "Dozymetr VT-40", "v1.08", by, newUuid()},
        {{3000, 7200}, "S012345", "Dozymetr VT-40 ŁÓDŹ", "v1.07 2009-03-12", by, newUuid()},
    };
    for (const DeviceSighting &s : seen) ASSERT_TRUE(store->appendSighting(s)) << store->error();
    std::vector<Device> devices;
    ASSERT_TRUE(store->devices(devices)) << store->error();
    EXPECT_EQ(devices, (std::vector<Device>{
                           {"S012345", "Dozymetr VT-40 ŁÓDŹ", "v1.07 2009-03-12", {1000, 3600}, {3000, 7200}},
                           {"S777", "Dozymetr VT-40", "v1.08", {2000, 3600}, {2000, 3600}},
                       }));

    CalibrationEvent cal = check("A", 2500, 0.0, "stanowisko-1");
    cal.kind = EventKind::Calibration;
    cal.lrefDb = 93.8;
    cal.levelBeforeDb = 95.3;
    cal.deviationDb = 1.5;
    cal.gainAfter = 0x3875a2b5;
    cal.levelOffsetDb = 0.5f;
    CalibrationEvent after = check("A", 2600, 0.01, "stanowisko-1");
    after.follows = cal.uuid;
    after.levelBeforeDb.reset();  // unknown values stay unknown
    after.by.user = "zażółć";
    const std::vector<CalibrationEvent> all = {
        check("A", 1000, 0.1, "s1"), check("B", 1500, 0.0, "s2"), check("A", 2000, 0.2, "s1"), cal, after,
        check("A", 3000, 0.9, "s2")};
    for (const CalibrationEvent &e : all) ASSERT_TRUE(store->appendEvent(e)) << store->error();
    std::vector<CalibrationEvent> events;
    ASSERT_TRUE(store->events(events)) << store->error();
    ASSERT_EQ(events.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        CalibrationEvent read = events[i];
        read.id = 0;  // each store numbers its own
        EXPECT_EQ(read, all[i]) << i;
    }
    const struct {
        EventQuery q;
        std::vector<int64_t> times;
    } cases[] = {
        {{}, {1000, 1500, 2000, 2500, 2600, 3000}},
        {{.serial = "A"}, {1000, 2000, 2500, 2600, 3000}},
        {{.serial = "A", .fromUtcMs = 2000, .toUtcMs = 3000}, {2000, 2500, 2600}},
        {{.serial = "A", .kind = EventKind::Calibration}, {2500}},
        {{.serial = "nobody"}, {}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(store->events(events, c.q));
        std::vector<int64_t> times;
        for (const auto &e : events) times.push_back(e.at.utcMs);
        EXPECT_EQ(times, c.times);
    }
    std::optional<CalibrationEvent> e;
    ASSERT_TRUE(store->lastCheckBefore("A", 2600, e));
    EXPECT_EQ(e ? e->at.utcMs : 0, 2000);
    ASSERT_TRUE(store->firstCheckAfter("A", 2500, e));
    EXPECT_EQ(e ? e->at.utcMs : 0, 2600);
    ASSERT_TRUE(store->firstCheckAfter("A", 3000, e));
    EXPECT_FALSE(e);
}

TEST_P(BothStores, NoOneButTheOwnerUpdatesOrDeletes) {
    auto store = GetParam().open(*this);
    ASSERT_TRUE(store->appendEvent(check("A", 1000, 0.1, "s1")));
    ASSERT_TRUE(store->appendSighting({{1, 0}, "A", "d", "f", {"p", "v", "u", "w"}, newUuid()}));
    for (const char *sql : {"UPDATE calibration_event SET lref_db = 0", "DELETE FROM calibration_event",
                            "UPDATE device_seen SET serial = 'B'", "DELETE FROM device_seen"}) {
        SCOPED_TRACE(sql);
        for (const std::string &error : GetParam().tamper(*this, sql)) EXPECT_NE(error, "") << "refused";
    }
    std::vector<CalibrationEvent> events;
    ASSERT_TRUE(store->events(events));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].lrefDb, 94.0);
}

INSTANTIATE_TEST_SUITE_P(Stores, BothStores, ::testing::ValuesIn(kStores),
                         [](const auto &info) { return std::string(info.param.name); });

// Migration: each store is brought to its newest schema by version, keeping
// what it held, and refuses a newer one.
TEST_F(DepartmentTest, BothStoresMigrateByTheirSchemaVersion) {
    // The local file: version 2 as it was, read back after migrating.
    const std::string file = workstation("v2");
    {
        sqlite3 *f = nullptr;
        sqlite3_open(file.c_str(), &f);
        const std::string sql = std::string(recordsMigration(1)) + recordsMigration(2) +
                                "PRAGMA user_version = 2; PRAGMA application_id = " +
                                std::to_string(kRecordsApplicationId) +
                                "; INSERT INTO device_seen VALUES (1, 5, 0, 'S1', 'd', 'f', 'p', 'v', 'u')";
        ASSERT_EQ(sqlite3_exec(f, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(f);
    }
    // The server: made by SetUp; made again is no change, and keeps its records.
    OpenedStore s = openServerRecords(clerk);
    ASSERT_TRUE(s.store) << s.problem;
    ASSERT_TRUE(s.store->appendEvent(check("A", 1000, 0.1, "s1")));
    ServerSetup again;
    std::string error;
    ASSERT_TRUE(initServer(owner, again, error)) << error;
    EXPECT_EQ(again.fromVersion, kServerSchemaVersion);
    EXPECT_EQ(again.toVersion, kServerSchemaVersion);
    EXPECT_EQ(onServer(), 1u);

    const struct {
        const char *what;
        std::function<std::string()> open;
    } cases[] = {
        {"local",
         [&] {
             OpenedStore o = openSqliteRecords(file);
             std::vector<Device> devices;
             return o.store && o.store->devices(devices) && devices.size() == 1 ? "" : "old records lost";
         }},
        {"server",
         [&] {
             std::vector<CalibrationEvent> events;
             OpenedStore o = openServerRecords(clerk);
             return o.store && o.store->events(events) && events.size() == 1 ? "" : "records lost";
         }},
    };
    for (const auto &c : cases) EXPECT_EQ(c.open(), "") << c.what;

    // A newer server is left as it is, and not written to.
    ASSERT_EQ(asUser(owner, "UPDATE vtconf.store SET schema_version = 99"), "");
    EXPECT_FALSE(initServer(owner, again, error));
    EXPECT_NE(error.find("newer VtConf (schema 99)"), std::string::npos) << error;
    OpenedStore newer = openServerRecords(clerk);
    EXPECT_FALSE(newer.store);
    EXPECT_NE(newer.problem.find("newer VtConf"), std::string::npos) << newer.problem;
    // A database without our tables says what to do.
    OpenedStore empty = openServerRecords(server->url(server->newDatabase(), "vtconf_clerk"));
    EXPECT_NE(empty.problem.find("records init-server"), std::string::npos) << empty.problem;
}

// ---- the server's rights ----

TEST_F(DepartmentTest, TheApplicationRoleMayOnlyInsertAndSelect) {
    OpenedStore s = openServerRecords(clerk);
    ASSERT_TRUE(s.store) << s.problem;
    ASSERT_TRUE(s.store->appendEvent(check("A", 1000, 0.1, "s1")));
    const std::string row =
        "(gen_random_uuid(), 1, 0, 'A', 'f', 'check', 94, NULL, NULL, NULL, NULL, NULL, 0, true, '', NULL,"
        " 'p', 'v', 'u', 'w')";
    const std::string columns =
        "(uuid, time_utc_ms, utc_offset_s, serial, firmware, kind, lref_db, level_before_db, gain_before,"
        " gain_after, level_after_db, deviation_db, level_offset_db, accepted, reason, follows, program,"
        " program_version, user_name, workstation)";
    const struct {
        const char *who;
        std::string url, sql;
        bool allowed;
    } cases[] = {
        {"clerk", clerk, "SELECT count(*) FROM vtconf.calibration_event", true},
        {"clerk", clerk, "INSERT INTO vtconf.calibration_event" + columns + " VALUES " + row, true},
        {"clerk", clerk, "UPDATE vtconf.calibration_event SET accepted = true", false},
        {"clerk", clerk, "DELETE FROM vtconf.calibration_event", false},
        {"clerk", clerk, "TRUNCATE vtconf.calibration_event", false},
        {"clerk", clerk, "UPDATE vtconf.store SET schema_version = 0", false},
        {"clerk", clerk,
         "INSERT INTO vtconf.calibration_event(uuid, time_utc_ms, utc_offset_s, serial, firmware,"
         " kind, lref_db, level_offset_db, accepted, reason, program, program_version, user_name,"
         " workstation, sent_by) VALUES (gen_random_uuid(), 1, 0, 'A', 'f', 'check', 94, 0, true,"
         " '', 'p', 'v', 'u', 'w', 'someone else')",
         false},
        {"clerk", clerk, "CREATE TABLE vtconf.mine(x int)", false},
        {"superuser", admin, "UPDATE vtconf.calibration_event SET accepted = false", false},
        {"superuser", admin, "DELETE FROM vtconf.device_seen", true},  // none there: no row to refuse
        {"superuser", admin, "DELETE FROM vtconf.calibration_event", false},
        {"superuser", admin, "TRUNCATE vtconf.calibration_event", false},
        {"owner", owner, "UPDATE vtconf.calibration_event SET reason = 'corrected by the owner'", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.who) + ": " + c.sql);
        const std::string error = asUser(c.url, c.sql);
        EXPECT_EQ(error.empty(), c.allowed) << error;
    }
    EXPECT_EQ(valueOf(admin, "SELECT count(*) FROM vtconf.calibration_event"), "2");
    EXPECT_EQ(valueOf(admin, "SELECT string_agg(DISTINCT sent_by, ',') FROM vtconf.calibration_event"), "vtconf_clerk")
        << "who sent it is the server's to say";
}

// A password never comes from a name: it is refused before anything is tried,
// and no name is shown with it, not even when the name cannot be read.
TEST_F(DepartmentTest, APasswordInTheNameIsRefusedAndNeverShown) {
    const std::string socket = "host=" + server->dir();
    const struct {
        const char *name;
        bool readable;
    } names[] = {
        {"postgresql://vtconf_clerk:s3cret@localhost/dept", true},
        {"postgresql://vtconf_clerk@localhost/dept?password=s3cret", true},
        {"postgres://localhost/dept?sslpassword=s3cret&sslmode=verify-full", true},
        {"host=localhost dbname=dept password=s3cret", true},
        {"postgresql://u:s3cret@[::1/db", false},
        {"postgresql://u:s3%zzcret@host/db", false},
    };
    for (const auto &[name, readable] : names) {
        SCOPED_TRACE(name);
        const std::string problem = departmentNameProblem(name);
        if (readable) {
            EXPECT_NE(problem.find("~/.pgpass"), std::string::npos) << problem;
            EXPECT_NE(problem.find("service file"), std::string::npos) << problem;
        } else {
            EXPECT_NE(problem.find("cannot be read"), std::string::npos) << problem;
            EXPECT_NE(problem.find("postgresql://[USER@]HOST[:PORT]/DATABASE"), std::string::npos) << problem;
            EXPECT_NE(problem.find("postgresql:///?service=NAME"), std::string::npos) << problem;
        }
        EXPECT_EQ(problem.find("s3cret"), std::string::npos) << problem;
        EXPECT_EQ(problem.find("zzcret"), std::string::npos) << problem;
        EXPECT_EQ(departmentShownName(name).find("s3cret"), std::string::npos);
        OpenedDepartment d = openDepartment(name, workstation("w"), false);
        EXPECT_FALSE(d.store);
        EXPECT_EQ(d.problem, problem);
        EXPECT_FALSE(fs::exists(workstation("w"))) << "refused before anything is made";
        ServerSetup done;
        std::string error;
        EXPECT_FALSE(initServer(name, done, error));
        EXPECT_EQ(error, problem);
    }
    EXPECT_EQ(departmentNameProblem(clerk), "");
    EXPECT_EQ(departmentShownName("postgresql://anna@db.example.org:5433/records?sslmode=verify-full"),
              "postgresql://anna@db.example.org:5433/records");
    EXPECT_EQ(departmentShownName("postgresql:///?service=vtconf"), "postgresql:///?service=vtconf");
}

// ---- local first ----

TEST_F(DepartmentTest, RecordsMadeWhileTheServerIsDownAreSentOnceItIsBack) {
    ownServer();
    auto ws = department(workstation("ws1"));
    ASSERT_TRUE(ws->appendEvent(check("A", 1000, 0.1, "ws1")));
    ASSERT_EQ(ws->sync().sent, 1u) << "reached once, so its identity is known";
    ASSERT_TRUE(own->crash());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ws->appendEvent(check("A", 2000 + i, 0.1, "ws1")));
    ASSERT_TRUE(ws->appendSighting({{3000, 0}, "A", "d", "f", {"p", "v", "u", "ws1"}, newUuid()}));
    SyncReport r = ws->sync();
    EXPECT_FALSE(r.reached);
    EXPECT_EQ(r.waiting, 4u);
    EXPECT_NE(r.error.find("stopped answering"), std::string::npos) << r.error;
    // Read meanwhile: this computer's records, and a note that says so.
    std::vector<CalibrationEvent> events;
    ASSERT_TRUE(ws->events(events));
    EXPECT_EQ(events.size(), 4u);
    EXPECT_NE(ws->note(), "");

    ASSERT_TRUE(own->restart()) << own->error();
    // The next process: a new view of the same workstation.
    ws = department(workstation("ws1"));
    r = ws->sync();
    EXPECT_TRUE(r.reached) << r.error;
    EXPECT_EQ(r.sent, 4u);
    EXPECT_EQ(r.waiting, 0u);
    EXPECT_EQ(ws->sync().sent, 0u) << "sent once";
    EXPECT_EQ(onServer(), 4u);
    EXPECT_EQ(onServer("device_seen"), 1u);
}

// One statement on a local store's file, as another program (an older
// VtConf) could have written it; its error, empty when it went.
std::string onLocalFile(const std::string &path, const std::string &sql) {
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    char *error = nullptr;
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string why = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    return why;
}

// A local row with a user name that is not UTF-8 (0xFF in it).
std::string rowNotUtf8(const std::string &uuid, int64_t utcMs) {
    return "INSERT INTO calibration_event(uuid, time_utc_ms, utc_offset_s, serial, firmware, kind, lref_db,"
           " level_before_db, gain_before, gain_after, deviation_db, level_offset_db, accepted, reason, program,"
           " program_version, user_name, workstation) VALUES ('" +
           uuid + "', " + std::to_string(utcMs) +
           ", 0, 'A', 'v1.07', 'check', 94, 94.1, 1073741824, 1073741824, 0.1, 0, 1, '', 'vtconf-cli', '2.05',"
           " CAST(X'616EFF6E61' AS TEXT), 'ws1')";
}

// A record the server refuses while the connection stays up holds back no
// other: the rest go past it, it stays waiting and the report counts it.
// Texts that are not UTF-8 are mended when kept here, so none is made now.
TEST_F(DepartmentTest, ARecordTheServerRefusesHoldsBackNoOther) {
    auto ws = department(workstation("ws1"));
    ASSERT_TRUE(ws->appendEvent(check("A", 1000, 0.1, "ws1")));
    const std::string refusedUuid = newUuid();
    ASSERT_EQ(onLocalFile(workstation("ws1"), rowNotUtf8(refusedUuid, 2000)), "");
    ASSERT_TRUE(ws->appendEvent(check("A", 3000, 0.1, "ws1")));
    SyncReport r = ws->sync();
    EXPECT_TRUE(r.reached);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.sent, 2u);
    EXPECT_EQ(r.refused, 1u);
    EXPECT_NE(r.refusal.find("UTF8"), std::string::npos) << r.refusal;
    EXPECT_EQ(r.waiting, 1u);
    EXPECT_EQ(onServer(), 2u);

    // Later records still go; the refused one is tried again and waits.
    CalibrationEvent badUser = check("A", 4000, 0.1, "ws1");
    badUser.by.user = "an\xFFna";
    ASSERT_TRUE(ws->appendEvent(badUser));
    r = ws->sync();
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.sent, 1u);
    EXPECT_EQ(r.refused, 1u);
    EXPECT_EQ(r.waiting, 1u);
    EXPECT_EQ(onServer(), 3u);
    EXPECT_EQ(valueOf(admin, "SELECT user_name FROM vtconf.calibration_event WHERE uuid = '" + badUser.uuid + "'"),
              "an\xEF\xBF\xBDna")
        << "mended when kept here";
    EXPECT_EQ(valueOf(admin, "SELECT count(*) FROM vtconf.calibration_event WHERE uuid = '" + refusedUuid + "'"), "0");
}

// A damaged row of this computer goes to the server as it is stored, so the
// server's reader finds it damaged too, never a record with its figures
// dropped that looks genuine; one whose figure is no number at all cannot
// be carried, and stays here, counted.
TEST_F(DepartmentTest, ADamagedRecordReachesTheServerDamaged) {
    auto ws = department(workstation("ws1"));
    ASSERT_TRUE(ws->appendEvent(check("A", 1000, 0.1, "ws1")));
    const std::string impossible = newUuid(), notANumber = newUuid();
    const char *const rows[][2] = {{impossible.c_str(), "500"}, {notANumber.c_str(), "'loud'"}};
    for (const auto &[uuid, level] : rows)
        ASSERT_EQ(onLocalFile(workstation("ws1"),
                              std::string("INSERT INTO calibration_event(uuid, time_utc_ms, utc_offset_s, serial,"
                                          " firmware, kind, lref_db, level_before_db, gain_before, gain_after,"
                                          " deviation_db, level_offset_db, accepted, reason, program,"
                                          " program_version, user_name, workstation) VALUES ('") +
                                  uuid + "', 2000, 0, 'A', 'v1.07', 'check', 94, " + level +
                                  ", 1073741824, 1073741824, 0.1, 0, 1, '', 'vtconf-cli', '2.05', 'anna', 'ws1')"),
                  "");
    std::vector<CalibrationEvent> here;
    ASSERT_TRUE(ws->events(here));
    ASSERT_EQ(here.size(), 3u);
    for (const CalibrationEvent &e : here) EXPECT_EQ(e.damage.empty(), e.uuid != impossible && e.uuid != notANumber);

    const SyncReport r = ws->sync();
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.sent, 0u) << "the first read sent what it could";
    EXPECT_EQ(r.heldBack, 1u);
    EXPECT_EQ(r.waiting, 1u);
    EXPECT_EQ(onServer(), 2u);
    EXPECT_EQ(valueOf(admin, "SELECT count(*) FROM vtconf.calibration_event WHERE uuid = '" + notANumber + "'"), "0");
    EXPECT_EQ(valueOf(admin,
                      "SELECT lref_db || ' ' || level_before_db || ' ' || accepted"
                      " FROM vtconf.calibration_event WHERE uuid = '" +
                          impossible + "'"),
              "94 500 true")
        << "the values as stored";
    OpenedStore s = openServerRecords(clerk);
    ASSERT_TRUE(s.store) << s.problem;
    std::vector<CalibrationEvent> there;
    ASSERT_TRUE(s.store->events(there));
    ASSERT_EQ(there.size(), 2u);
    EXPECT_EQ(there[0].damage, "");
    EXPECT_EQ(there[1].uuid, impossible);
    EXPECT_NE(there[1].damage, "") << "still damaged";
    EXPECT_FALSE(there[1].accepted);
    EXPECT_FALSE(there[1].levelBeforeDb);
}

// A sync cut off anywhere loses and doubles nothing: the server keeps a batch
// whole or not at all, and what it kept but was not marked here is sent again
// and kept once.
TEST_F(DepartmentTest, ASyncCutOffMidwayLosesAndDoublesNothing) {
    ownServer();
    constexpr int kRecords = 1200;  // three batches of 500
    const struct {
        const char *what;
        bool killSender;
    } cases[] = {{"the server killed after the first batch", false},
                 {"the sending process killed before marking the first batch", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        makeDepartment();
        const std::string local = workstation(std::string("ws-") + (c.killSender ? "k" : "s"));
        ASSERT_TRUE(test::fillLocalStore(local, kRecords, "A", 1000, "ws"));
        if (c.killSender) {
            const pid_t child = fork();
            if (child == 0) {
                DepartmentOptions o;
                o.afterServerCommit = [](std::size_t) { raise(SIGKILL); };
                OpenedDepartment d = openDepartment(clerk, local, false, o);
                if (d.store) d.store->sync();
                _exit(3);
            }
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            EXPECT_EQ(onServer(), 500u) << "the first batch went, and was not marked";
        } else {
            DepartmentOptions o;
            o.afterServerCommit = [&](std::size_t batch) {
                if (batch == 0) own->crash();
            };
            auto ws = department(local, o);
            const SyncReport r = ws->sync();
            EXPECT_TRUE(r.reached);
            EXPECT_EQ(r.sent, 500u);
            EXPECT_EQ(r.waiting, std::size_t(kRecords - 500));
            EXPECT_NE(r.error, "");
            ASSERT_TRUE(own->restart()) << own->error();
            EXPECT_EQ(onServer(), 500u);
        }
        auto ws = department(local);
        const SyncReport r = ws->sync();
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.waiting, 0u);
        EXPECT_EQ(r.sent + r.already, std::size_t(kRecords - (c.killSender ? 0 : 500)));
        EXPECT_EQ(r.already, c.killSender ? 500u : 0u);
        EXPECT_EQ(onServer(), std::size_t(kRecords)) << "each once";
    }
}

TEST_F(DepartmentTest, TwoWorkstationsSendingAtOnceEachGetEveryRecordOnce) {
    constexpr int kEach = 700;
    ASSERT_TRUE(test::fillLocalStore(workstation("ws1"), kEach, "A", 1000, "ws1"));
    ASSERT_TRUE(test::fillLocalStore(workstation("ws2"), kEach, "A", 1500, "ws2"));
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    auto send = [&](const std::string &name) {
        return std::async(std::launch::async, [&, name] {
            OpenedDepartment d = openDepartment(clerk, workstation(name), false);
            start.wait();
            if (d.store) return d.store->sync();
            SyncReport none;
            none.error = d.problem;
            return none;
        });
    };
    auto a = send("ws1"), b = send("ws2");
    go.set_value();
    for (auto *f : {&a, &b}) {
        const SyncReport r = f->get();
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.sent, std::size_t(kEach));
    }
    EXPECT_EQ(onServer(), std::size_t(2 * kEach));
    for (const char *name : {"ws1", "ws2"}) {
        auto ws = department(workstation(name));
        std::vector<CalibrationEvent> events;
        ASSERT_TRUE(ws->events(events, {.serial = "A"}));
        EXPECT_EQ(events.size(), std::size_t(2 * kEach)) << name;
        EXPECT_EQ(ws->note(), "");
    }
}

// The history a workstation reads: every workstation's from the server, its
// own unsent ones with them, each once, oldest first; this computer's alone
// with a note when the server cannot be reached.
TEST_F(DepartmentTest, TheHistoryIsTheServersWithThisComputersUnsentRecords) {
    auto ws1 = department(workstation("ws1"));
    ASSERT_TRUE(ws1->appendEvent(check("A", 1000, 0.1, "ws1")));
    ASSERT_TRUE(ws1->appendEvent(check("A", 3000, 0.3, "ws1")));
    ASSERT_EQ(ws1->sync().sent, 2u);
    {
        OpenedStore s = openSqliteRecords(workstation("ws2"));
        ASSERT_TRUE(s.store->appendEvent(check("A", 2000, 0.2, "ws2")));
    }
    OpenedDepartment away = openDepartment(server->url(db, "vtconf_clerk") + "&port=1", workstation("ws2"), false);
    ASSERT_TRUE(away.store);
    std::vector<CalibrationEvent> events;
    ASSERT_TRUE(away.store->events(events, {.serial = "A"}));
    ASSERT_EQ(events.size(), 1u) << "this computer's alone";
    EXPECT_NE(away.store->note().find("not reachable"), std::string::npos) << away.store->note();
    std::optional<CalibrationEvent> last;
    ASSERT_TRUE(away.store->lastCheckBefore("A", 5000, last));
    EXPECT_EQ(last ? last->at.utcMs : 0, 2000);

    auto ws2 = department(workstation("ws2"));
    ASSERT_TRUE(ws2->events(events, {.serial = "A"}));
    std::vector<std::string> who;
    for (const CalibrationEvent &e : events) who.push_back(e.by.workstation);
    EXPECT_EQ(who, (std::vector<std::string>{"ws1", "ws2", "ws1"}));
    EXPECT_EQ(ws2->note(), "");
    EXPECT_EQ(onServer(), 3u) << "the read sent what waited first";
    ASSERT_TRUE(ws2->lastCheckBefore("A", 5000, last));
    EXPECT_EQ(last ? last->by.workstation : "", "ws1");
    std::vector<Device> devices;
    ASSERT_TRUE(ws2->devices(devices));
}

// ---- the window's worker ----

TEST_F(DepartmentTest, TheWorkerSendsAndReadsOnItsOwnThread) {
    {
        OpenedStore s = openSqliteRecords(workstation("ws"));
        ASSERT_TRUE(s.store->appendEvent(check("A", 1000, 0.1, "ws")));
    }
    std::vector<SyncReport> reports;
    std::mutex m;
    DepartmentWorker worker(clerk, workstation("ws"), [&](const SyncReport &r) {
        std::lock_guard<std::mutex> lock(m);
        reports.push_back(r);
    });
    worker.requestSync();
    std::promise<DepartmentWorker::History> answer;
    worker.requestHistory({.serial = "A"}, [&](DepartmentWorker::History h) { answer.set_value(std::move(h)); });
    const DepartmentWorker::History h = answer.get_future().get();
    worker.drain();
    EXPECT_TRUE(h.fromDepartment) << h.note;
    EXPECT_EQ(h.events.size(), 1u);
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].sent, 1u);
    EXPECT_EQ(onServer(), 1u);
}

// A server that takes the connection and never answers: the worker, asked to
// stop, gives up at once rather than at the end of its time-out.
TEST_F(DepartmentTest, TheWorkerStopsWithoutWaitingForASilentServer) {
    const test::SilentServer silent;
    bool answered = false;
    const auto started = std::chrono::steady_clock::now();
    {
        DepartmentWorker worker(silent.url(60), workstation("ws"));
        worker.requestHistory({}, [&](DepartmentWorker::History) { answered = true; });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the connection is under way
    }
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(10)) << "not the 60 s of the time-out";
    EXPECT_FALSE(answered) << "a stopped worker answers no one";
}

}  // namespace
}  // namespace vt::records
