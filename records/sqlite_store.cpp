// The records store in one SQLite file: WAL journal and a busy time-out, so the
// window and vtconf-cli can write at the same time; a schema version
// (PRAGMA user_version) with forward migrations; every append one transaction.
// All SQL of the local store is here, and every value from outside is bound.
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
#include "records/department.h"
#include "records/bound_values.h"
#include "records/records.h"
#include "records/sqlite_store.h"
#include "text/utf8.h"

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
    // 3: a UUID and the computer's name with every record, the level after a
    // calibration as its own check, and what went to which department store.
    // Rows of earlier versions are not rewritten: their UUID is the store's own
    // random prefix (version 8, made here once) with the row's kind and number.
    "ALTER TABLE device_seen ADD COLUMN uuid TEXT;"
    "ALTER TABLE device_seen ADD COLUMN workstation TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE calibration_event ADD COLUMN uuid TEXT;"
    "ALTER TABLE calibration_event ADD COLUMN workstation TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE calibration_event ADD COLUMN follows_uuid TEXT;"
    "CREATE UNIQUE INDEX device_seen_by_uuid ON device_seen(uuid);"
    "CREATE UNIQUE INDEX calibration_event_by_uuid ON calibration_event(uuid);"
    "CREATE TABLE store_identity(id INTEGER PRIMARY KEY CHECK (id = 1), legacy_uuid_prefix TEXT NOT NULL);"
    "INSERT INTO store_identity VALUES (1, lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-8'"
    " || substr(lower(hex(randomblob(2))), 2) || '-' || substr('89ab', 1 + (random() & 3), 1)"
    " || substr(lower(hex(randomblob(2))), 2) || '-');"
    "CREATE VIEW device_seen_v AS SELECT s.*, coalesce(s.uuid,"
    " (SELECT legacy_uuid_prefix FROM store_identity) || printf('2%011x', s.id)) AS record_uuid FROM device_seen s;"
    "CREATE VIEW calibration_event_v AS SELECT e.*, coalesce(e.uuid,"
    " (SELECT legacy_uuid_prefix FROM store_identity) || printf('1%011x', e.id)) AS record_uuid"
    " FROM calibration_event e;"
    "CREATE TABLE department(id INTEGER PRIMARY KEY, name TEXT NOT NULL, identity TEXT NOT NULL,"
    " first_utc_ms INTEGER NOT NULL);"
    "CREATE TABLE sent(server TEXT NOT NULL, uuid TEXT NOT NULL, sent_utc_ms INTEGER NOT NULL,"
    " PRIMARY KEY (server, uuid)) WITHOUT ROWID;"
    "CREATE TRIGGER store_identity_append_only_u BEFORE UPDATE ON store_identity"
    " BEGIN SELECT RAISE(ABORT, 'records are append-only'); END;"
    "CREATE TRIGGER store_identity_append_only_d BEFORE DELETE ON store_identity"
    " BEGIN SELECT RAISE(ABORT, 'records are append-only'); END;"
    "CREATE TRIGGER department_append_only_u BEFORE UPDATE ON department"
    " BEGIN SELECT RAISE(ABORT, 'records are append-only'); END;"
    "CREATE TRIGGER department_append_only_d BEFORE DELETE ON department"
    " BEGIN SELECT RAISE(ABORT, 'records are append-only'); END;"
    "CREATE TRIGGER sent_append_only_u BEFORE UPDATE ON sent"
    " BEGIN SELECT RAISE(ABORT, 'records are append-only'); END;"
    "CREATE TRIGGER sent_append_only_d BEFORE DELETE ON sent"
    " BEGIN SELECT RAISE(ABORT, 'records are append-only'); END;",
};
static_assert(std::size(kMigrations) == kRecordsSchemaVersion);

