// One sample of a survey: the seconds of a level log within the sample's
// time range, and their level. Only A-weighted exposure seconds count (see
// isAWeightedExposureTime; never a check's or a calibration's); a second missed within the range leaves the level to the
// measured ones and is counted, so that the report can say so. No Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <limits>
#include <optional>
#include <string>

#include "exposure/exposure.h"
#include "exposure/level_csv.h"
#include "exposure/level_csv_reader.h"
#include "exposure/level_record.h"

namespace vt::survey {

struct SampleLevel {
    double levelDb = std::numeric_limits<double>::quiet_NaN();  // LAeq of the measured exposure seconds
    uint64_t measuredSeconds = 0;                               // exposure seconds measured
    uint64_t missedSeconds = 0;                                 // exposure seconds within the range that were not read
    uint64_t otherSeconds = 0;  // seconds within the range that are no A-weighted exposure (C, Z, calibration)
    uint64_t overloadSeconds = 0;
    double cPeakDb = std::numeric_limits<double>::quiet_NaN();  // highest C-weighted peak of the exposure seconds
    int64_t startMs = 0, endMs = 0;  // the period the exposure seconds cover (the first's start, the last's end)
    int32_t startOffsetSeconds = 0;  // the log's UTC offset at its start: the day of the checks around it
    LevelCsvMetadata meta;           // the log's instrument
};

// Whether a second whose line carries `timeMs` (the end of the second) lies
// wholly within [fromMs, toMs); an open end takes every second.
bool withinRange(int64_t timeMs, std::optional<int64_t> fromMs, std::optional<int64_t> toMs);

// The seconds of one sample, handed over one by one from its log; several
// samples of one log are summed in one reading of it.
class SampleTally {
public:
    SampleTally(std::optional<int64_t> fromMs, std::optional<int64_t> toMs) : fromMs_(fromMs), toMs_(toMs) {}
    // Any second of the log; false when it lies outside the sample's range.
    bool add(const SecondRecord &s);
    // The sample's level once its log was read; false with the reason when no
    // exposure second with a level was measured within the range.
    bool finish(const LevelCsvLog &log, SampleLevel &out, std::string &error) const;

private:
    std::optional<int64_t> fromMs_, toMs_;
    ExposureTally tally_;
    uint64_t other_ = 0;
    int64_t startMs_ = 0, endMs_ = 0;
    bool any_ = false;
};

// Reads a level log (as readLevelCsv does) and sums the seconds within the
// range; each of them, exposure or not, also goes to `each` (a chart's).
// False with the reader's reason when the log is refused, or when no
// exposure second with a level was measured within the range.
bool sampleLevel(std::istream &log, std::optional<int64_t> fromMs, std::optional<int64_t> toMs, SampleLevel &out,
                 std::string &error, const std::function<void(const SecondRecord &)> &each = {});

}  // namespace vt::survey
