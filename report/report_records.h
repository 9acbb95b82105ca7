// The calibration checks for a report, from the records store at a path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "report/report_contents.h"

namespace vt::report {

// The store at `path` opened for a report: never created (a report only
// reads; a department store's URL: its view). Null, with the reason in
// `problem`, when there is none to read.
std::unique_ptr<records::RecordStore> reportRecords(const std::string &path, std::string &problem);
// After reading: why a department's history was this computer's alone; empty
// when it was the department's, or the store is a file.
std::string localOnlyNote(const records::RecordStore &store);
// The description of the dosimeter `serial` from its sightings; empty when
// the store does not know it.
std::string deviceDescriptionOf(records::RecordStore &store, const std::string &serial);

// The checks of `serial` around the period from the store at `path` (empty:
// none known; a department store's URL: its history, or this computer's when
// it cannot be reached, `localOnly` saying why), and the device's description
// from its sightings into *description. A store that does not exist is not
// created: a report only reads. The reason the checks are missing goes into
// `problem` of the result.
CalibrationChecks checksFromRecords(const std::string &path, const std::string &serial,
                                    const records::MeasuredPeriod &period, std::string *description);

}  // namespace vt::report
