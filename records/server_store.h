// The department's PostgreSQL server as a store (records/postgresql_store.cpp),
// for the department code and its tests. No Qt.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "records/department.h"
#include "records/sqlite_store.h"

struct pg_result;  // libpq's PGresult

namespace vt::records {

// An event from row `row` of a result in binary form with the columns the
// store selects (id, uuid, time_utc_ms, utc_offset_s, serial, firmware, kind,
// lref_db, level_before_db, gain_before, gain_after, level_after_db,
// deviation_db, level_offset_db, accepted, reason, follows, program,
// program_version, user_name, workstation); marked damaged when a field has
// not its type's size or the row is not what a dosimeter can have written.
CalibrationEvent serverEventOf(const pg_result *result, int row);

class ServerStore : public RecordStore {
public:
    // The server's own identity (a UUID made when its tables were created):
    // what this computer marks as having got a record.
    virtual const std::string &identity() const = 0;
    // Keeps every record of `records` it has not got yet, in one transaction;
    // `added` counts those it had not.
    virtual bool receive(const Outbox &records, std::size_t &added) = 0;
};

struct OpenedServer {
    std::unique_ptr<ServerStore> store;
    std::string problem;  // why none: not reachable, no tables, refused name
};
OpenedServer connectServer(const std::string &url, const DepartmentOptions &options);

}  // namespace vt::records
