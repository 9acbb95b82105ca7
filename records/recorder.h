// A program's way to the records: opens the store at first use, stamps every
// record with the time and the writer, and keeps the one warning the user gets
// when the store cannot be used. Records never block device work: every
// method just reports whether the record went in. No Qt.
#pragma once

#include <memory>
#include <string>

#include "records/records.h"

namespace vt::records {

class Recorder {
public:
    // `explicitPath` as from --records; empty: VTCONF_RECORDS or the default.
    Recorder(std::string program, std::string version, std::string explicitPath = {});

    // Null when the store cannot be used (then warning() says why).
    RecordStore *store();
    // The file the records go to.
    const std::string &path() const { return path_; }

    bool sighting(const std::string &serial, const std::string &description, const std::string &firmware);
    // Stamps e.at and e.by, appends, and sets e.id.
    bool append(CalibrationEvent &e);

    // What went wrong with the store, once: empty afterwards and when all is well.
    std::string takeWarning();

private:
    void problem(const std::string &text);

    Writer writer_;
    std::string explicitPath_, path_;
    bool opened_ = false;
    std::unique_ptr<RecordStore> store_;
    std::string warning_;
    bool warned_ = false;
};

}  // namespace vt::records
