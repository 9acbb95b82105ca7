// Opening on first use, stamping, sending, and the one warning.
#include "records/recorder.h"

namespace vt::records {

Recorder::Recorder(std::string program, std::string version, std::string explicitPath, Network network)
    : writer_(thisWriter(program, version)),
      explicitPath_(std::move(explicitPath)),
      name_(recordsPath(explicitPath_)),
      path_(localRecordsPath(name_)),
      network_(network) {}

RecordStore *Recorder::store() {
    if (!opened_) {
        opened_ = true;
        OpenedStore s;
        if (department() && network_ == Network::Background) {
            // The window never waits for the network: its own file here, the
            // worker sends. A name that cannot be used is refused all the same.
            if (std::string why = departmentNameProblem(name_); !why.empty())
                s = {nullptr, path_, why};
            else if (path_.empty())
                s = {nullptr, path_, "no place for this computer's records (no home folder)"};
            else
                s = openRecords(path_);
        } else {
            s = openRecords(explicitPath_);
        }
        path_ = s.path;
        store_ = std::move(s.store);
        department_ = dynamic_cast<DepartmentStore *>(store_.get());
        if (!s.problem.empty()) problem(s.problem);
    }
    return store_.get();
}

bool Recorder::sighting(const std::string &serial, const std::string &description, const std::string &firmware) {
    RecordStore *s = store();
    if (!s || !s->writable()) return false;
    if (!s->appendSighting({timestampNow(), serial, description, firmware, writer_, newUuid()})) {
        problem(s->error());
        return false;
    }
    sent();
    return true;
}

bool Recorder::append(CalibrationEvent &e) {
    e.at = timestampNow();
    e.by = writer_;
    if (e.uuid.empty()) e.uuid = newUuid();
    RecordStore *s = store();
    if (!s || !s->writable()) return false;
    if (!s->appendEvent(e, &e.id)) {
        problem(s->error());
        return false;
    }
    sent();
    return true;
}

// Kept here; now to the department, if one is named (its report tells how it went).
void Recorder::sent() {
    if (department_) department_->sync();
}

std::string Recorder::takeWarning() {
    if (warned_ || warning_.empty()) return {};
    warned_ = true;
    return warning_;
}

void Recorder::problem(const std::string &text) {
    if (warning_.empty()) warning_ = text;
}

}  // namespace vt::records
