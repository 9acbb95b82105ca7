// The local SQLite store's own part, beyond RecordStore: what it keeps of
// sending to a department store (which records went to which server), for the
// department code (records/department.cpp) and its tests. No Qt.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "records/records.h"

namespace vt::records {

// Records of this computer that a server has not acknowledged, oldest first.
struct Outbox {
    std::vector<DeviceSighting> sightings;
    std::vector<CalibrationEvent> events;
    // The local row numbers of the last of each kind: where the next batch starts.
    int64_t lastSightingId = 0, lastEventId = 0;
    // Rows passed over: a value not of its kind (a figure that is not a
    // number) cannot be carried as it is stored, and is never sent altered.
    std::size_t heldBack = 0;
    std::size_t size() const { return sightings.size() + events.size(); }
    bool empty() const { return size() == 0; }
};

class LocalStore : public RecordStore {
public:
    // Up to `limit` records with no mark for the server `serverIdentity`,
    // sightings before events, each kind after the row numbers in `from`;
    // each with its values as stored, a damaged one too (the server's reader
    // finds it damaged again).
    virtual bool unsent(const std::string &serverIdentity, std::size_t limit, Outbox &out, const Outbox &from) = 0;
    virtual bool countUnsent(const std::string &serverIdentity, std::size_t &count) = 0;
    // Marks these records as kept by that server (append-only; a second mark is no change).
    virtual bool markSent(const std::string &serverIdentity, const Outbox &sent) = 0;
    // The identity a department store name had when last reached ("" when never),
    // and a new one noted.
    virtual bool lastServerIdentity(const std::string &name, std::string &identity) = 0;
    virtual bool noteServer(const std::string &name, const std::string &identity) = 0;
};

// The SQLite store with its local part; null with `problem` as openSqliteRecords.
struct OpenedLocalStore {
    std::unique_ptr<LocalStore> store;
    std::string problem;
};
OpenedLocalStore openLocalStore(const std::string &path, const SqliteOptions &options = {});

}  // namespace vt::records
