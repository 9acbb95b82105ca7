// The level history of a dosimeter: a bounded ring of per-second records, and the reduction of a series to what a chart's pixel columns can
// show (min/max per column), so that a day of seconds never becomes 86 400
// line segments. Plain C++ without Qt; the chart widget only paints the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "exposure/exposure.h"
#include "exposure/level_record.h"

namespace vt {

inline constexpr std::size_t kDayOfSeconds = 86400;

// Keeps the newest `capacity` seconds; the oldest is dropped first.
class LevelRing {
public:
    explicit LevelRing(std::size_t capacity = kDayOfSeconds);
    void push(const SecondRecord &p);
    void clear();
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return buf_.size(); }
    bool empty() const { return size_ == 0; }
    // i = 0 is the oldest second kept.
    const SecondRecord &operator[](std::size_t i) const { return buf_[(head_ + i) % buf_.size()]; }
    const SecondRecord &newest() const { return (*this)[size_ - 1]; }
    // Index of the first second at or after t (size() when none); times ascend.
    std::size_t lowerBound(int64_t timeMs) const;

private:
    std::vector<SecondRecord> buf_;
    std::size_t head_ = 0, size_ = 0;
};

// The seconds of [from, to) from the first exposure second to the last: the
// calibration seconds before and after are no part of a measurement.
std::pair<std::size_t, std::size_t> exposureRange(const LevelRing &ring, std::size_t from, std::size_t to);
// The one measurement among the seconds of [from, to): without calibration
// seconds, all of them (exposureRange); with them, the longest stretch of
// exposure seconds between two checks or calibration runs. What lies before
// the first check (the calibrator being seated) and after the last is no
// part of it; the checks around it bracket it.
std::pair<std::size_t, std::size_t> measurementRange(const LevelRing &ring, std::size_t from, std::size_t to);

// The summary of the seconds [from, to) of a ring.
ExposureSummary summarizeRange(const LevelRing &ring, std::size_t from, std::size_t to,
                               std::optional<double> shiftSeconds = std::nullopt);

// One dosimeter's history for the program's run: the ring of its last day of
// seconds, the figures since the history began (also over seconds the ring
// dropped), and the recorder that finds missed seconds and segments.
struct LevelHistory {
    explicit LevelHistory(std::size_t capacity = kDayOfSeconds) : seconds(capacity) {}
    LevelRing seconds;
    ExposureTally tally;
    SecondRecorder recorder;
    std::string serial;
    std::string firmware;   // as the device last reported it, for the CSV's metadata
    int64_t startedMs = 0;  // clock time of the first second kept

    // Keeps the seconds of one good status reply (see SecondRecorder::take);
    // the number of seconds added.
    std::size_t addStatus(const SecondRecord &measured);
    void add(const SecondRecord &second);
    void clear();
};

// The histories of the dosimeters seen in this run, one per serial.
class LevelHistories {
public:
    explicit LevelHistories(std::size_t capacity = kDayOfSeconds) : capacity_(capacity) {}
    // The history of `serial`, made when first asked for.
    LevelHistory &of(const std::string &serial);
    const LevelHistory *find(const std::string &serial) const;
    std::size_t size() const { return histories_.size(); }

private:
    std::size_t capacity_;
    std::vector<std::unique_ptr<LevelHistory>> histories_;
};

// ---- Reduction to pixel columns -------------------------------------------

inline constexpr float kNoLevel = kNoLevelDb;

// The values of one series that fall into one pixel column.
struct ColumnExtremes {
    float lo = kNoLevel, hi = kNoLevel;       // smallest and largest
    float first = kNoLevel, last = kNoLevel;  // in time order
    int64_t firstMs = 0, lastMs = 0;
    uint32_t count = 0;
    bool breakBefore = false;  // the line does not join the previous column's value
    bool empty() const { return count == 0; }
};

// Column c covers times [fromMs + c·(toMs−fromMs)/columns, ...). Values at
// times outside [fromMs, toMs) and NaN values are left out.
class ColumnReducer {
public:
    ColumnReducer(int64_t fromMs, int64_t toMs, int columns);
    int columnOf(int64_t timeMs) const;  // -1 outside the range
    void add(int64_t timeMs, float value);
    // As add, for a column already found by columnOf (several series at one time).
    void addAt(int column, int64_t timeMs, float value);
    // The line is interrupted here (a missed second, a new segment): the next
    // value does not join the one before.
    void breakLine() { pendingBreak_ = true; }
    const std::vector<ColumnExtremes> &columns() const { return cols_; }

private:
    int64_t from_, span_;
    std::vector<ColumnExtremes> cols_;
    bool pendingBreak_ = false;
};

// A vertical or connecting line between pixel columns, in column units and dB.
struct ColumnSegment {
    int x0, x1;
    float y0, y1;
};

