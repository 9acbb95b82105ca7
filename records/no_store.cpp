// The opener of a build made without SQLite (the Windows cross build from
// Debian, which has no SQLite for mingw-w64): there is no store, and every
// caller gets the reason through its usual warning or error path.
#include "records/records.h"

namespace vt::records {

namespace {
const char *const kNoStore = "calibration records are not available in this build";
}

OpenedStore openRecords(const std::string &explicitPath) { return {nullptr, recordsPath(explicitPath), kNoStore}; }

OpenedStore openRecordsForReading(const std::string &explicitPath) {
    return {nullptr, recordsPath(explicitPath), kNoStore};
}

OpenedStore openSqliteRecords(const std::string &path, const SqliteOptions &) { return {nullptr, path, kNoStore}; }

const char *recordsMigration(int) { return nullptr; }

}  // namespace vt::records