// The columns every read takes, from a source that has them all (the views of
// version 3, or an older file's table with the newer columns empty).
constexpr const char *kEventColumns =
    "id, time_utc_ms, utc_offset_s, serial, firmware, kind, lref_db, level_before_db, gain_before, gain_after,"
    " level_after_db, deviation_db, level_offset_db, accepted, reason, program, program_version, user_name,"
    " record_uuid, workstation, follows_uuid";
constexpr const char *kSightingColumns =
    "id, time_utc_ms, utc_offset_s, serial, description, firmware, program, program_version, user_name, record_uuid,"
    " workstation";

// A prepared statement, finalised on every path.
class Statement {
public:
    Statement(sqlite3 *db, const std::string &sql) { rc_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr); }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    bool ok() const { return rc_ == SQLITE_OK; }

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
    Statement &null() {
        sqlite3_bind_null(st_, ++n_);
        return *this;
    }
    Statement &textOrNull(const std::string &v) { return v.empty() ? null() : text(v); }
    template <class T>
    Statement &maybe(const std::optional<T> &v) {
        return bindMaybe(*this, v);
    }
    int step() { return rc_ = sqlite3_step(st_); }
    // The last step ran to the end of the rows.
    bool finished() const { return rc_ == SQLITE_DONE; }
    void reset() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        n_ = 0;
    }

    std::string columnText(int i) const {
        const unsigned char *t = sqlite3_column_text(st_, i);
        return t ? std::string(reinterpret_cast<const char *>(t), size_t(sqlite3_column_bytes(st_, i))) : "";
    }
    int64_t columnInt(int i) const { return sqlite3_column_int64(st_, i); }
    double columnReal(int i) const { return sqlite3_column_double(st_, i); }
    bool isNull(int i) const { return type(i) == SQLITE_NULL; }
    int type(int i) const { return sqlite3_column_type(st_, i); }

private:
    sqlite3_stmt *st_ = nullptr;
    int rc_ = SQLITE_OK;
    int n_ = 0;
};

bool exec(sqlite3 *db, const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool pragmaInt(sqlite3 *db, const char *sql, int64_t &value) {
    Statement st(db, sql);
    if (!st.ok() || st.step() != SQLITE_ROW) return false;
    value = st.columnInt(0);
    return true;
}

// Errors that pass: the next record tries again.
bool passingCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_FULL || primary == SQLITE_IOERR;
}

// What went wrong, in words a user can act on.
std::string reasonOf(sqlite3 *db) {
    const int rc = sqlite3_extended_errcode(db);
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "it is busy: another program held its write lock throughout the wait";
    case SQLITE_FULL: return "the disk is full";
    case SQLITE_IOERR: return std::string("an input/output error (") + sqlite3_errmsg(db) + ")";
    default: return sqlite3_errmsg(db);
    }
}

// Brings the file to the newest version inside one write transaction (the WAL
// journal first); another process migrating at the same moment waits, then
// finds nothing to do. Only called when the version read says it is needed.
// SQLITE_OK, or the failing call's code with `why`.
int migrate(sqlite3 *db, std::string &why) {
    auto fail = [&] {
        const int rc = sqlite3_extended_errcode(db);
        why = reasonOf(db);
        if (!sqlite3_get_autocommit(db)) exec(db, "ROLLBACK");
        return rc == SQLITE_OK ? SQLITE_ERROR : rc;
    };
    Statement mode(db, "PRAGMA journal_mode");
    if (!mode.ok() || mode.step() != SQLITE_ROW) return fail();
    const bool wal = mode.columnText(0) == "wal";
    mode.step();
    if (!wal && !exec(db, "PRAGMA journal_mode = WAL")) return fail();
    if (!exec(db, "BEGIN IMMEDIATE")) return fail();
    int64_t version = 0;
    if (!pragmaInt(db, "PRAGMA user_version", version)) return fail();
    for (int64_t v = version + 1; v <= kRecordsSchemaVersion; ++v)
        if (!exec(db, kMigrations[v - 1])) return fail();
    if (version < kRecordsSchemaVersion) {
        // Values of our own, not from outside: the only SQL built from numbers.
        const std::string set = "PRAGMA user_version = " + std::to_string(kRecordsSchemaVersion) +
                                "; PRAGMA application_id = " + std::to_string(kRecordsApplicationId);
        if (!exec(db, set.c_str())) return fail();
    }
    if (!exec(db, "COMMIT")) return fail();
    return SQLITE_OK;
}

