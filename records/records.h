// Calibration records: every dosimeter seen and every calibration or check,
// kept append-only. One narrow interface with two stores behind it: the local
// SQLite file and the department's PostgreSQL server (records/department.h);
// each store's SQL lives only in its own file. No Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vt::records {

// A moment: UTC milliseconds since 1970 and the local offset east of UTC in
// force then (seconds), so the local time the user saw can be shown again.
struct Timestamp {
    int64_t utcMs = 0;
    int32_t offsetSeconds = 0;
    bool operator==(const Timestamp &) const = default;
};
Timestamp timestampNow();
// The moment `utcMs` with the local offset in force then.
Timestamp timestampAt(int64_t utcMs);
// The clock of timestampNow (UTC ms); null restores the system clock. For
// tests that run a session on a simulated clock.
void setRecordsClock(int64_t (*nowUtcMs)());
// "2026-12-14T09:30:05+01:00" (local time with its offset).
std::string isoText(const Timestamp &t);
// The UTC milliseconds of "YYYY-MM-DD" (local midnight) or
// "YYYY-MM-DDTHH:MM[:SS]" (local, or with Z / ±HH:MM); nothing when malformed,
// for a day the month does not have, or an offset beyond ±14:00.
std::optional<int64_t> parseTime(const std::string &text);
// The farthest any zone is from UTC.
inline constexpr int32_t kMaxUtcOffsetSeconds = 14 * 3600;

// A new random UUID (version 4), "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string newUuid();
// Whether `text` is a UUID in that form (lower-case hex digits).
bool isUuid(const std::string &text);

// Who wrote a record.
struct Writer {
    std::string program;  // "vtconf" or "vtconf-cli"
    std::string version;
    std::string user;              // the user name of the computer
    std::string workstation = {};  // the computer's name; empty in records made before it was kept
    bool operator==(const Writer &) const = default;
};
// This process as a writer, with the user name and the name of the computer.
Writer thisWriter(const std::string &program, const std::string &version);
// This computer's name (host name); empty when unknown.
std::string workstationName();

// One connect of a dosimeter.
struct DeviceSighting {
    Timestamp at;
    std::string serial, description, firmware;  // firmware empty when not read
    Writer by;
    std::string uuid = {};  // made where it happened; a store gives one to a record without
    bool operator==(const DeviceSighting &) const = default;
};

// A dosimeter as the sightings tell it.
struct Device {
    std::string serial, description, firmware;  // the newest known
    Timestamp firstSeen, lastSeen;
    bool operator==(const Device &) const = default;
};

// Adds one sighting (given oldest first, by serial) to `devices`: a new device,
// or the newest non-empty description and firmware and the last time seen.
void foldSighting(std::vector<Device> &devices, const std::string &serial, const std::string &description,
                  const std::string &firmware, const Timestamp &at);

enum class EventKind { Calibration, Check };
const char *kindName(EventKind kind);  // "calibration", "check"

// One calibration run (a gain written when accepted) or check (measure only).
// Levels are on the scale the device shows (its level offset added), so they
// compare with Lref.
struct CalibrationEvent {
    int64_t id = 0;    // given by the store that answers
    std::string uuid;  // made where it happened; a store gives one to a record without
    Timestamp at;
    std::string serial, firmware;
    EventKind kind = EventKind::Check;
    double lrefDb = 0;
    // The level measured before anything changed, at the gain in force while
    // measuring: gain 1 for a calibration run (it sets it), the device's own
    // gain for a check.
    std::optional<double> levelBeforeDb;
    std::optional<uint32_t> gainBefore, gainAfter;  // 2.30 fixed point
    // The first settled level once the new gain is in force, where measured.
    std::optional<double> levelAfterDb;
    std::optional<double> deviationDb;  // levelBefore - Lref
    float levelOffsetDb = 0;
    bool accepted = false;
    std::string reason;  // why not accepted; empty when accepted
    // The calibration run whose new gain a check measured (its uuid): the
    // level after a calibration is a record of its own.
    std::string follows;
    Writer by;
    // Set when the stored row was outside what a dosimeter can have written:
    // what is wrong. Its figures are then left out (the levels, gains and
    // deviation empty, Lref 0), never shown as measured.
    std::string damage;
    bool operator==(const CalibrationEvent &) const = default;
};
// What makes a stored event impossible (a level beyond any sound, a time
// before 1970, ...); empty when it is plausible.
std::string implausibility(const CalibrationEvent &e);
// Marks `e` damaged with `why` and drops its figures.
void markDamaged(CalibrationEvent &e, const std::string &why);

