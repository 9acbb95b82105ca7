// vtconf-cli with a department store on a real PostgreSQL server: init-server,
// records sync, a password in the URL, the bounded wait for a silent server,
// and two workstations end to end, as processes, checking while the server
// is stopped.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "records/records.h"
#include "tests/cli/cli_support.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/test_os.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

class CliDepartment : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        server = sharedPgServer();
        ASSERT_TRUE(server);
        makeDepartment();
        vdosim_set_calibrator(94.0);
    }
    void makeDepartment() {
        db = server->newDatabase();
        ASSERT_FALSE(db.empty()) << server->error();
        owner = server->url(db, "vtconf_owner");
        clerk = server->url(db, "vtconf_clerk");
    }
    PgTestServer *server = nullptr;
    std::string db, owner, clerk;
};

TEST_F(CliDepartment, InitServerMakesTheTablesOnceAndSaysWhoMayWrite) {
    CliResult r = RunCli({"records", "init-server", owner});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("/" + db + "?host=" + server->dir() + ": tables made (schema 1)\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("role vtconf_app kept: it may INSERT and SELECT only"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GRANT vtconf_app TO <user>;"), std::string::npos);
    r = RunCli({"records", "init-server", owner});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("schema 1, already current"), std::string::npos) << r.out;
    // Only the owner makes tables.
    makeDepartment();
    r = RunCli({"records", "init-server", clerk});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("cannot make the tables"), std::string::npos) << r.err;
    EXPECT_EQ(RunCli({"records", "init-server", "/tmp/records.sqlite"}).rc, 1);
}

