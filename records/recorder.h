// A program's way to the records: opens the store at first use, stamps every
// record with the time, the writer and a new UUID, and keeps the one warning
// the user gets when the store cannot be used. Records never block device
// work: every method just reports whether the record went in. With a
// department store named, every record is kept in this computer's store first
// and then sent. No Qt.
#pragma once

#include <memory>
#include <string>

#include "records/department.h"
#include "records/records.h"

namespace vt::records {

class Recorder {
public:
    // How a program meets the network. Wait (vtconf-cli): store() is the
    // department's view, and each record is sent at once, waiting at most the
    // connect time-out once per process. Background (the window): store() is
    // this computer's file; a DepartmentWorker sends.
    enum class Network { Wait, Background };
    // `explicitPath` as from --records; empty: VTCONF_RECORDS or the default.
    Recorder(std::string program, std::string version, std::string explicitPath = {}, Network network = Network::Wait);

    // Null when the store cannot be used (then warning() says why).
    RecordStore *store();
    // The file the records go to (this computer's).
    const std::string &path() const { return path_; }
    // The store as named: the file, or a department store's URL.
    const std::string &name() const { return name_; }
    bool department() const { return isDepartmentName(name_); }
    // The department's view (Wait, after store()); null otherwise.
    DepartmentStore *departmentStore() { return department_; }

    bool sighting(const std::string &serial, const std::string &description, const std::string &firmware);
    // Stamps e.at, e.by and e.uuid, appends, and sets e.id.
    bool append(CalibrationEvent &e);

    // What went wrong with the store, once: empty afterwards and when all is well.
    std::string takeWarning();

private:
    void problem(const std::string &text);
    void sent();

    Writer writer_;
    std::string explicitPath_, name_, path_;
    Network network_;
    bool opened_ = false;
    std::unique_ptr<RecordStore> store_;
    DepartmentStore *department_ = nullptr;
    std::string warning_;
    bool warned_ = false;
};

}  // namespace vt::records