// Which events to list; every part optional.
struct EventQuery {
    std::optional<std::string> serial = {};
    std::optional<int64_t> fromUtcMs = {};  // inclusive
    std::optional<int64_t> toUtcMs = {};    // exclusive
    std::optional<EventKind> kind = {};
};

// The store. Every append is one transaction: it is kept whole or not at all.
// Nothing is ever updated or deleted. Reads list oldest first. Methods return
// false (reads: also an empty result) with error() saying why.
class RecordStore {
public:
    virtual ~RecordStore() = default;
    virtual std::string location() const = 0;
    virtual bool writable() const = 0;
    virtual const std::string &error() const = 0;

    virtual bool appendSighting(const DeviceSighting &s) = 0;
    // The new event's id into *id when given.
    virtual bool appendEvent(const CalibrationEvent &e, int64_t *id = nullptr) = 0;

    // Every dosimeter (or the one with `serial`), by serial.
    virtual bool devices(std::vector<Device> &out, const std::optional<std::string> &serial = {}) = 0;
    virtual bool events(std::vector<CalibrationEvent> &out, const EventQuery &q = {}) = 0;
    // The newest check of a device strictly before, or the oldest strictly after, a moment.
    virtual bool lastCheckBefore(const std::string &serial, int64_t utcMs, std::optional<CalibrationEvent> &out) = 0;
    virtual bool firstCheckAfter(const std::string &serial, int64_t utcMs, std::optional<CalibrationEvent> &out) = 0;
};

// ---- where the store lives -----------------------------------------------------

// The environment variable that names the store: its file, or a department
// store (postgresql://...).
inline constexpr const char *kRecordsEnv = "VTCONF_RECORDS";
// Whether a records name is a department store's URL rather than a file.
bool isDepartmentName(const std::string &name);
// $XDG_DATA_HOME/vtconf/records.sqlite, else ~/.local/share/vtconf/records.sqlite
// (on Windows %LOCALAPPDATA%\vtconf\records.sqlite); empty when no home is known.
std::string defaultRecordsPath();
// An explicit name (--records), else VTCONF_RECORDS, else the default file.
std::string recordsPath(const std::string &explicitPath = {});
// The local file of a records name: the name itself, or for a department
// store the default file (every record is kept here first).
std::string localRecordsPath(const std::string &name);

struct OpenedStore {
    std::unique_ptr<RecordStore> store;  // null when the file cannot be used
    std::string path;
    // Why there is no store, or why it is read-only; empty when all is well.
    std::string problem;
};

// Opens (creating it, and the default folder, when missing) the store at
// recordsPath(explicitPath). A damaged or foreign file is refused and left as
// it is; a file that cannot be written is opened read-only. A department
// store's name opens the department's view (records/department.h).
OpenedStore openRecords(const std::string &explicitPath = {});
// The same for reading only: nothing is created, migrated or written; a file
// that does not exist is "no records at PATH".
OpenedStore openRecordsForReading(const std::string &explicitPath = {});

// ---- the SQLite store -----------------------------------------------------------

struct SqliteOptions {
    int busyTimeoutMs = 5000;
    // Reading only: a missing file is not made, nothing is migrated or written.
    bool readOnly = false;
    // Test seam: runs inside every append's transaction, before its commit.
    std::function<void()> beforeCommit;
};
// The SQLite store at `path`: what openRecords uses.
OpenedStore openSqliteRecords(const std::string &path, const SqliteOptions &options = {});
// The words of a reading opener for a path that does not exist.
std::string noRecordsAt(const std::string &path);

// The schema version this program writes, and the file's identity.
inline constexpr int kRecordsSchemaVersion = 3;
inline constexpr int32_t kRecordsApplicationId = 0x56744352;  // "VtCR"
// The SQL of the step from version v-1 to v (1..kRecordsSchemaVersion): for
// tests that build a file of an older version.
const char *recordsMigration(int v);

}  // namespace vt::records
