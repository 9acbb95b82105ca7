// The records store in one SQLite file: WAL journal and a busy time-out, so the
// window and vtconf-cli can write at the same time; a schema version
// (PRAGMA user_version) with forward migrations; every append one transaction.
// All SQL of the program is here, and every value from outside is bound.
#include <sqlite3.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <direct.h>
#endif

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "platform/system_texts.h"
#include "records/records.h"

namespace vt::records {

namespace {

// Each step takes the schema from version v-1 to v. Records are only ever
// appended: from version 2 on the file itself refuses an update or a delete.
const char *const kMigrations[] = {
    // 1: the two kinds of record.
    "CREATE TABLE device_seen("
    " id INTEGER PRIMARY KEY,"
    " time_utc_ms INTEGER NOT NULL, utc_offset_s INTEGER NOT NULL,"
    " serial TEXT NOT NULL, description TEXT NOT NULL, firmware TEXT NOT NULL,"
    " program TEXT NOT NULL, program_version TEXT NOT NULL, user_name TEXT NOT NULL);"
    "CREATE TABLE calibration_event("
    " id INTEGER PRIMARY KEY,"
    " time_utc_ms INTEGER NOT NULL, utc_offset_s INTEGER NOT NULL,"
    " serial TEXT NOT NULL, firmware TEXT NOT NULL,"
    " kind TEXT NOT NULL CHECK (kind IN ('calibration', 'check')),"
    " lref_db REAL NOT NULL, level_before_db REAL, gain_before INTEGER, gain_after INTEGER,"
    " level_after_db REAL, deviation_db REAL, level_offset_db REAL NOT NULL,"
    " accepted INTEGER NOT NULL CHECK (accepted IN (0, 1)), reason TEXT NOT NULL,"
    " program TEXT NOT NULL, program_version TEXT NOT NULL, user_name TEXT NOT NULL);",
    // 2: a device's history by time, and append-only enforced by the file.
    "CREATE INDEX device_seen_by_serial ON device_seen(serial, time_utc_ms);"
    "CREATE INDEX calibration_event_by_serial ON calibration_event(serial, time_utc_ms);"
    "CREATE TRIGGER device_seen_append_only_u BEFORE UPDATE ON device_seen"
    " BEGIN SELECT RAISE(ABORT, 'records are append-only'); END;"
    "CREATE TRIGGER device_seen_append_only_d BEFORE DELETE ON device_seen"
    " BEGIN SELECT RAISE(ABORT, 'records are append-only'); END;"
    "CREATE TRIGGER calibration_event_append_only_u BEFORE UPDATE ON calibration_event"
    " BEGIN SELECT RAISE(ABORT, 'records are append-only'); END;"
    "CREATE TRIGGER calibration_event_append_only_d BEFORE DELETE ON calibration_event"
    " BEGIN SELECT RAISE(ABORT, 'records are append-only'); END;",
};
static_assert(std::size(kMigrations) == kRecordsSchemaVersion);

constexpr const char *kEventColumns =
    "id, time_utc_ms, utc_offset_s, serial, firmware, kind, lref_db, level_before_db, gain_before, gain_after,"
    " level_after_db, deviation_db, level_offset_db, accepted, reason, program, program_version, user_name";

// A prepared statement, finalised on every path.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr); }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    bool ok() const { return rc_ == SQLITE_OK; }
    sqlite3_stmt *get() const { return st_; }

