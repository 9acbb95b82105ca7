// The calibration checks for a report, from the records store at a path.
#pragma once

#include <cstdint>
#include <string>

#include "report/report_contents.h"

namespace vt::report {

// The checks of `serial` around the period from the store at `path` (empty:
// none known; a department store's URL: its history, or this computer's when
// it cannot be reached, `localOnly` saying why), and the device's description
// from its sightings into *description. A store that does not exist is not
// created: a report only reads. The reason the checks are missing goes into
// `problem` of the result.
CalibrationChecks checksFromRecords(const std::string &path, const std::string &serial,
                                    const records::MeasuredPeriod &period, std::string *description);

}  // namespace vt::report
