// The department's PostgreSQL server as a store (records/postgresql_store.cpp),
// for the department code and its tests. No Qt.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "records/department.h"
#include "records/sqlite_store.h"

namespace vt::records {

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
