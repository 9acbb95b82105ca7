// Calibration records: every dosimeter seen and every calibration or check,
// kept append-only. One narrow interface, so that another store (a shared
// server database) could stand behind it later; the SQL lives only in the
// store's own file. No Qt.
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
// "YYYY-MM-DDTHH:MM[:SS]" (local, or with Z / ±HH:MM); nothing when malformed.
std::optional<int64_t> parseTime(const std::string &text);

// Who wrote a record.
struct Writer {
    std::string program;  // "vtconf" or "vtconf-cli"
    std::string version;
    std::string user;  // the user name of the computer
    bool operator==(const Writer &) const = default;
};
// This process as a writer, with the user name of the computer.
Writer thisWriter(const std::string &program, const std::string &version);

// One connect of a dosimeter.
struct DeviceSighting {
    Timestamp at;
    std::string serial, description, firmware;  // firmware empty when not read
    Writer by;
    bool operator==(const DeviceSighting &) const = default;
};

// A dosimeter as the sightings tell it.
struct Device {
    std::string serial, description, firmware;  // the newest known
    Timestamp firstSeen, lastSeen;
    bool operator==(const Device &) const = default;
};

enum class EventKind { Calibration, Check };
const char *kindName(EventKind kind);  // "calibration", "check"

// One calibration run (a gain written when accepted) or check (measure only).
// Levels are on the scale the device shows (its level offset added), so they
// compare with Lref.
struct CalibrationEvent {
    int64_t id = 0;  // given by the store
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
    Writer by;
    bool operator==(const CalibrationEvent &) const = default;
};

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

// The environment variable that names the store's file.
inline constexpr const char *kRecordsEnv = "VTCONF_RECORDS";
// $XDG_DATA_HOME/vtconf/records.sqlite, else ~/.local/share/vtconf/records.sqlite
// (on Windows %LOCALAPPDATA%\vtconf\records.sqlite); empty when no home is known.
std::string defaultRecordsPath();
// An explicit path (--records), else VTCONF_RECORDS, else the default.
std::string recordsPath(const std::string &explicitPath = {});

struct OpenedStore {
    std::unique_ptr<RecordStore> store;  // null when the file cannot be used
    std::string path;
    // Why there is no store, or why it is read-only; empty when all is well.
    std::string problem;
};

// Opens (creating it, and the default folder, when missing) the store at
// recordsPath(explicitPath). A damaged or foreign file is refused and left as
// it is; a file that cannot be written is opened read-only.
OpenedStore openRecords(const std::string &explicitPath = {});

// ---- the SQLite store -----------------------------------------------------------

struct SqliteOptions {
    int busyTimeoutMs = 5000;
    // Test seam: runs inside every append's transaction, before its commit.
    std::function<void()> beforeCommit;
};
// The SQLite store at `path`: what openRecords uses.
OpenedStore openSqliteRecords(const std::string &path, const SqliteOptions &options = {});

// The schema version this program writes, and the file's identity.
inline constexpr int kRecordsSchemaVersion = 2;
inline constexpr int32_t kRecordsApplicationId = 0x56744352;  // "VtCR"
// The SQL of the step from version v-1 to v (1..kRecordsSchemaVersion): for
// tests that build a file of an older version.
const char *recordsMigration(int v);

}  // namespace vt::records
