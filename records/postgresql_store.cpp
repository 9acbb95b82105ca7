// The department store on a PostgreSQL server, through libpq: the connection
// (never waiting past its time-out, given up when asked to stop), the server's
// schema and rights with their migrations, and the store itself. All SQL of
// the server is here; every value from outside is a bound parameter, and the
// only SQL built at run time is a row of numbered placeholders.
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

#include "records/bound_values.h"
#include "records/server_store.h"

namespace vt::records {

namespace {

using Clock = std::chrono::steady_clock;

// ---- the name --------------------------------------------------------------------------

// The options libpq reads from a name, freed on every path. libpq's parse error is
// dropped unread: it quotes the name, password and all.
class ParsedName {
public:
    explicit ParsedName(const std::string &url) {
        char *error = nullptr;
        options_ = PQconninfoParse(url.c_str(), &error);
        if (error) PQfreemem(error);
    }
    ~ParsedName() { PQconninfoFree(options_); }
    ParsedName(const ParsedName &) = delete;
    ParsedName &operator=(const ParsedName &) = delete;

    bool ok() const { return options_ != nullptr; }
    std::string value(const char *keyword) const {
        for (const PQconninfoOption *o = options_; o && o->keyword; ++o)
            if (std::strcmp(o->keyword, keyword) == 0 && o->val) return o->val;
        return {};
    }

private:
    PQconninfoOption *options_ = nullptr;
};

// A time-out in whole seconds as libpq writes it; nothing when unset or not a number.
std::optional<int> secondsOf(const std::string &text) {
    int v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

// ---- the connection ----------------------------------------------------------------------

// libpq's message without its hints (the lines after the first).
std::string firstLine(const char *message) {
    std::string line = message ? message : "";
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

// The rows of a result, read in place.
class Rows {
public:
    explicit Rows(const PGresult *r) : r_(r) {}
    int rows() const { return PQntuples(r_); }
    int columns() const { return PQnfields(r_); }
    bool null(int row, int col) const { return PQgetisnull(r_, row, col); }
    const char *text(int row, int col) const { return PQgetvalue(r_, row, col); }
    std::size_t length(int row, int col) const { return std::size_t(PQgetlength(r_, row, col)); }
    std::string string(int row, int col) const { return {text(row, col), length(row, col)}; }
    // Binary fields: big-endian integers and IEEE doubles, a UUID's 16 bytes.
    int64_t int8(int row, int col) const { return int64_t(bigEndian(row, col, 8)); }
    int32_t int4(int row, int col) const { return int32_t(uint32_t(bigEndian(row, col, 4))); }
    double float8(int row, int col) const { return std::bit_cast<double>(bigEndian(row, col, 8)); }
    bool boolean(int row, int col) const { return length(row, col) == 1 && text(row, col)[0] != 0; }
    std::string uuid(int row, int col) const {
        if (length(row, col) != 16) return {};
        static constexpr char kHex[] = "0123456789abcdef";
        std::string u;
        u.reserve(36);
        for (int i = 0; i < 16; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10) u += '-';
            const auto b = static_cast<unsigned char>(text(row, col)[i]);
            u += kHex[b >> 4];
            u += kHex[b & 15];
        }
        return u;
    }
    // A binary field of the expected size.
    bool sized(int row, int col, std::size_t bytes) const { return length(row, col) == bytes; }

private:
    uint64_t bigEndian(int row, int col, std::size_t bytes) const {
        if (length(row, col) != bytes) return 0;
        uint64_t v = 0;
        for (std::size_t i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(text(row, col)[i]);
        return v;
    }

    const PGresult *r_;
};

// A result, cleared on every path.
class Result : public Rows {
public:
    Result() : Rows(nullptr) {}
    explicit Result(PGresult *r) : Rows(r), r_(r) {}
    ~Result() { PQclear(r_); }
    Result(Result &&o) noexcept : Rows(o.r_), r_(o.r_) { o.r_ = nullptr; }
    Result &operator=(Result &&o) noexcept {
        std::swap(r_, o.r_);
        static_cast<Rows &>(*this) = Rows(r_);
        static_cast<Rows &>(o) = Rows(o.r_);
        return *this;
    }
    PGresult *get() const { return r_; }
    bool ok() const {
        const ExecStatusType s = PQresultStatus(r_);
        return r_ && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK);
    }
    std::string state() const {
        const char *s = r_ ? PQresultErrorField(r_, PG_DIAG_SQLSTATE) : nullptr;
        return s ? s : "";
    }
    std::size_t affected() const {
        const char *n = PQcmdTuples(r_);
        return n && *n ? std::size_t(std::strtoull(n, nullptr, 10)) : 0;
    }

private:
    PGresult *r_ = nullptr;
};

// Values of bound parameters, in text form; a missing one is SQL NULL.
class Params {
public:
    Params &text(const std::string &v) {
        values_.push_back(v);
        return *this;
    }
    Params &null() {
        values_.push_back(std::nullopt);
        return *this;
    }
    Params &integer(int64_t v) { return text(std::to_string(v)); }
    Params &real(double v) {
        char t[32];
        const auto r = std::to_chars(t, t + sizeof t, v);  // shortest text that reads back exactly
        return text(std::string(t, r.ptr));
    }
    Params &boolean(bool v) { return text(v ? "true" : "false"); }
    Params &textOrNull(const std::string &v) { return v.empty() ? null() : text(v); }
    template <class T>
    Params &maybe(const std::optional<T> &v) {
        return bindMaybe(*this, v);
    }
    std::size_t size() const { return values_.size(); }
    std::vector<const char *> pointers() const {
        std::vector<const char *> p;
        for (const auto &v : values_) p.push_back(v ? v->c_str() : nullptr);
        return p;
    }

private:
    std::vector<std::optional<std::string>> values_;
};

// One connection. Every wait on its socket is cut into short slices, so that
// a deadline or a stop request ends it; libpq's own blocking calls are not
// used after the start.
class Connection {
public:
    Connection(const std::string &url, const DepartmentOptions &options) : options_(options) {
        const char *keywords[] = {"application_name", "client_encoding", "dbname", nullptr};
        const char *values[] = {options.applicationName.c_str(), "UTF8", url.c_str(), nullptr};
        // The name's own values (dbname is expanded) override those before it.
        conn_ = PQconnectStartParams(keywords, values, 1);
        if (!conn_) {
            error_ = "out of memory";
            return;
        }
        if (PQstatus(conn_) == CONNECTION_BAD) {
            fail();
            return;
        }
        // libpq leaves the time-out of a connection made step by step to its
        // caller: the name's connect_timeout, else ours.
        int timeout = options.connectTimeoutSeconds;
        if (PQconninfoOption *all = PQconninfo(conn_)) {
            for (const PQconninfoOption *o = all; o->keyword; ++o)
                if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val)
                    if (const auto s = secondsOf(o->val); s && *s > 0) timeout = *s;
            PQconninfoFree(all);
        }
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout);
        PostgresPollingStatusType state = PGRES_POLLING_WRITING;
        while (state != PGRES_POLLING_OK) {
            if (state == PGRES_POLLING_FAILED) {
                fail();
                return;
            }
            if (!wait(state == PGRES_POLLING_READING, state == PGRES_POLLING_WRITING, deadline)) {
                if (error_.empty()) error_ = "no answer within " + std::to_string(timeout) + " s";
                close();
                return;
            }
            state = PQconnectPoll(conn_);
        }
        if (PQsetnonblocking(conn_, 1) != 0) fail();
    }
    ~Connection() { close(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool ok() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }
    const std::string &error() const { return error_; }

    // One statement with parameters; the result (in binary when asked: no
    // number is written out as text and read back), or one that is not ok()
    // with error() saying why (the connection is closed when it is lost).
    Result exec(const std::string &sql, const Params &params = {}, bool binary = false) {
        if (!ok()) return Result{};
        error_.clear();
        const std::vector<const char *> values = params.pointers();
        if (!PQsendQueryParams(conn_, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr, nullptr,
                               binary ? 1 : 0))
            return lost();
        return collect();
    }
    // Statements without parameters, several at once (the schema's steps).
    Result script(const std::string &sql) {
        if (!ok()) return Result{};
        error_.clear();
        if (!PQsendQuery(conn_, sql.c_str())) return lost();
        return collect();
    }
    // The server's words for the last failed statement.
    void noteFailure(const Result &r) {
        if (!r.get()) return;
        const char *primary = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
        error_ = primary ? primary : PQresultErrorMessage(r.get());
    }

private:
    // Waits until the socket can be read or written as asked; false at the
    // deadline, at a stop request or when the socket fails.
    bool wait(bool read, bool write, Clock::time_point deadline) {
        while (true) {
            if (options_.stop && options_.stop->load()) {
                error_ = "stopped";
                return false;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{PQsocket(conn_), short((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0};
            if (p.fd < 0) {
                error_ = "no connection";
                return false;
            }
            const int n = ::poll(&p, 1, int(std::min<long long>(left, 100)));
            if (n > 0) return true;
            if (n < 0 && errno != EINTR) {
                error_ = std::strerror(errno);
                return false;
            }
        }
    }

    Result collect() {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(options_.statementTimeoutSeconds);
        // The statement out, then its results in.
        for (int flushed; (flushed = PQflush(conn_)) != 0;) {
            if (flushed < 0 || !wait(true, true, deadline)) return lost();
            if (!PQconsumeInput(conn_)) return lost();
        }
        Result last;
        while (true) {
            while (PQisBusy(conn_)) {
                if (!wait(true, false, deadline) || !PQconsumeInput(conn_)) return lost();
            }
            PGresult *r = PQgetResult(conn_);
            if (!r) break;
            // The first failure is the one that counts.
            if (!last.get() || last.ok())
                last = Result(r);
            else
                PQclear(r);
        }
        if (!last.ok()) noteFailure(last);
        return last;
    }

    // The connection is given up: stopped, timed out, or gone.
    Result lost() {
        if (error_.empty()) {
            const std::string why = conn_ ? firstLine(PQerrorMessage(conn_)) : "";
            error_ = why.empty() ? "no answer within " + std::to_string(options_.statementTimeoutSeconds) + " s" : why;
        }
        close();
        return Result{};
    }
    void fail() {
        error_ = firstLine(PQerrorMessage(conn_));
        close();
    }
    void close() {
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
    }

    DepartmentOptions options_;
    PGconn *conn_ = nullptr;
    std::string error_;
};

// ---- the server's schema -------------------------------------------------------------------

// Each step takes the server's schema from version v-1 to v, run by the
// database's owner. Records are only ever appended: the application role may
// INSERT and SELECT (not even which role sent a record, nor when it came, is
// its to choose), and triggers refuse UPDATE, DELETE and TRUNCATE to everyone
// but the tables' owner.
const char *const kServerMigrations[] = {
    // 1: the two kinds of record, each kept once by its UUID, with the
    // workstation, the user and the role that sent it.
    "CREATE SCHEMA vtconf;"
    "CREATE TABLE vtconf.store(id integer PRIMARY KEY CHECK (id = 1),"
    " identity uuid NOT NULL DEFAULT gen_random_uuid(), schema_version integer NOT NULL);"
    "INSERT INTO vtconf.store(id, schema_version) VALUES (1, 0);"
    "CREATE TABLE vtconf.device_seen(id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " uuid uuid NOT NULL UNIQUE, time_utc_ms bigint NOT NULL, utc_offset_s integer NOT NULL,"
    " serial text NOT NULL, description text NOT NULL, firmware text NOT NULL,"
    " program text NOT NULL, program_version text NOT NULL, user_name text NOT NULL, workstation text NOT NULL,"
    " sent_by name NOT NULL DEFAULT session_user, received_at timestamptz NOT NULL DEFAULT now());"
    "CREATE TABLE vtconf.calibration_event(id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " uuid uuid NOT NULL UNIQUE, time_utc_ms bigint NOT NULL, utc_offset_s integer NOT NULL,"
    " serial text NOT NULL, firmware text NOT NULL, kind text NOT NULL CHECK (kind IN ('calibration', 'check')),"
    " lref_db double precision NOT NULL, level_before_db double precision, gain_before bigint, gain_after bigint,"
    " level_after_db double precision, deviation_db double precision, level_offset_db double precision NOT NULL,"
    " accepted boolean NOT NULL, reason text NOT NULL, follows uuid,"
    " program text NOT NULL, program_version text NOT NULL, user_name text NOT NULL, workstation text NOT NULL,"
    " sent_by name NOT NULL DEFAULT session_user, received_at timestamptz NOT NULL DEFAULT now());"
    "CREATE INDEX device_seen_by_serial ON vtconf.device_seen(serial, time_utc_ms, id);"
    "CREATE INDEX calibration_event_by_serial ON vtconf.calibration_event(serial, time_utc_ms, id);"
    "CREATE FUNCTION vtconf.refuse_change() RETURNS trigger LANGUAGE plpgsql SET search_path = pg_catalog AS $$"
    " BEGIN"
    "  IF current_user <> (SELECT pg_get_userbyid(relowner) FROM pg_class WHERE oid = TG_RELID) THEN"
    "   RAISE EXCEPTION 'VtConf records are append-only: % on % refused', TG_OP, TG_TABLE_NAME"
    "    USING ERRCODE = 'insufficient_privilege';"
    "  END IF;"
    "  IF TG_OP = 'DELETE' THEN RETURN OLD; END IF;"
    "  RETURN NEW;"
    " END $$;"
    "CREATE TRIGGER device_seen_append_only BEFORE UPDATE OR DELETE ON vtconf.device_seen"
    " FOR EACH ROW EXECUTE FUNCTION vtconf.refuse_change();"
    "CREATE TRIGGER device_seen_kept BEFORE TRUNCATE ON vtconf.device_seen"
    " FOR EACH STATEMENT EXECUTE FUNCTION vtconf.refuse_change();"
    "CREATE TRIGGER calibration_event_append_only BEFORE UPDATE OR DELETE ON vtconf.calibration_event"
    " FOR EACH ROW EXECUTE FUNCTION vtconf.refuse_change();"
    "CREATE TRIGGER calibration_event_kept BEFORE TRUNCATE ON vtconf.calibration_event"
    " FOR EACH STATEMENT EXECUTE FUNCTION vtconf.refuse_change();"
    "REVOKE ALL ON SCHEMA vtconf FROM PUBLIC;"
    "GRANT USAGE ON SCHEMA vtconf TO vtconf_app;"
    "GRANT SELECT ON vtconf.store, vtconf.device_seen, vtconf.calibration_event TO vtconf_app;"
    "GRANT INSERT (uuid, time_utc_ms, utc_offset_s, serial, description, firmware, program, program_version,"
    " user_name, workstation) ON vtconf.device_seen TO vtconf_app;"
    "GRANT INSERT (uuid, time_utc_ms, utc_offset_s, serial, firmware, kind, lref_db, level_before_db, gain_before,"
    " gain_after, level_after_db, deviation_db, level_offset_db, accepted, reason, follows, program,"
    " program_version, user_name, workstation) ON vtconf.calibration_event TO vtconf_app;",
};
static_assert(std::size(kServerMigrations) == kServerSchemaVersion);
static_assert(std::char_traits<char>::compare(kServerAppRole, "vtconf_app", 11) == 0, "the role the steps grant to");

constexpr const char *kSightingInsert =
    "INSERT INTO vtconf.device_seen(uuid, time_utc_ms, utc_offset_s, serial, description, firmware, program,"
    " program_version, user_name, workstation) VALUES ";
// Each placeholder's type, in the order of the columns above.
constexpr const char *kSightingTypes[] = {"uuid", "bigint", "integer", "text", "text",
                                          "text", "text",   "text",    "text", "text"};
constexpr const char *kEventInsert =
    "INSERT INTO vtconf.calibration_event(uuid, time_utc_ms, utc_offset_s, serial, firmware, kind, lref_db,"
    " level_before_db, gain_before, gain_after, level_after_db, deviation_db, level_offset_db, accepted, reason,"
    " follows, program, program_version, user_name, workstation) VALUES ";
constexpr const char *kEventTypes[] = {"uuid",   "bigint", "integer", "text",   "text",   "text",   "float8",
                                       "float8", "bigint", "bigint",  "float8", "float8", "float8", "boolean",
                                       "text",   "uuid",   "text",    "text",   "text",   "text"};
constexpr const char *kEventColumns =
    "id, uuid, time_utc_ms, utc_offset_s, serial, firmware, kind, lref_db, level_before_db, gain_before,"
    " gain_after, level_after_db, deviation_db, level_offset_db, accepted, reason, follows, program,"
    " program_version, user_name, workstation";

// "($1::uuid, $2::bigint, ...), (...)" for `rows` rows of these types.
std::string placeholders(std::size_t rows, std::span<const char *const> types) {
    std::string sql;
    std::size_t n = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        sql += r ? ", (" : "(";
        for (std::size_t c = 0; c < types.size(); ++c) sql += (c ? ", $" : "$") + std::to_string(++n) + "::" + types[c];
        sql += ")";
    }
    return sql;
}

bool parseInt(const char *text, std::size_t length, int64_t &v) {
    const auto r = std::from_chars(text, text + length, v);
    return r.ec == std::errc() && r.ptr == text + length;
}

class PostgresStore final : public ServerStore {
public:
    PostgresStore(std::unique_ptr<Connection> c, std::string shown, std::string identity, std::size_t batch)
        : c_(std::move(c)), shown_(std::move(shown)), identity_(std::move(identity)), batch_(batch ? batch : 1) {}

    std::string location() const override { return shown_; }
    bool writable() const override { return c_->ok(); }
    const std::string &error() const override { return error_; }
    const std::string &identity() const override { return identity_; }

    bool appendSighting(const DeviceSighting &s) override {
        Outbox one;
        one.sightings.push_back(s);
        if (one.sightings[0].uuid.empty()) one.sightings[0].uuid = newUuid();
        std::size_t added = 0;
        return receive(one, added);
    }
    bool appendEvent(const CalibrationEvent &e, int64_t *id) override {
        Outbox one;
        one.events.push_back(e);
        if (one.events[0].uuid.empty()) one.events[0].uuid = newUuid();
        std::size_t added = 0;
        if (!receive(one, added)) return false;
        if (id) {
            const Result r = c_->exec("SELECT id FROM vtconf.calibration_event WHERE uuid = $1::uuid",
                                      Params().text(one.events[0].uuid));
            if (!r.ok() || r.rows() != 1 || !parseInt(r.text(0, 0), r.length(0, 0), *id)) return failed();
        }
        return done();
    }

    bool receive(const Outbox &records, std::size_t &added) override {
        added = 0;
        if (!ok(c_->exec("BEGIN"))) return false;
        const bool sent =
            insertAll(records.sightings, kSightingInsert, kSightingTypes, added,
                      [](Params &p, const DeviceSighting &s) {
                          p.text(s.uuid).integer(s.at.utcMs).integer(s.at.offsetSeconds).text(s.serial);
                          p.text(s.description).text(s.firmware);
                          p.text(s.by.program).text(s.by.version).text(s.by.user).text(s.by.workstation);
                      }) &&
            insertAll(records.events, kEventInsert, kEventTypes, added, [](Params &p, const CalibrationEvent &e) {
                p.text(e.uuid).integer(e.at.utcMs).integer(e.at.offsetSeconds).text(e.serial).text(e.firmware);
                p.text(kindName(e.kind)).real(e.lrefDb).maybe(e.levelBeforeDb).maybe(e.gainBefore);
                p.maybe(e.gainAfter).maybe(e.levelAfterDb).maybe(e.deviationDb).real(double(e.levelOffsetDb));
                p.boolean(e.accepted).text(e.reason).textOrNull(e.follows);
                p.text(e.by.program).text(e.by.version).text(e.by.user).text(e.by.workstation);
            });
        if (!sent) {
            c_->exec("ROLLBACK");
            return false;
        }
        return ok(c_->exec("COMMIT")) && done();
    }

    bool devices(std::vector<Device> &out, const std::optional<std::string> &serial) override {
        out.clear();
        const Result r = c_->exec(
            "SELECT serial, description, firmware, time_utc_ms, utc_offset_s FROM vtconf.device_seen"
            " WHERE ($1::text IS NULL OR serial = $1) ORDER BY serial, time_utc_ms, id",
            Params().maybe(serial));
        if (!ok(r)) return false;
        for (int i = 0; i < r.rows(); ++i) {
            int64_t ms = 0, offset = 0;
            parseInt(r.text(i, 3), r.length(i, 3), ms);
            parseInt(r.text(i, 4), r.length(i, 4), offset);
            foldSighting(out, r.string(i, 0), r.string(i, 1), r.string(i, 2), {ms, int32_t(offset)});
        }
        return done();
    }

    bool events(std::vector<CalibrationEvent> &out, const EventQuery &q) override {
        out.clear();
        Params p;
        p.maybe(q.serial).maybe(q.fromUtcMs).maybe(q.toUtcMs);
        q.kind ? p.text(kindName(*q.kind)) : p.null();
        const Result r = c_->exec(std::string("SELECT ") + kEventColumns +
                                      " FROM vtconf.calibration_event WHERE ($1::text IS NULL OR serial = $1)"
                                      " AND ($2::bigint IS NULL OR time_utc_ms >= $2)"
                                      " AND ($3::bigint IS NULL OR time_utc_ms < $3)"
                                      " AND ($4::text IS NULL OR kind = $4) ORDER BY time_utc_ms, id",
                                  p, true);
        if (!ok(r)) return false;
        out.reserve(std::size_t(r.rows()));
        for (int i = 0; i < r.rows(); ++i) out.push_back(serverEventOf(r.get(), i));
        return done();
    }

    bool lastCheckBefore(const std::string &serial, int64_t utcMs, std::optional<CalibrationEvent> &out) override {
        return oneCheck(" AND time_utc_ms < $2 ORDER BY time_utc_ms DESC, id DESC LIMIT 1", serial, utcMs, out);
    }
    bool firstCheckAfter(const std::string &serial, int64_t utcMs, std::optional<CalibrationEvent> &out) override {
        return oneCheck(" AND time_utc_ms > $2 ORDER BY time_utc_ms, id LIMIT 1", serial, utcMs, out);
    }

private:
    // Multi-row inserts of `rows`, `batch_` at a time, each row kept once by
    // its UUID; `added` counts the rows the server had not got.
    template <class Row, class Bind>
    bool insertAll(const std::vector<Row> &rows, const char *insert, std::span<const char *const> types,
                   std::size_t &added, Bind bind) {
        for (std::size_t at = 0; at < rows.size(); at += batch_) {
            const std::size_t n = std::min(batch_, rows.size() - at);
            Params p;
            for (std::size_t i = at; i < at + n; ++i) bind(p, rows[i]);
            const Result r = c_->exec(insert + placeholders(n, types) + " ON CONFLICT (uuid) DO NOTHING", p);
            if (!ok(r)) return false;
            added += r.affected();
        }
        return true;
    }

    bool oneCheck(const char *tail, const std::string &serial, int64_t utcMs, std::optional<CalibrationEvent> &out) {
        out.reset();
        const Result r = c_->exec(std::string("SELECT ") + kEventColumns +
                                      " FROM vtconf.calibration_event WHERE serial = $1 AND kind = 'check'" + tail,
                                  Params().text(serial).integer(utcMs), true);
        if (!ok(r)) return false;
        if (r.rows() > 0) out = serverEventOf(r.get(), 0);
        return done();
    }

    bool ok(const Result &r) {
        if (r.ok()) return true;
        error_ = "department store " + shown_ + ": " + c_->error();
        return false;
    }
    bool failed() {
        error_ = "department store " + shown_ + ": " + c_->error();
        return false;
    }
    bool done() {
        error_.clear();
        return true;
    }

    std::unique_ptr<Connection> c_;
    std::string shown_, identity_;
    std::size_t batch_;
    std::string error_;
};

// SQLSTATEs the opener explains.
constexpr const char *kUndefinedTable = "42P01", *kInvalidSchema = "3F000", *kNoPrivilege = "42501";

}  // namespace

CalibrationEvent serverEventOf(const pg_result *result, int i) {
    const Rows r(result);
    CalibrationEvent e;
    // Each binary field its type's size, as the columns' types make them.
    constexpr std::size_t kSizes[] = {8, 16, 8, 4, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 1, 0, 16, 0, 0, 0, 0};
    if (i < 0 || i >= r.rows() || r.columns() != int(std::size(kSizes))) {
        markDamaged(e, "not a row of events");
        return e;
    }
    std::string damage;
    for (int col = 0; col < int(std::size(kSizes)); ++col)
        if (kSizes[col] && !r.null(i, col) && !r.sized(i, col, kSizes[col])) damage = "a field has the wrong size";
    auto real = [&](int col) { return r.null(i, col) ? std::nullopt : std::optional<double>(r.float8(i, col)); };
    auto gain = [&](int col) -> std::optional<uint32_t> {
        if (r.null(i, col)) return std::nullopt;
        const int64_t v = r.int8(i, col);
        if (v < 0 || v > int64_t(UINT32_MAX)) {
            damage = "a gain is not a 32-bit fixed-point value";
            return std::nullopt;
        }
        return uint32_t(v);
    };
    e.id = r.int8(i, 0);
    e.uuid = r.uuid(i, 1);
    e.at = {r.int8(i, 2), r.int4(i, 3)};
    e.serial = r.string(i, 4);
    e.firmware = r.string(i, 5);
    e.kind = r.string(i, 6) == "calibration" ? EventKind::Calibration : EventKind::Check;
    e.lrefDb = r.float8(i, 7);
    e.levelBeforeDb = real(8);
    e.gainBefore = gain(9);
    e.gainAfter = gain(10);
    e.levelAfterDb = real(11);
    e.deviationDb = real(12);
    e.levelOffsetDb = float(r.float8(i, 13));
    e.accepted = r.boolean(i, 14);
    e.reason = r.string(i, 15);
    if (!r.null(i, 16)) e.follows = r.uuid(i, 16);
    e.by = {r.string(i, 17), r.string(i, 18), r.string(i, 19), r.string(i, 20)};
    if (damage.empty()) damage = implausibility(e);
    if (!damage.empty()) markDamaged(e, damage);
    return e;
}

bool departmentsAvailable() { return true; }

std::string departmentShownName(const std::string &url) {
    const ParsedName name(url);
    if (!name.ok()) return "postgresql://(unreadable name)";
    const std::string host = name.value("host").empty() ? name.value("hostaddr") : name.value("host");
    std::string shown = "postgresql://";
    if (const std::string user = name.value("user"); !user.empty()) shown += user + "@";
    // A socket folder is no host part of a URL: it goes to the query.
    const bool socketFolder = !host.empty() && host[0] == '/';
    if (!socketFolder) shown += host;
    if (const std::string port = name.value("port"); !port.empty() && !socketFolder) shown += ":" + port;
    shown += "/" + name.value("dbname");
    std::string query;
    if (socketFolder) query += "host=" + host;
    if (const std::string service = name.value("service"); !service.empty())
        query += (query.empty() ? "" : "&") + std::string("service=") + service;
    return query.empty() ? shown : shown + "?" + query;
}

std::string departmentNameProblem(const std::string &url) {
    const ParsedName name(url);
    if (!name.ok())
        return "the department store name cannot be read; name it postgresql://[USER@]HOST[:PORT]/DATABASE"
               " or postgresql:///?service=NAME";
    for (const char *secret : {"password", "sslpassword"})
        if (!name.value(secret).empty())
            return "the department store name " + departmentShownName(url) + " holds a " +
                   (std::strcmp(secret, "password") == 0 ? std::string("password")
                                                         : std::string("client key's password")) +
                   ", which is never taken from a name: put it in ~/.pgpass (or the file PGPASSFILE names)"
                   " or in a service file (~/.pg_service.conf or PGSERVICEFILE, used with ?service=NAME),"
                   " and name the store without it";
    return {};
}

OpenedServer connectServer(const std::string &url, const DepartmentOptions &options) {
    OpenedServer out;
    if (std::string problem = departmentNameProblem(url); !problem.empty()) {
        out.problem = problem;
        return out;
    }
    auto c = std::make_unique<Connection>(url, options);
    if (!c->ok()) {
        out.problem = c->error();
        return out;
    }
    const std::string shown = departmentShownName(url);
    const Result r = c->exec("SELECT schema_version, identity FROM vtconf.store");
    if (!r.ok() || r.rows() != 1) {
        const std::string state = r.state();
        if (state == kUndefinedTable || state == kInvalidSchema)
            out.problem = shown +
                          " holds no VtConf records; its owner makes them with 'vtconf-cli records init-server'";
        else if (state == kNoPrivilege)
            out.problem = "this user may not read the records at " + shown + "; the owner grants it the role " +
                          kServerAppRole;
        else
            out.problem = c->error();
        return out;
    }
    int64_t version = 0;
    parseInt(r.text(0, 0), r.length(0, 0), version);
    if (version > kServerSchemaVersion) {
        out.problem = shown + " was set up by a newer VtConf (schema " + std::to_string(version) + ")";
        return out;
    }
    if (version < kServerSchemaVersion) {
        out.problem = shown + " has an older schema (" + std::to_string(version) +
                      "); its owner migrates it with 'vtconf-cli records init-server'";
        return out;
    }
    out.store = std::make_unique<PostgresStore>(std::move(c), shown, r.string(0, 1), options.batchSize);
    return out;
}

OpenedStore openServerRecords(const std::string &url, const DepartmentOptions &options) {
    OpenedServer s = connectServer(url, options);
    return {std::move(s.store), departmentShownName(url), s.problem};
}

bool initServer(const std::string &url, ServerSetup &done, std::string &error, const DepartmentOptions &options) {
    done = {};
    if (error = departmentNameProblem(url); !error.empty()) return false;
    Connection c(url, options);
    if (!c.ok()) {
        error = departmentShownName(url) + ": " + c.error();
        return false;
    }
    auto failed = [&](const char *step) {
        error = departmentShownName(url) + ": " + step + ": " + c.error();
        c.exec("ROLLBACK");
        return false;
    };
    if (!c.exec("BEGIN").ok()) return failed("cannot begin");
    // One setter at a time (the key is the records' application id, "VtCR").
    if (!c.exec("SELECT pg_advisory_xact_lock(1450459986)").ok()) return failed("cannot lock");
    const Result exists = c.exec("SELECT to_regclass('vtconf.store') IS NOT NULL");
    if (!exists.ok()) return failed("cannot look for the tables");
    if (exists.text(0, 0)[0] == 't') {
        const Result v = c.exec("SELECT schema_version FROM vtconf.store FOR UPDATE");
        if (!v.ok() || v.rows() != 1) return failed("cannot read the schema version");
        int64_t version = 0;
        parseInt(v.text(0, 0), v.length(0, 0), version);
        done.fromVersion = int(version);
    }
    done.toVersion = kServerSchemaVersion;
    if (done.fromVersion > kServerSchemaVersion) {
        c.exec("ROLLBACK");
        error = departmentShownName(url) + " was set up by a newer VtConf (schema " + std::to_string(done.fromVersion) +
                "); it is left as it is";
        return false;
    }
    const Result role = c.exec("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = $1", Params().text(kServerAppRole));
    if (!role.ok()) return failed("cannot look for the role");
    if (role.rows() == 0) {
        if (!c.script("CREATE ROLE vtconf_app NOLOGIN").ok()) return failed("cannot make the role vtconf_app");
        done.roleMade = true;
    }
    for (int v = done.fromVersion + 1; v <= kServerSchemaVersion; ++v)
        if (!c.script(kServerMigrations[v - 1]).ok()) return failed("cannot make the tables");
    if (done.fromVersion < kServerSchemaVersion &&
        !c.exec("UPDATE vtconf.store SET schema_version = $1", Params().integer(kServerSchemaVersion)).ok())
        return failed("cannot set the schema version");
    if (!c.exec("COMMIT").ok()) return failed("cannot commit");
    return true;
}

}  // namespace vt::records
