// One second of live levels as the device reports it, the running exposure
// since live mode started, and their CSV line: the command-line tool's log and
// the window's level history write the same columns.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "status/DeviceStatus.h"

namespace vt {

// The values of one status record's last second, in dB with the level offset;
// NaN where the window shows the placeholder.
struct LevelSecond {
    uint32_t seconds = 0;  // the device's count since the start
    float leq = 0, min = 0, max = 0, peak = 0;
    bool overload = false;
};
LevelSecond levelSecondOf(const DeviceStatus &status, float levelOffsetDb);

// Exposure since the start, from the record's energy sum and seconds.
struct RunningExposure {
    double laeq = 0;          // dB; NaN before the first second with energy
    double lex8h = 0;         // dB; NaN likewise
    double dosePercent = 0;   // against 85 dB(A), 8 h
    double exposurePa2h = 0;  // E, the live view's dose
};
RunningExposure runningExposureOf(const DeviceStatus &status, float levelOffsetDb);
// The same from an energy sum and its seconds (e.g. several live runs added up).
RunningExposure runningExposureOf(double energyTotal, uint32_t seconds, float levelOffsetDb);

// Local time as ISO 8601 with the offset from UTC, e.g. 2026-12-14T09:30:05+01:00.
std::string isoLocalTime(std::time_t t);

// The header line and one data line, without the line end.
// Columns: time, seconds, leq_db, min_db, max_db, peak_db, overload, laeq_db,
// lex8h_db, dose_percent. A level is its level text's number (hundredths
// truncated), empty where the text is the placeholder.
std::string levelLogHeader();
std::string levelLogLine(const std::string &time, const LevelSecond &second, const RunningExposure &exposure);

}  // namespace vt
