// The department store's speed on a real PostgreSQL server, started through
// the tests' own fixture (tests/support/pg_test_server.h) and stopped at the
// end: 10 000 queued events sent over the local socket, and one device's
// history of 100 000 events read (from the server alone, and as a workstation
// reads it, merged with its own records). A benchmark, not a test: run by hand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "records/department.h"
#include "tests/records/local_fill.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/test_os.h"

namespace {

using namespace vt;

// The server and a scratch folder for the whole run.
struct Bench {
    test::PgTestServer server;
    std::string dir = test::MakeTempDir("vtconf-department-bench");
    Bench() {
        if (!server.start()) {
            std::fprintf(stderr, "no PostgreSQL server: %s\n", server.error().c_str());
            std::exit(1);
        }
    }
    ~Bench() { std::filesystem::remove_all(dir); }
    // A new department's URL for the application role.
    std::string department() {
        const std::string db = server.newDatabase();
        records::ServerSetup done;
        std::string error;
        if (db.empty() || !records::initServer(server.url(db, "vtconf_owner"), done, error)) {
            std::fprintf(stderr, "no department: %s\n", error.c_str());
            std::exit(1);
        }
        return server.url(db, "vtconf_clerk");
    }
};
Bench &bench() {
    static Bench b;
    return b;
}

void BM_SendQueuedEvents(benchmark::State &state) {
    const int events = int(state.range(0));
    static int round = 0;  // a fresh local store for every round, of every run
    for (auto _ : state) {
        state.PauseTiming();
        const std::string url = bench().department();
        const std::string local = bench().dir + "/queued-" + std::to_string(round++) + ".sqlite";
        test::fillLocalStore(local, events, "012345", 1797237005000, "stanowisko-1");
        records::OpenedDepartment d = records::openDepartment(url, local, false);
        state.ResumeTiming();
        const records::SyncReport r = d.store->sync();
        if (r.sent != std::size_t(events) || r.waiting != 0) {
            state.SkipWithError(("not all sent: " + r.error).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * events);
}
BENCHMARK(BM_SendQueuedEvents)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One device's 100 000 events among another's 20 000, on the server.
std::string &historyDepartment() {
    static std::string url = [] {
        const std::string u = bench().department();
        const std::string db = u.substr(u.find(":///") + 4, u.find('?') - u.find(":///") - 4);
        bench().server.sql(
            "INSERT INTO vtconf.calibration_event(uuid, time_utc_ms, utc_offset_s, serial, firmware, kind, lref_db,"
            " level_before_db, gain_before, gain_after, deviation_db, level_offset_db, accepted, reason, program,"
            " program_version, user_name, workstation)"
            " SELECT gen_random_uuid(), 1700000000000 + g * 1000, 3600, CASE WHEN g % 6 = 0 THEN '777' ELSE '012345'"
            " END, 'v1.07 2009-03-12', 'check', 94, 94.1, 1073741824, 1073741824, 0.1, 0, true, '', 'vtconf-cli',"
            " '2.05', 'anna', 'stanowisko-' || (g % 4) FROM generate_series(1, 120000) g;"
            "ANALYZE vtconf.calibration_event;",
            db);
        return u;
    }();
    return url;
}

void BM_ReadDeviceHistoryFromTheServer(benchmark::State &state) {
    records::OpenedStore s = records::openServerRecords(historyDepartment());
    std::vector<records::CalibrationEvent> events;
    for (auto _ : state) {
        if (!s.store->events(events, {.serial = "012345"})) state.SkipWithError(s.store->error().c_str());
        benchmark::DoNotOptimize(events.data());
    }
    if (events.size() != 100000) state.SkipWithError("not 100 000 events");
    state.SetItemsProcessed(state.iterations() * int64_t(events.size()));
}
BENCHMARK(BM_ReadDeviceHistoryFromTheServer)->Unit(benchmark::kMillisecond);

// As a workstation reads it: the server's, merged with its own 100 records.
void BM_ReadDeviceHistoryAsAWorkstation(benchmark::State &state) {
    static const std::string local = [] {
        const std::string path = bench().dir + "/reader.sqlite";
        test::fillLocalStore(path, 100, "012345", 1600000000000, "stanowisko-9");
        return path;
    }();
    records::OpenedDepartment d = records::openDepartment(historyDepartment(), local, false);
    std::vector<records::CalibrationEvent> events;
    d.store->sync();
    for (auto _ : state) {
        if (!d.store->events(events, {.serial = "012345"})) state.SkipWithError(d.store->error().c_str());
        benchmark::DoNotOptimize(events.data());
    }
    if (events.size() != 100100) state.SkipWithError("not 100 100 events");
    state.SetItemsProcessed(state.iterations() * int64_t(events.size()));
}
BENCHMARK(BM_ReadDeviceHistoryAsAWorkstation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