    // Binds in order, from 1.
    Statement &text(const std::string &v) {
        sqlite3_bind_text(st_, ++n_, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &integer(int64_t v) {
        sqlite3_bind_int64(st_, ++n_, v);
        return *this;
    }
    Statement &real(double v) {
        sqlite3_bind_double(st_, ++n_, v);
        return *this;
    }
    template <class T>
    Statement &maybe(const std::optional<T> &v) {
        if (!v) {
            sqlite3_bind_null(st_, ++n_);
            return *this;
        }
        if constexpr (std::is_floating_point_v<T>)
            return real(double(*v));
        else
            return integer(int64_t(*v));
    }
    int step() { return rc_ = sqlite3_step(st_); }
    // The last step ran to the end of the rows.
    bool finished() const { return rc_ == SQLITE_DONE; }

    std::string columnText(int i) const {
        const unsigned char *t = sqlite3_column_text(st_, i);
        return t ? std::string(reinterpret_cast<const char *>(t), size_t(sqlite3_column_bytes(st_, i))) : "";
    }
    int64_t columnInt(int i) const { return sqlite3_column_int64(st_, i); }
    double columnReal(int i) const { return sqlite3_column_double(st_, i); }
    bool isNull(int i) const { return sqlite3_column_type(st_, i) == SQLITE_NULL; }

private:
    sqlite3_stmt *st_ = nullptr;
    int rc_ = SQLITE_OK;
    int n_ = 0;
};

class SqliteStore final : public RecordStore {
public:
    SqliteStore(sqlite3 *db, std::string path, bool writable, SqliteOptions options)
        : db_(db), path_(std::move(path)), writable_(writable), options_(std::move(options)) {}
    ~SqliteStore() override { sqlite3_close_v2(db_); }

    std::string location() const override { return path_; }
    bool writable() const override { return writable_; }
    const std::string &error() const override { return error_; }

    bool appendSighting(const DeviceSighting &s) override {
        return append([&] {
            Statement st(db_,
                         "INSERT INTO device_seen(time_utc_ms, utc_offset_s, serial, description, firmware,"
                         " program, program_version, user_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            if (!st.ok()) return false;
            st.integer(s.at.utcMs).integer(s.at.offsetSeconds).text(s.serial).text(s.description).text(s.firmware);
            bindWriter(st, s.by);
            return st.step() == SQLITE_DONE;
        });
    }

    bool appendEvent(const CalibrationEvent &e, int64_t *id) override {
        return append([&] {
            Statement st(db_,
                         "INSERT INTO calibration_event(time_utc_ms, utc_offset_s, serial, firmware, kind, lref_db,"
                         " level_before_db, gain_before, gain_after, level_after_db, deviation_db, level_offset_db,"
                         " accepted, reason, program, program_version, user_name)"
                         " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            if (!st.ok()) return false;
            st.integer(e.at.utcMs).integer(e.at.offsetSeconds).text(e.serial).text(e.firmware).text(kindName(e.kind));
            st.real(e.lrefDb).maybe(e.levelBeforeDb).maybe(e.gainBefore).maybe(e.gainAfter).maybe(e.levelAfterDb);
            st.maybe(e.deviationDb).real(double(e.levelOffsetDb)).integer(e.accepted ? 1 : 0).text(e.reason);
            bindWriter(st, e.by);
            if (st.step() != SQLITE_DONE) return false;
            if (id) *id = sqlite3_last_insert_rowid(db_);
            return true;
        });
    }

    bool devices(std::vector<Device> &out, const std::optional<std::string> &serial) override {
        out.clear();
        // Oldest first, so the newest non-empty description and firmware win.
        Statement st(db_,
                     "SELECT serial, description, firmware, time_utc_ms, utc_offset_s FROM device_seen"
                     " WHERE (?1 IS NULL OR serial = ?1) ORDER BY serial, time_utc_ms, id");
        if (!st.ok()) return failed();
        serial ? st.text(*serial) : st.maybe(std::optional<int64_t>{});
        while (st.step() == SQLITE_ROW) {
            const std::string s = st.columnText(0);
            const Timestamp at{st.columnInt(3), int32_t(st.columnInt(4))};
            if (out.empty() || out.back().serial != s) out.push_back({s, {}, {}, at, at});
            Device &d = out.back();
            d.lastSeen = at;
            if (std::string v = st.columnText(1); !v.empty()) d.description = v;
            if (std::string v = st.columnText(2); !v.empty()) d.firmware = v;
        }
        return done(st);
    }

    bool events(std::vector<CalibrationEvent> &out, const EventQuery &q) override {
        out.clear();
        const std::string sql = std::string("SELECT ") + kEventColumns +
                                " FROM calibration_event WHERE (?1 IS NULL OR serial = ?1)"
                                " AND (?2 IS NULL OR time_utc_ms >= ?2) AND (?3 IS NULL OR time_utc_ms < ?3)"
                                " AND (?4 IS NULL OR kind = ?4) ORDER BY time_utc_ms, id";
        Statement st(db_, sql.c_str());
        if (!st.ok()) return failed();
        q.serial ? st.text(*q.serial) : st.maybe(std::optional<int64_t>{});
        st.maybe(q.fromUtcMs).maybe(q.toUtcMs);
        q.kind ? st.text(kindName(*q.kind)) : st.maybe(std::optional<int64_t>{});
        while (st.step() == SQLITE_ROW) out.push_back(eventOf(st));
        return done(st);
    }

    bool lastCheckBefore(const std::string &serial, int64_t utcMs, std::optional<CalibrationEvent> &out) override {
        return oneCheck(" AND time_utc_ms < ?2 ORDER BY time_utc_ms DESC, id DESC LIMIT 1", serial, utcMs, out);
    }
    bool firstCheckAfter(const std::string &serial, int64_t utcMs, std::optional<CalibrationEvent> &out) override {
        return oneCheck(" AND time_utc_ms > ?2 ORDER BY time_utc_ms, id LIMIT 1", serial, utcMs, out);
    }

private:
    static void bindWriter(Statement &st, const Writer &by) { st.text(by.program).text(by.version).text(by.user); }

    static CalibrationEvent eventOf(const Statement &st) {
        CalibrationEvent e;
        auto real = [&](int i) { return st.isNull(i) ? std::nullopt : std::optional<double>(st.columnReal(i)); };
        auto gain = [&](int i) {
            return st.isNull(i) ? std::nullopt : std::optional<uint32_t>(uint32_t(st.columnInt(i)));
        };
        e.id = st.columnInt(0);
        e.at = {st.columnInt(1), int32_t(st.columnInt(2))};
        e.serial = st.columnText(3);
        e.firmware = st.columnText(4);
        e.kind = st.columnText(5) == "calibration" ? EventKind::Calibration : EventKind::Check;
        e.lrefDb = st.columnReal(6);
        e.levelBeforeDb = real(7);
        e.gainBefore = gain(8);
        e.gainAfter = gain(9);
        e.levelAfterDb = real(10);
        e.deviationDb = real(11);
        e.levelOffsetDb = float(st.columnReal(12));
        e.accepted = st.columnInt(13) != 0;
        e.reason = st.columnText(14);
        e.by = {st.columnText(15), st.columnText(16), st.columnText(17)};
        return e;
    }

    bool oneCheck(const char *tail, const std::string &serial, int64_t utcMs, std::optional<CalibrationEvent> &out) {
        out.reset();
        const std::string sql = std::string("SELECT ") + kEventColumns +
                                " FROM calibration_event WHERE serial = ?1 AND kind = 'check'" + tail;
        Statement st(db_, sql.c_str());
        if (!st.ok()) return failed();
        st.text(serial).integer(utcMs);
        if (st.step() == SQLITE_ROW) {
            out = eventOf(st);
            return true;
        }
        return done(st);
    }

    // One write transaction around `body`; rolled back unless all of it worked.
    template <class Body>
    bool append(Body body) {
        if (!writable_) {
            error_ = "the records file " + path_ + " is read-only";
            return false;
        }
        if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return failed();
        if (!body()) {
            failed();
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        if (options_.beforeCommit) options_.beforeCommit();
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            failed();
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        error_.clear();
        return true;
    }

    bool done(const Statement &st) {
        if (!st.finished()) return failed();
        error_.clear();
        return true;
    }
    bool failed() {
        error_ = "records file " + path_ + ": " + sqlite3_errmsg(db_);
        return false;
    }

    sqlite3 *db_;
    std::string path_;
    bool writable_;
    SqliteOptions options_;
    std::string error_;
};

bool exec(sqlite3 *db, const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool pragmaInt(sqlite3 *db, const char *sql, int64_t &value) {
    Statement st(db, sql);
    if (!st.ok() || st.step() != SQLITE_ROW) return false;
    value = st.columnInt(0);
    return true;
}

// Brings the file to the newest version inside one transaction; another
// process migrating at the same moment waits, then finds nothing to do.
bool migrate(sqlite3 *db) {
    if (!exec(db, "BEGIN IMMEDIATE")) return false;
    int64_t version = 0;
    bool ok = pragmaInt(db, "PRAGMA user_version", version);
    for (int64_t v = version + 1; ok && v <= kRecordsSchemaVersion; ++v) ok = exec(db, kMigrations[v - 1]);
    if (ok && version < kRecordsSchemaVersion) {
        // Values of our own, not from outside: the only SQL built from numbers.
        const std::string set = "PRAGMA user_version = " + std::to_string(kRecordsSchemaVersion) +
                                "; PRAGMA application_id = " + std::to_string(kRecordsApplicationId);
        ok = exec(db, set.c_str());
    }
    if (ok && exec(db, "COMMIT")) return true;
    exec(db, "ROLLBACK");
    return false;
}

}  // namespace

const char *recordsMigration(int v) { return v >= 1 && v <= kRecordsSchemaVersion ? kMigrations[v - 1] : nullptr; }

namespace {

// A file URI of a path, for opening a file that nobody may change as immutable.
std::string immutableUri(const std::string &path) {
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        } else {
            uri += char(c);
        }
    }
    return uri + "?immutable=1";
}

bool damagedCode(int rc) { return (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT; }

bool makeDirectory(const std::string &path) {
#ifdef _WIN32
    return _mkdir(path.c_str()) == 0 || errno == EEXIST;
#else
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
#endif
}

}  // namespace

OpenedStore openRecords(const std::string &explicitPath) {
    const std::string path = recordsPath(explicitPath);
    if (path.empty())
        return {nullptr, path,
                "no place for the records: " + std::string(platform::systemText(platform::SystemText::RecordsNoPlace)) +
                    " " + kRecordsEnv + " is set"};
    if (path == defaultRecordsPath()) {
        // The default folder and its parents, as the first run finds them missing.
        for (std::size_t at = path.find_first_of("/\\", 1); at != std::string::npos;
             at = path.find_first_of("/\\", at + 1))
            makeDirectory(path.substr(0, at));
    }
    return openSqliteRecords(path);
}

OpenedStore openSqliteRecords(const std::string &path, const SqliteOptions &options) {
    OpenedStore out{nullptr, path, {}};
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        out.problem = "the records path " + path + " is not a file";
        return out;
    }

    sqlite3 *db = nullptr;
    bool writable = true;
    auto reopenReadOnly = [&](bool immutable) {
        sqlite3_close_v2(db);
        db = nullptr;
        writable = false;
        return immutable
                   ? sqlite3_open_v2(immutableUri(path).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
                   : sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    };
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE), nullptr);
    if (rc != SQLITE_OK && exists) rc = reopenReadOnly(false);
    auto refuse = [&](const std::string &why) {
        sqlite3_close_v2(db);
        out.problem = why;
        return std::move(out);
    };
    if (rc != SQLITE_OK) return refuse("cannot open the records file " + path + ": " + sqlite3_errstr(rc));

    // Look before writing anything: only an empty file or one of ours is used.
    int64_t appId = 0, version = 0, objects = 0;
    auto look = [&] {
        sqlite3_busy_timeout(db, options.busyTimeoutMs);
        sqlite3_extended_result_codes(db, 1);
        return pragmaInt(db, "PRAGMA application_id", appId) && pragmaInt(db, "PRAGMA user_version", version) &&
               pragmaInt(db, "SELECT count(*) FROM sqlite_schema", objects);
    };
    bool looked = look();
    // A file in a folder we may not write: its journal files cannot be made,
    // so it is read as a file nobody changes.
    if (!looked && exists && !damagedCode(sqlite3_extended_errcode(db))) {
        if (reopenReadOnly(true) != SQLITE_OK) return refuse("cannot read the records file " + path);
        looked = look();
    }
    if (!looked) {
        if (!damagedCode(sqlite3_extended_errcode(db)))
            return refuse("cannot read the records file " + path + ": " + sqlite3_errmsg(db));
        return refuse("the records file " + path + " is damaged or not a database; it is left as it is");
    }
    const bool empty = appId == 0 && version == 0 && objects == 0;
    if (!empty && appId != kRecordsApplicationId)
        return refuse("the file " + path + " is not a VtConf records file; it is left as it is");
    if (version > kRecordsSchemaVersion)
        return refuse("the records file " + path + " was written by a newer VtConf (schema " + std::to_string(version) +
                      "); it is left as it is");
    if (!empty) {
        Statement check(db, "PRAGMA quick_check");
        if (!check.ok() || check.step() != SQLITE_ROW || check.columnText(0) != "ok")
            return refuse("the records file " + path + " is damaged; it is left as it is");
    }

    // Journal settings and migrations are the first writes, and only to our own file.
    std::string why;
    // SQLite opens a write-protected file read-only without saying so.
    if (sqlite3_db_readonly(db, "main") == 1) writable = false;
    if (writable && !(exec(db, "PRAGMA journal_mode = WAL") && exec(db, "PRAGMA synchronous = FULL") && migrate(db))) {
        why = sqlite3_errmsg(db);
        writable = false;
    }
    if (!writable) {
        if (empty) return refuse("the records file " + path + " cannot be written" + (why.empty() ? "" : ": " + why));
        out.problem = "the records file " + path + " is read-only: the history can be read, nothing is recorded";
    }
    out.store = std::make_unique<SqliteStore>(db, path, writable, options);
    return out;
}

}  // namespace vt::records