class SqliteStore final : public LocalStore {
public:
    SqliteStore(sqlite3 *db, std::string path, bool writable, int64_t version, SqliteOptions options)
        : db_(db), path_(std::move(path)), writable_(writable), version_(version), options_(std::move(options)) {}
    ~SqliteStore() override { sqlite3_close_v2(db_); }

    std::string location() const override { return path_; }
    bool writable() const override { return writable_; }
    const std::string &error() const override { return error_; }

    bool appendSighting(const DeviceSighting &in) override {
        if (!in.uuid.empty() && !isUuid(in.uuid)) return refuse("the record's UUID '" + in.uuid + "' is malformed");
        const DeviceSighting s = withValidTexts(in);
        return append([&] {
            Statement st(db_,
                         "INSERT INTO device_seen(uuid, time_utc_ms, utc_offset_s, serial, description, firmware,"
                         " program, program_version, user_name, workstation) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            if (!st.ok()) return false;
            st.text(s.uuid.empty() ? newUuid() : s.uuid);
            st.integer(s.at.utcMs).integer(s.at.offsetSeconds).text(s.serial).text(s.description).text(s.firmware);
            bindWriter(st, s.by);
            return st.step() == SQLITE_DONE;
        });
    }

    bool appendEvent(const CalibrationEvent &in, int64_t *id) override {
        if (!in.uuid.empty() && !isUuid(in.uuid)) return refuse("the record's UUID '" + in.uuid + "' is malformed");
        const CalibrationEvent e = withValidTexts(in);
        return append([&] {
            Statement st(
                db_,
                "INSERT INTO calibration_event(uuid, time_utc_ms, utc_offset_s, serial, firmware, kind, lref_db,"
                " level_before_db, gain_before, gain_after, level_after_db, deviation_db, level_offset_db,"
                " accepted, reason, follows_uuid, program, program_version, user_name, workstation)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            if (!st.ok()) return false;
            st.text(e.uuid.empty() ? newUuid() : e.uuid);
            st.integer(e.at.utcMs).integer(e.at.offsetSeconds).text(e.serial).text(e.firmware).text(kindName(e.kind));
            st.real(e.lrefDb).maybe(e.levelBeforeDb).maybe(e.gainBefore).maybe(e.gainAfter).maybe(e.levelAfterDb);
            st.maybe(e.deviationDb).real(double(e.levelOffsetDb)).integer(e.accepted ? 1 : 0).text(e.reason);
            st.textOrNull(e.follows);
            bindWriter(st, e.by);
            if (st.step() != SQLITE_DONE) return false;
            if (id) *id = sqlite3_last_insert_rowid(db_);
            return true;
        });
    }

    bool devices(std::vector<Device> &out, const std::optional<std::string> &serial) override {
        out.clear();
        if (version_ == 0) return done();
        // Oldest first, so the newest non-empty description and firmware win.
        Statement st(db_,
                     "SELECT serial, description, firmware, time_utc_ms, utc_offset_s FROM device_seen"
                     " WHERE (?1 IS NULL OR serial = ?1) ORDER BY serial, time_utc_ms, id");
        if (!st.ok()) return failed();
        st.maybe(serial);
        while (st.step() == SQLITE_ROW)
            foldSighting(out, st.columnText(0), st.columnText(1), st.columnText(2),
                         {st.columnInt(3), int32_t(st.columnInt(4))});
        return done(st);
    }

    bool events(std::vector<CalibrationEvent> &out, const EventQuery &q) override {
        out.clear();
        if (version_ == 0) return done();
        Statement st(db_, std::string("SELECT ") + kEventColumns + " FROM " + eventSource() +
                              " WHERE (?1 IS NULL OR serial = ?1)"
                              " AND (?2 IS NULL OR time_utc_ms >= ?2) AND (?3 IS NULL OR time_utc_ms < ?3)"
                              " AND (?4 IS NULL OR kind = ?4) ORDER BY time_utc_ms, id");
        if (!st.ok()) return failed();
        st.maybe(q.serial).maybe(q.fromUtcMs).maybe(q.toUtcMs);
        q.kind ? st.text(kindName(*q.kind)) : st.null();
        while (st.step() == SQLITE_ROW) out.push_back(eventOf(st));
        return done(st);
    }

    bool lastCheckBefore(const std::string &serial, int64_t utcMs, std::optional<CalibrationEvent> &out) override {
        return oneCheck(" AND time_utc_ms < ?2 ORDER BY time_utc_ms DESC, id DESC LIMIT 1", serial, utcMs, out);
    }
    bool firstCheckAfter(const std::string &serial, int64_t utcMs, std::optional<CalibrationEvent> &out) override {
        return oneCheck(" AND time_utc_ms > ?2 ORDER BY time_utc_ms, id LIMIT 1", serial, utcMs, out);
    }

    // ---- the local part ----

    bool unsent(const std::string &server, std::size_t limit, Outbox &out, const Outbox &from) override {
        out = Outbox{};
        out.lastSightingId = from.lastSightingId;
        out.lastEventId = from.lastEventId;
        if (version_ < 3) return done();
        {
            Statement st(db_, std::string("SELECT ") + kSightingColumns +
                                  " FROM device_seen_v s WHERE id > ?2 AND NOT EXISTS"
                                  " (SELECT 1 FROM sent WHERE server = ?1 AND uuid = s.record_uuid)"
                                  " ORDER BY id LIMIT ?3");
            if (!st.ok()) return failed();
            st.text(server).integer(from.lastSightingId).integer(int64_t(limit));
            while (st.step() == SQLITE_ROW) {
                out.lastSightingId = st.columnInt(0);
                out.sightings.push_back(sightingOf(st));
            }
            if (!st.finished()) return failed();
        }
        if (out.size() >= limit) return done();
        Statement st(db_, std::string("SELECT ") + kEventColumns +
                              " FROM calibration_event_v e WHERE id > ?2 AND NOT EXISTS"
                              " (SELECT 1 FROM sent WHERE server = ?1 AND uuid = e.record_uuid)"
                              " ORDER BY id LIMIT ?3");
        if (!st.ok()) return failed();
        st.text(server).integer(from.lastEventId).integer(int64_t(limit - out.size()));
        while (st.step() == SQLITE_ROW) {
            out.lastEventId = st.columnInt(0);
            std::string unfit;
            CalibrationEvent e = storedEventOf(st, unfit);
            if (unfit.empty())
                out.events.push_back(std::move(e));
            else
                ++out.heldBack;
        }
        return done(st);
    }

    bool countUnsent(const std::string &server, std::size_t &count) override {
        count = 0;
        if (version_ == 0) return done();
        if (version_ < 3) {
            int64_t n = 0;
            if (!pragmaInt(db_, "SELECT (SELECT count(*) FROM device_seen) + (SELECT count(*) FROM calibration_event)",
                           n))
                return failed();
            count = std::size_t(n);
            return done();
        }
        Statement st(db_,
                     "SELECT (SELECT count(*) FROM device_seen_v s WHERE NOT EXISTS"
                     " (SELECT 1 FROM sent WHERE server = ?1 AND uuid = s.record_uuid)) +"
                     " (SELECT count(*) FROM calibration_event_v e WHERE NOT EXISTS"
                     " (SELECT 1 FROM sent WHERE server = ?1 AND uuid = e.record_uuid))");
        if (!st.ok()) return failed();
        st.text(server);
        if (st.step() != SQLITE_ROW) return failed();
        count = std::size_t(st.columnInt(0));
        return done();
    }

    bool markSent(const std::string &server, const Outbox &sent) override {
        if (sent.empty()) return done();
        return append([&] {
            Statement st(db_, "INSERT OR IGNORE INTO sent(server, uuid, sent_utc_ms) VALUES (?, ?, ?)");
            if (!st.ok()) return false;
            const int64_t now = timestampNow().utcMs;
            auto mark = [&](const std::string &uuid) {
                st.reset();
                st.text(server).text(uuid).integer(now);
                return st.step() == SQLITE_DONE;
            };
            for (const DeviceSighting &s : sent.sightings)
                if (!mark(s.uuid)) return false;
            for (const CalibrationEvent &e : sent.events)
                if (!mark(e.uuid)) return false;
            return true;
        });
    }

    bool lastServerIdentity(const std::string &name, std::string &identity) override {
        identity.clear();
        if (version_ < 3) return done();
        Statement st(db_, "SELECT identity FROM department WHERE name = ? ORDER BY id DESC LIMIT 1");
        if (!st.ok()) return failed();
        st.text(name);
        if (st.step() == SQLITE_ROW) {
            identity = st.columnText(0);
            return done();
        }
        return done(st);
    }

    bool noteServer(const std::string &name, const std::string &identity) override {
        std::string last;
        if (!lastServerIdentity(name, last)) return false;
        if (last == identity) return true;
        return append([&] {
            Statement st(db_, "INSERT INTO department(name, identity, first_utc_ms) VALUES (?, ?, ?)");
            if (!st.ok()) return false;
            st.text(name).text(identity).integer(timestampNow().utcMs);
            return st.step() == SQLITE_DONE;
        });
    }

private:
    // A record's texts as UTF-8, which a department store takes and nothing
    // else: a user or computer name from the system, a device's text, may
    // hold bytes that are not.
    static Writer withValidTexts(Writer by) {
        for (std::string *t : {&by.program, &by.version, &by.user, &by.workstation}) *t = mendUtf8(*t);
        return by;
    }
    static DeviceSighting withValidTexts(DeviceSighting s) {
        for (std::string *t : {&s.serial, &s.description, &s.firmware}) *t = mendUtf8(*t);
        s.by = withValidTexts(s.by);
        return s;
    }
    static CalibrationEvent withValidTexts(CalibrationEvent e) {
        for (std::string *t : {&e.serial, &e.firmware, &e.reason, &e.follows}) *t = mendUtf8(*t);
        e.by = withValidTexts(e.by);
        return e;
    }

    static void bindWriter(Statement &st, const Writer &by) {
        st.text(by.program).text(by.version).text(by.user).text(by.workstation);
    }

    // An older file's rows, with the columns of the newest version empty.
    std::string eventSource() const {
        return version_ >= 3 ? "calibration_event_v"
                             : "(SELECT *, NULL AS record_uuid, '' AS workstation, NULL AS follows_uuid"
                               " FROM calibration_event)";
    }

    static DeviceSighting sightingOf(const Statement &st) {
        DeviceSighting s;
        s.at = {st.columnInt(1), int32_t(st.columnInt(2))};
        s.serial = st.columnText(3);
        s.description = st.columnText(4);
        s.firmware = st.columnText(5);
        s.by = {st.columnText(6), st.columnText(7), st.columnText(8), st.columnText(10)};
        s.uuid = st.columnText(9);
        return s;
    }

    // The row as written, or marked damaged when a value is not of its kind
    // or beyond what a dosimeter can have written.
    static CalibrationEvent eventOf(const Statement &st) {
        std::string damage;
        CalibrationEvent e = storedEventOf(st, damage);
        if (damage.empty()) damage = implausibility(e);
        if (!damage.empty()) markDamaged(e, damage);
        return e;
    }

    // The row's values as stored, nothing judged or dropped: what is sent to
    // a department store, whose reader judges them as eventOf does. `damage`
    // says which value is not of its kind, and so cannot be carried at all.
    static CalibrationEvent storedEventOf(const Statement &st, std::string &damage) {
        CalibrationEvent e;
        damage.clear();
        auto number = [&](int i) {
            const int t = st.type(i);
            if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) damage = "a figure is not a number";
            return st.columnReal(i);
        };
        auto real = [&](int i) { return st.isNull(i) ? std::nullopt : std::optional<double>(number(i)); };
        auto gain = [&](int i) -> std::optional<uint32_t> {
            if (st.isNull(i)) return std::nullopt;
            const int64_t v = st.columnInt(i);
            if (st.type(i) != SQLITE_INTEGER || v < 0 || v > int64_t(UINT32_MAX)) {
                damage = "a gain is not a 32-bit fixed-point value";
                return std::nullopt;
            }
            return uint32_t(v);
        };
        e.id = st.columnInt(0);
        e.at = {st.columnInt(1), int32_t(st.columnInt(2))};
        if (st.columnInt(2) != int64_t(e.at.offsetSeconds)) damage = "the UTC offset is impossible";
        e.serial = st.columnText(3);
        e.firmware = st.columnText(4);
        const std::string kind = st.columnText(5);
        e.kind = kind == "calibration" ? EventKind::Calibration : EventKind::Check;
        if (kind != "calibration" && kind != "check") damage = "the kind '" + kind + "' is unknown";
        e.lrefDb = number(6);
        e.levelBeforeDb = real(7);
        e.gainBefore = gain(8);
        e.gainAfter = gain(9);
        e.levelAfterDb = real(10);
        e.deviationDb = real(11);
        e.levelOffsetDb = float(number(12));
        e.accepted = st.columnInt(13) != 0;
        e.reason = st.columnText(14);
        e.by = {st.columnText(15), st.columnText(16), st.columnText(17), st.columnText(19)};
        e.uuid = st.columnText(18);
        e.follows = st.columnText(20);
        return e;
    }

    bool oneCheck(const char *tail, const std::string &serial, int64_t utcMs, std::optional<CalibrationEvent> &out) {
        out.reset();
        if (version_ == 0) return done();
        Statement st(db_, std::string("SELECT ") + kEventColumns + " FROM " + eventSource() +
                              " WHERE serial = ?1 AND kind = 'check'" + tail);
        if (!st.ok()) return failed();
        st.text(serial).integer(utcMs);
        if (st.step() == SQLITE_ROW) {
            out = eventOf(st);
            return done();
        }
        return done(st);
    }

    // One write transaction around `body`; rolled back unless all of it
    // worked. A file not yet at the newest version is migrated first: opening
    // it found the write lock busy (or the disk full) and passed.
    template <class Body>
    bool append(Body body) {
        if (!writable_) return refuse("the records file " + path_ + " is read-only");
        if (version_ < kRecordsSchemaVersion) {
            std::string why;
            if (migrate(db_, why) != SQLITE_OK) return refuse("records file " + path_ + ": " + why);
            version_ = kRecordsSchemaVersion;
        }
        if (!exec(db_, "BEGIN IMMEDIATE")) return failed();
        if (!body()) {
            failed();
            exec(db_, "ROLLBACK");
            return false;
        }
        if (options_.beforeCommit) options_.beforeCommit();
        if (!exec(db_, "COMMIT")) {
            failed();
            exec(db_, "ROLLBACK");
            return false;
        }
        return done();
    }

    bool done() {
        error_.clear();
        return true;
    }
    bool done(const Statement &st) { return st.finished() ? done() : failed(); }
    bool failed() { return refuse("records file " + path_ + ": " + reasonOf(db_)); }
    bool refuse(const std::string &why) {
        error_ = why;
        return false;
    }

    sqlite3 *db_;
    std::string path_;
    bool writable_;
    int64_t version_;
    SqliteOptions options_;
    std::string error_;
};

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

// A write-ahead journal with something in it.
bool journalHolds(const std::string &path) {
    struct stat st {};
    return ::stat((path + "-wal").c_str(), &st) == 0 && st.st_size > 0;
}

OpenedStore noPlace(const std::string &path) {
    return {nullptr, path,
            "no place for the records: " + std::string(platform::systemText(platform::SystemText::RecordsNoPlace)) +
                " " + kRecordsEnv + " is set"};
}

}  // namespace