// The line of a reduced series: one vertical segment over each column's
// range, reaching back to the previous column's last value where they touch,
// and a connecting segment across empty columns unless the time between the
// two values exceeds gapMs (the series was interrupted). Never more segments
// than columns.
std::vector<ColumnSegment> seriesSegments(const std::vector<ColumnExtremes> &cols, int64_t gapMs);

// Reduces one field of the points in [fromMs, toMs) to `columns` columns.
enum class LevelSeries { Leq, Min, Max, Peak };
std::vector<ColumnExtremes> reduceSeries(const LevelRing &ring, LevelSeries series, int64_t fromMs, int64_t toMs,
                                         int columns);

// ---- What the chart draws ----------------------------------------------------

// Per pixel column: what its seconds were.
enum ChartColumnFlag : uint16_t {
    kColumnShown = 1,          // exposure seconds of the shown weighting
    kColumnOther = 2,          // seconds of another weighting or of a calibration (drawn grey)
    kColumnMissed = 4,         // seconds that passed unread
    kColumnOverload = 8,       // an overloaded second
    kColumnActionable = 16,    // A-weighted exposure seconds: the dB(A) action values apply
    kColumnCPeak = 32,         // C-weighted peaks of exposure seconds: the peak action values apply
    kColumnNotA = 64,          // C- or Z-weighted seconds, or calibration seconds
    kColumnZPeak = 128,        // Z-weighted peaks
    kColumnCalibration = 256,  // seconds of a calibration check or run: not exposure
};

// Where a segment begins in the view, and what it was measured with.
struct SegmentCaption {
    int column;
    uint32_t segment;
    uint8_t weighting, timeConstant;
    SecondKind kind;
};

// The visible seconds reduced for the chart: each series split into the
// shown weighting's exposure seconds ([0]) and the others' ([1]: other
// weightings, calibration seconds); the line broken at missed seconds and
// segment changes.
struct ChartReduction {
    std::vector<ColumnExtremes> leq[2], low[2], high[2], peak[2];
    std::vector<uint16_t> flags;  // ChartColumnFlag per column
    std::vector<SegmentCaption> captions;
};
ChartReduction reduceChart(const LevelRing &ring, int64_t fromMs, int64_t toMs, int columns, uint8_t shownWeighting);

// ---- The visible time window -----------------------------------------------

// What the chart shows: the span ending at endMs; while following, the end
// moves with the newest point. Scrolling back or zooming stops following.
struct ChartView {
    static constexpr int64_t kMinSpanMs = 30'000;
    static constexpr int64_t kMaxSpanMs = int64_t(kDayOfSeconds) * 1000;
    static constexpr int64_t kDefaultSpanMs = 5 * 60'000;

    int64_t spanMs = kDefaultSpanMs;
    int64_t endMs = 0;
    bool follow = true;

    int64_t fromMs() const { return endMs - spanMs; }
    // The newest point arrived: a following view keeps it at the right edge.
    void newest(int64_t timeMs) {
        if (follow) endMs = timeMs + 1000;
    }
    // Zoom by factor (<1 in, >1 out) keeping the time under `anchor` (0..1 of
    // the width) in place.
    void zoom(double factor, double anchor);
    // Moves the window by a fraction of its span (negative: back in time).
    void pan(double fraction);
    // Back to the newest point.
    void followNewest(int64_t newestMs) {
        follow = true;
        newest(newestMs);
    }
};

// ---- Axes ------------------------------------------------------------------

// The dB range of the plot: the visible levels with a margin, on 10 dB steps,
// at least 30 dB high, within 0 to 250 dB whatever the data; for A-weighting
// it covers the 80/85/87 dB(A) lines, with the peak lines the 135/137/140
// dB(C) lines.
inline constexpr float kChartFloorDb = 0.0f, kChartCeilingDb = 250.0f;
struct DbRange {
    float lo, hi;
};
DbRange chartDbRange(float dataLo, float dataHi, bool aWeighted, bool peakLines = false);
// The dB step of the grid: 10 dB, or more so that at most `maxLines` lines
// fit the range and each is at least `minPixels` from the next.
int chartDbStep(const DbRange &range, double plotHeightPx, int minPixels, int maxLines = 30);

// A time-axis step (ms) from a fixed list of readable steps, the smallest
// whose pixels per step reach minPixels for the span and width; beyond the
// list, whole days so that no more ticks than pixels are drawn.
int64_t timeTickStepMs(int64_t spanMs, int widthPx, int minPixels);

// The directive's values drawn as lines: for LEX,8h in dB(A) and for the
// peak sound pressure in dB(C), lower and upper action value and limit.
inline constexpr float kActionLines[] = {float(kDailyExposureValues.lower), float(kDailyExposureValues.upper),
                                         float(kDailyExposureValues.limit)};
inline constexpr float kPeakActionLines[] = {float(kPeakValues.lower), float(kPeakValues.upper),
                                             float(kPeakValues.limit)};

}  // namespace vt
