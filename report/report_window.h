// The exposure report of seconds the window recorded itself (the level
// history), as its "Raport PDF..." makes it: the same document as
// vtconf-report's, from the history instead of a CSV.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "exposure/level_csv.h"
#include "exposure/level_history.h"

namespace vt::report {

struct HistoryReport {
    const LevelRing &ring;
    std::size_t from = 0, to = 0;        // the seconds [from, to) of the ring (see exposureRange)
    LevelLogSource source;               // program: the window's name and version
    std::optional<double> shiftSeconds;  // Te, when given
    std::string recordsPath;             // the calibration records to read the checks from
    std::string connectedDescription;    // the connected dosimeter's, when it is the history's
    int32_t startOffsetSeconds = 0;      // the local offset at the start: the day of the checks
};

// Writes the report to `path`; false with the reason in `error`.
bool saveHistoryReport(const HistoryReport &history, const std::string &path, std::string &error);

}  // namespace vt::report