TEST_F(CliDepartment, APasswordInTheUrlIsRefusedAndSaysWhereItBelongs) {
    const std::string withPassword = "postgresql://vtconf_clerk:s3cret@localhost/" + db;
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"--records", withPassword, "records"},
                                               {"--records", withPassword, "records", "sync"},
                                               {"records", "init-server", withPassword}}) {
        SCOPED_TRACE(args.back());
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.rc, 1);
        EXPECT_NE(r.err.find("holds a password"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("~/.pgpass"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
    }
    // The device work goes on, without records.
    const CliResult r = RunCli({"--simulator", "--records", withPassword, "status"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.err.find("warning: the department store name postgresql://vtconf_clerk@localhost/" + db +
                         " holds a password"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
}

TEST_F(CliDepartment, RecordsSyncSaysWhatItSentAndWhatWaits) {
    ASSERT_EQ(RunCli({"records", "init-server", owner}).rc, 0);
    SetEnv("VTCONF_RECORDS", clerk);
    SetEnv("XDG_DATA_HOME", dir + "/data");
    // Reached: sent at once, nothing waits.
    CliResult r = RunCli({"--simulator", "calibrate", "--check", "--lref", "94"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.err.find("recorded in " + dir + "/data/vtconf/records.sqlite"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("queued"), std::string::npos) << r.err;
    r = RunCli({"records", "sync"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("sent         0 records to postgresql://vtconf_clerk@/" + db), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("waiting      0\n"), std::string::npos) << r.out;
    // Not reached (nothing listens on port 1): kept here, queued.
    const std::string away = clerk + "&port=1";
    r = RunCli({"--simulator", "--records", away, "calibrate", "--check", "--lref", "94"});
    EXPECT_EQ(r.rc, 0) << "exits as it would have: " << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("not reachable \\(.*\\); queued, [0-9]+ waiting\n$"))) << r.err;
    r = RunCli({"--records", away, "records", "sync"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("queued, "), std::string::npos) << r.err;
    r = RunCli({"--records", away, "records", "--json"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.err.find("not reachable"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("this computer's records only"), std::string::npos) << r.err;
    EXPECT_EQ(count(r.out, "\"kind\": \"check\""), 2u) << r.out;
    // Back at the reachable name: the check made meanwhile goes.
    r = RunCli({"records", "sync"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("sent         2 records"), std::string::npos) << "the sighting and the check: " << r.out;
    // A file is no department store.
    r = RunCli({"--records", dir + "/file.sqlite", "records", "sync"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("not a department store"), std::string::npos) << r.err;
}

// A record the server refuses (a user name an older program kept as it came,
// not UTF-8) holds back no other: the sync says so and fails. A damaged one
// that cannot be sent as stored is counted apart.
TEST_F(CliDepartment, RecordsSyncCountsTheRecordsRefusedOrHeldBack) {
    ASSERT_EQ(RunCli({"records", "init-server", owner}).rc, 0);
    SetEnv("VTCONF_RECORDS", clerk + "&port=1");  // made here first
    SetEnv("XDG_DATA_HOME", dir + "/data");
    ASSERT_EQ(RunCli({"--simulator", "calibrate", "--check", "--lref", "94"}).rc, 0);
    sqlite3 *local = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/data/vtconf/records.sqlite").c_str(), &local), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(local,
                           "INSERT INTO device_seen(uuid, time_utc_ms, utc_offset_s, serial, description, firmware,"
                           " program, program_version, user_name, workstation) VALUES"
                           " ('0b7a51a6-3d5e-4c1f-9a43-7c1d2e3f4a5b', 1000, 0, '012345', '', '', 'vtconf-cli', '2.05',"
                           " CAST(X'616EFF6E61' AS TEXT), 'ws1');"
                           "INSERT INTO calibration_event(uuid, time_utc_ms, utc_offset_s, serial, firmware, kind,"
                           " lref_db, level_offset_db, accepted, reason, program, program_version, user_name,"
                           " workstation) VALUES ('6f0c1e2d-8a4b-4c3d-9e5f-0a1b2c3d4e5f', 2000, 0, '012345', '',"
                           " 'check', 'loud', 0, 1, '', 'vtconf-cli', '2.05', 'anna', 'ws1')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(local);
    SetEnv("VTCONF_RECORDS", clerk);
    CliResult r = RunCli({"records", "sync"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.out.find("sent         2 records"), std::string::npos) << "the sighting and the check: " << r.out;
    EXPECT_NE(r.out.find("waiting      2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("held back    1 (damaged here"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("1 refused by the server (department store "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("UTF8"), std::string::npos) << r.err;
}

// A server that takes the connection and never answers: the run waits its
// connect_timeout (here 1 s) once, then goes on as it would have.
TEST_F(CliDepartment, TheCliWaitsOnlyItsConnectTimeoutForASilentServer) {
    const SilentServer silent;
    SetEnv("XDG_DATA_HOME", dir + "/data");
    const auto started = std::chrono::steady_clock::now();
    const CliResult r = RunCli({"--simulator", "--records", silent.url(1), "calibrate", "--check", "--lref", "94"});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.err.find("no answer within 1 s); queued, 2 waiting"), std::string::npos) << r.err;
    EXPECT_EQ(count(r.err, "not reachable"), 1u) << "one wait, one message: " << r.err;
    EXPECT_LT(took, std::chrono::seconds(8));
}

// ---- two workstations end to end ----

// Two workstations, each with its own local store, and one server: checks
// made on both while the server is stopped appear once each on either
// workstation after the server is back and records sync ran.
TEST_F(CliDepartment, TwoWorkstationsChecksMadeWhileTheServerIsStoppedAppearOnceEach) {
    PgTestServer own;
    ASSERT_TRUE(own.start()) << own.error();
    server = &own;
    makeDepartment();
    struct Workstation {
        std::string name, user;
        std::map<std::string, std::string> env;
    };
    std::vector<Workstation> stations;
    for (const char *name : {"ws1", "ws2"}) {
        const std::string home = dir + "/" + name;
        fs::create_directories(home);
        stations.push_back({name,
                            std::string("user-") + name,
                            {{"HOME", home},
                             {"XDG_DATA_HOME", home + "/data"},
                             {"XDG_RUNTIME_DIR", home},
                             {"USER", std::string("user-") + name},
                             {"VTCONF_RECORDS", clerk},
                             {"VDOSIM_CALIBRATOR_DB", "94"}}});
    }
    auto run = [&](const Workstation &w, const std::vector<std::string> &args) {
        const std::string out = dir + "/" + w.name + ".out", err = dir + "/" + w.name + ".err";
        return finishProgram(startProgram(VTCONF_CLI_PATH, args, out, err, w.env), out, err);
    };
    CliResult r = run(stations[0], {"records", "init-server", owner});
    ASSERT_EQ(r.rc, 0) << r.err;
    ASSERT_TRUE(own.crash());

    // Both check at once while the server is stopped.
    std::vector<pid_t> checks;
    for (const Workstation &w : stations)
        checks.push_back(startProgram(VTCONF_CLI_PATH, {"--simulator", "calibrate", "--check", "--lref", "94"},
                                      dir + "/" + w.name + ".out", dir + "/" + w.name + ".err", w.env));
    for (std::size_t i = 0; i < stations.size(); ++i) {
        SCOPED_TRACE(stations[i].name);
        r = finishProgram(checks[i], dir + "/" + stations[i].name + ".out", dir + "/" + stations[i].name + ".err");
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_NE(r.out.find("check        passed"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("; queued, 2 waiting\n"), std::string::npos) << "the sighting and the check: " << r.err;
    }

    ASSERT_TRUE(own.restart()) << own.error();
    for (const Workstation &w : stations) {
        SCOPED_TRACE(w.name);
        r = run(w, {"records", "sync"});
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_NE(r.out.find("sent         2 records"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("waiting      0"), std::string::npos) << r.out;
    }
    for (const Workstation &w : stations) {
        SCOPED_TRACE(w.name);
        r = run(w, {"records", "--serial", "012345", "--json"});
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(count(r.out, "\"kind\": \"check\""), 2u) << r.out;
        for (const Workstation &by : stations) EXPECT_EQ(count(r.out, "\"user\": \"" + by.user + "\""), 1u) << r.out;
        std::set<std::string> uuids;
        const std::regex uuid("\"uuid\": \"([0-9a-f-]{36})\"");
        for (auto m = std::sregex_iterator(r.out.begin(), r.out.end(), uuid); m != std::sregex_iterator(); ++m)
            uuids.insert((*m)[1]);
        EXPECT_EQ(uuids.size(), 2u) << "each check once";
    }
}

}  // namespace
}  // namespace vt::test
