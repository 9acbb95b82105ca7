// Many records in a local store at once (one transaction, not one each), for
// the department's tests and benchmarks.
#pragma once

#include <sqlite3.h>

#include <string>

#include "records/records.h"

namespace vt::test {

// Appends `count` passing checks of device `serial`, a second apart from
// `fromMs`, made at `workstation`; false when the store cannot be made.
inline bool fillLocalStore(const std::string &path, int count, const std::string &serial, int64_t fromMs,
                           const std::string &workstation) {
    if (!records::openSqliteRecords(path).store) return false;  // made and migrated
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    sqlite3_stmt *st = nullptr;
    bool ok =
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "INSERT INTO calibration_event(uuid, time_utc_ms, utc_offset_s, serial, firmware, kind,"
                           " lref_db, level_before_db, gain_before, gain_after, deviation_db, level_offset_db,"
                           " accepted, reason, program, program_version, user_name, workstation)"
                           " VALUES (?, ?, 3600, ?, 'v1.07', 'check', 94, 94.1, 1073741824, 1073741824, 0.1,"
                           " 0, 1, '', 'vtconf-cli', '2.05', 'anna', ?)",
                           -1, &st, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < count; ++i) {
        const std::string uuid = records::newUuid();
        sqlite3_bind_text(st, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, fromMs + 1000 * int64_t(i));
        sqlite3_bind_text(st, 3, serial.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, workstation.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

}  // namespace vt::test
