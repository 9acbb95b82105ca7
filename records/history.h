// A device's calibration history as text: the CSV both programs export. No Qt.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace vt::records {

// The header and one line per event, in the order given; drifts as from
// checkDrifts (one per event). Fields with a comma, quote or line break are
// quoted; unknown values are empty, and so are a damaged row's figures.
std::string eventsCsv(const std::vector<CalibrationEvent> &events, const std::vector<std::optional<double>> &drifts);

// A level of the records (0.01 dB) as text/figures makes it, or `none`:
// `format` ("%.2f", "%+.2f dB") gives the sign and what follows the number.
std::string numberOr(const char *format, const std::optional<double> &v, const char *none);
// The gain of a fixed-point value as "%.6f", or `none`.
std::string gainOr(const std::optional<uint32_t> &g, const char *none);
// A drift that is flagged (more than the limit).
bool driftFlagged(const std::optional<double> &drift);

}  // namespace vt::records
