// Opening on first use, stamping, and the one warning.
#include "records/recorder.h"

namespace vt::records {

Recorder::Recorder(std::string program, std::string version, std::string explicitPath)
    : writer_(thisWriter(program, version)),
      explicitPath_(std::move(explicitPath)),
      path_(recordsPath(explicitPath_)) {}

RecordStore *Recorder::store() {
    if (!opened_) {
        opened_ = true;
        OpenedStore s = openRecords(explicitPath_);
        path_ = s.path;
        store_ = std::move(s.store);
        if (!s.problem.empty()) problem(s.problem);
    }
    return store_.get();
}

bool Recorder::sighting(const std::string &serial, const std::string &description, const std::string &firmware) {
    RecordStore *s = store();
    if (!s || !s->writable()) return false;
    if (s->appendSighting({timestampNow(), serial, description, firmware, writer_})) return true;
    problem(s->error());
    return false;
}

bool Recorder::append(CalibrationEvent &e) {
    e.at = timestampNow();
    e.by = writer_;
    RecordStore *s = store();
    if (!s || !s->writable()) return false;
    if (s->appendEvent(e, &e.id)) return true;
    problem(s->error());
    return false;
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