OpenedStore openRecords(const std::string &explicitPath) {
    const std::string name = recordsPath(explicitPath);
    if (isDepartmentName(name)) return openDepartmentRecords(name, false);
    const std::string &path = name;
    if (path.empty()) return noPlace(path);
    if (path == defaultRecordsPath()) {
        // The default folder and its parents, as the first run finds them missing.
        for (std::size_t at = path.find_first_of("/\\", 1); at != std::string::npos;
             at = path.find_first_of("/\\", at + 1))
            makeDirectory(path.substr(0, at));
    }
    return openSqliteRecords(path);
}

OpenedStore openRecordsForReading(const std::string &explicitPath) {
    const std::string name = recordsPath(explicitPath);
    if (isDepartmentName(name)) return openDepartmentRecords(name, true);
    if (name.empty()) return noPlace(name);
    SqliteOptions reading;
    reading.readOnly = true;
    return openSqliteRecords(name, reading);
}

OpenedStore openSqliteRecords(const std::string &path, const SqliteOptions &options) {
    OpenedLocalStore local = openLocalStore(path, options);
    return {std::move(local.store), path, local.problem};
}

OpenedLocalStore openLocalStore(const std::string &path, const SqliteOptions &options) {
    OpenedLocalStore out;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        out.problem = "the records path " + path + " is not a file";
        return out;
    }
    if (!exists && options.readOnly) {
        out.problem = noRecordsAt(path);
        return out;
    }

    sqlite3 *db = nullptr;
    bool writable = !options.readOnly, immutable = false;
    auto reopenReadOnly = [&](bool asImmutable) {
        sqlite3_close_v2(db);
        db = nullptr;
        writable = false;
        immutable = asImmutable;
        return asImmutable
                   ? sqlite3_open_v2(immutableUri(path).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
                   : sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    };
    int rc = options.readOnly ? reopenReadOnly(false)
                              : sqlite3_open_v2(path.c_str(), &db,
                                                SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE), nullptr);
    if (rc != SQLITE_OK && exists && !options.readOnly) rc = reopenReadOnly(false);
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
    // Read as a file nobody changes, its journal is not read: the newest
    // records may be in it.
    const std::string journalNote = immutable && journalHolds(path)
                                        ? "; its journal " + path +
                                              "-wal cannot be applied here, so the newest records may be missing"
                                        : "";

    // SQLite opens a write-protected file read-only without saying so.
    if (sqlite3_db_readonly(db, "main") == 1) writable = false;
    // The first writes, only to our own file and only when the version read
    // asks for them: the WAL journal and the migration. A busy write lock, a
    // full disk or an I/O error pass (the next record tries again); anything
    // else leaves the file read-only.
    std::string why;
    if (writable && version < kRecordsSchemaVersion) {
        const int migrated = migrate(db, why);
        if (migrated == SQLITE_OK) {
            version = kRecordsSchemaVersion;
        } else if (!passingCode(migrated)) {
            writable = false;
        }
    }
    if (writable) exec(db, "PRAGMA synchronous = FULL");
    if (!writable && !options.readOnly) {
        if (empty) return refuse("the records file " + path + " cannot be written" + (why.empty() ? "" : ": " + why));
        out.problem = "the records file " + path + " is read-only: the history can be read, nothing is recorded" +
                      journalNote;
    } else if (options.readOnly && !journalNote.empty()) {
        out.problem = "the records file " + path + " is read-only" + journalNote;
    }
    out.store = std::make_unique<SqliteStore>(db, path, writable, version, options);
    return out;
}

}  // namespace vt::records
