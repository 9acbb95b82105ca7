// One second of what the dosimeter measured, with the conditions it was
// measured under, and the detection of seconds that were never read. The
// history, the chart, the CSV files and the summary all take these records.
// Plain C++ without Qt.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "status/DeviceStatus.h"

namespace vt {

// Weighting and time-constant codes as the device's settings hold them.
inline constexpr uint8_t kWeightingA = 0, kWeightingC = 1, kWeightingZ = 2;
inline constexpr uint8_t kTimeConstantFast = 0, kTimeConstantSlow = 1, kTimeConstantImpuls = 2;
inline constexpr int kWeightings = 3;

// "A", "C", "Z" (an unknown code reads as A, as no selection does).
char weightingLetterOf(uint8_t weighting);
// "Fast", "Slow", "Impuls".
const char *timeConstantNameOf(uint8_t timeConstant);
// The peak's weighting: C for A- and C-weighted runs, Z for Z.
char peakWeightingOf(uint8_t weighting);

inline constexpr float kNoLevelDb = std::numeric_limits<float>::quiet_NaN();

// A serial number kept inside the record (USB serials are short; longer ones
// are cut).
using SerialText = std::array<char, 32>;
SerialText serialTextOf(const std::string &serial);
std::string serialString(const SerialText &serial);

// What a second was measured for: the worker's exposure, or a calibrator on
// the microphone while a calibration check or run was under way. Calibration
// seconds are kept and shown, and never count in an exposure figure.
enum class SecondKind : uint8_t { Exposure, Calibration };
// "exposure", "calibration" (the CSV's words).
const char *secondKindName(SecondKind kind);

struct SecondRecord {
    // Clock time of the poll that read the second, ms since the epoch
    // (estimated for a missed one): the second covers the second before it.
    int64_t timeMs = 0;
    uint32_t deviceSeconds = 0;  // the device's own count; 0 for a missed second
    // dB with the level offset; NaN where there is no value (always for a missed second).
    float leq = kNoLevelDb, min = kNoLevelDb, max = kNoLevelDb, peak = kNoLevelDb;
    bool overload = false;
    bool measured = false;  // false: the second passed without being read
    uint8_t weighting = kWeightingA;
    uint8_t timeConstant = kTimeConstantFast;
    uint32_t segment = 0;  // conditions, live run or connection changed: a new number
    SecondKind kind = SecondKind::Exposure;
    // The instrument as it measured: the calibration gain in force (1.0:
    // unity; 0: not known) and the level offset its levels carry (dB).
    float calibrationGain = 0;
    float levelOffsetDb = 0;
    SerialText serial{};
};

// The one selection of the exposure figures: a measured second of the
// worker's exposure; of those, the A-weighted ones give LEX,8h and the doses.
bool isExposureSecond(const SecondRecord &s);
bool isAWeightedExposureSecond(const SecondRecord &s);
// A second of A-weighted exposure time, measured or missed: the time an
// ISO 9612 sample covers.
bool isAWeightedExposureTime(const SecondRecord &s);

// The record of a good status reply's last second: levels by their kinds'
// rules, the offset added.
SecondRecord measuredSecondOf(const DeviceStatus &status, float levelOffsetDb, int64_t timeMs);
// A second that passed unread, at its estimated time, under the conditions of
// `like` (the neighbouring measured second).
SecondRecord missedSecondLike(const SecondRecord &like, int64_t timeMs);

// Whether two seconds were measured under the same conditions (weighting,
// time constant, serial, kind, calibration gain, level offset); a difference
// starts a new segment.
bool sameConditions(const SecondRecord &a, const SecondRecord &b);

// What one status reply's second count says against the seconds kept before.
struct CounterStep {
    bool fresh = false;      // a second not kept yet (false: the same second again, or none yet)
    bool restarted = false;  // a new run of the count: the totals were reset, or a new live run
    uint32_t missed = 0;     // counted seconds before this one that were never read
    uint32_t bridged = 0;    // across a restart: seconds of clock time between the last kept
                             // second and the new run's first, estimated from the clock
};

// Follows the device's seconds count from one status reply to the next. The
// count rises by one a second while the device runs; a status read late shows
// it further on, the seconds between were missed; a count that goes back is a
// new run (every settings write resets the totals).
class SecondCounter {
public:
    // A new live run begins (restart, reconnect): the next count starts afresh.
    void newRun() { newRun_ = true; }
    void reset() { *this = SecondCounter{}; }
    CounterStep next(uint32_t count, int64_t nowMs);
    bool any() const { return any_; }

private:
    bool any_ = false, newRun_ = false;
    uint32_t last_ = 0;
    int64_t lastMs_ = 0;
};

// Turns good status replies into the seconds to keep: the missed seconds
// before each new one, then the one; numbers the segments. The window's
// history and the CLI's log both keep their seconds through one.
class SecondRecorder {
public:
    // A new live run: (re)start or reconnect; a new segment begins. With
    // countGap the clock time until its first second counts as missed (a log
    // that runs on through a reconnect); without, the gap is only a gap (the
    // window outside live mode measures nothing and misses nothing).
    void newRun(bool countGap);
    // The user changed the conditions within the run (weighting, time
    // constant, live window): a new segment; the seconds in between are missed.
    void newSegment() { segmentPending_ = true; }
    // The seconds to append for the record of one good status reply (its
    // count, time, conditions and serial set): missed seconds, then it. Empty
    // when the reply holds no new second.
    std::vector<SecondRecord> take(SecondRecord measured);
    uint32_t segment() const { return segment_; }

private:
    SecondCounter counter_;
    SecondRecord last_;
    bool any_ = false, segmentPending_ = false, countGap_ = true;
    uint32_t segment_ = 0;
};

}  // namespace vt
