// The level history ring, the reduction to pixel columns and the chart's axes.
#include "exposure/level_history.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vt {

LevelRing::LevelRing(std::size_t capacity) : buf_(std::max<std::size_t>(capacity, 1)) {}

void LevelRing::push(const SecondRecord &p) {
    if (size_ < buf_.size()) {
        buf_[(head_ + size_) % buf_.size()] = p;
        ++size_;
    } else {
        buf_[head_] = p;  // the oldest gives way
        head_ = (head_ + 1) % buf_.size();
    }
}

void LevelRing::clear() {
    head_ = 0;
    size_ = 0;
}

std::size_t LevelRing::lowerBound(int64_t timeMs) const {
    std::size_t lo = 0, hi = size_;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if ((*this)[mid].timeMs < timeMs)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::pair<std::size_t, std::size_t> exposureRange(const LevelRing &ring, std::size_t from, std::size_t to) {
    to = std::min(to, ring.size());
    while (from < to && ring[from].kind != SecondKind::Exposure) ++from;
    while (to > from && ring[to - 1].kind != SecondKind::Exposure) --to;
    return {from, to};
}

std::pair<std::size_t, std::size_t> measurementRange(const LevelRing &ring, std::size_t from, std::size_t to) {
    to = std::min(to, ring.size());
    std::pair<std::size_t, std::size_t> longest{from, from};
    bool anyCalibration = false;
    for (std::size_t i = from; i < to;) {
        if (ring[i].kind != SecondKind::Exposure) {
            anyCalibration = true;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < to && ring[end].kind == SecondKind::Exposure) ++end;
        if (end - i > longest.second - longest.first) longest = {i, end};
        i = end;
    }
    return anyCalibration ? longest : exposureRange(ring, from, to);
}

ExposureSummary summarizeRange(const LevelRing &ring, std::size_t from, std::size_t to,
                               std::optional<double> shiftSeconds) {
    ExposureTally t;
    for (std::size_t i = from; i < std::min(to, ring.size()); ++i) t.add(ring[i]);
    return t.summary(shiftSeconds);
}

std::size_t LevelHistory::addStatus(const SecondRecord &measured) {
    const std::vector<SecondRecord> seconds = recorder.take(measured);
    for (const SecondRecord &s : seconds) add(s);
    return seconds.size();
}

void LevelHistory::add(const SecondRecord &s) {
    if (startedMs == 0) startedMs = s.timeMs;
    seconds.push(s);
    tally.add(s);
}

void LevelHistory::clear() {
    seconds.clear();
    tally.clear();
    recorder = SecondRecorder{};
    startedMs = 0;
}

LevelHistory &LevelHistories::of(const std::string &serial) {
    for (auto &h : histories_)
        if (h->serial == serial) return *h;
    histories_.push_back(std::make_unique<LevelHistory>(capacity_));
    histories_.back()->serial = serial;
    return *histories_.back();
}

const LevelHistory *LevelHistories::find(const std::string &serial) const {
    for (const auto &h : histories_)
        if (h->serial == serial) return h.get();
    return nullptr;
}

ColumnReducer::ColumnReducer(int64_t fromMs, int64_t toMs, int columns)
    : from_(fromMs), span_(std::max<int64_t>(toMs - fromMs, 1)), cols_(std::size_t(std::max(columns, 0))) {}

int ColumnReducer::columnOf(int64_t t) const {
    if (cols_.empty() || t < from_ || t - from_ >= span_) return -1;
    return int((t - from_) * int64_t(cols_.size()) / span_);
}

void ColumnReducer::add(int64_t t, float v) { addAt(columnOf(t), t, v); }

void ColumnReducer::addAt(int c, int64_t t, float v) {
    if (c < 0 || c >= int(cols_.size()) || std::isnan(v)) return;
    ColumnExtremes &e = cols_[std::size_t(c)];
    if (e.count == 0) {
        e.lo = e.hi = e.first = v;
        e.firstMs = t;
        e.breakBefore = pendingBreak_;
    } else {
        e.lo = std::min(e.lo, v);
        e.hi = std::max(e.hi, v);
    }
    e.last = v;
    e.lastMs = t;
    ++e.count;
    pendingBreak_ = false;
}

std::vector<ColumnSegment> seriesSegments(const std::vector<ColumnExtremes> &cols, int64_t gapMs) {
    std::vector<ColumnSegment> out;
    int prev = -1;
    for (int c = 0; c < int(cols.size()); ++c) {
        const ColumnExtremes &e = cols[std::size_t(c)];
        if (e.empty()) continue;
        const bool joined = prev >= 0 && !e.breakBefore && e.firstMs - cols[std::size_t(prev)].lastMs <= gapMs;
        float lo = e.lo, hi = e.hi;
        if (joined) {
            const float back = cols[std::size_t(prev)].last;
            if (prev == c - 1) {
                // Neighbours: one vertical line also covers the step between them.
                lo = std::min(lo, back);
                hi = std::max(hi, back);
            } else {
                // Counted against the empty columns in between.
                out.push_back({prev, c, back, e.first});
            }
        }
        out.push_back({c, c, lo, hi});
        prev = c;
    }
    return out;
}

namespace {
float fieldOf(const SecondRecord &p, LevelSeries s) {
    switch (s) {
    case LevelSeries::Leq: return p.leq;
    case LevelSeries::Min: return p.min;
    case LevelSeries::Max: return p.max;
    case LevelSeries::Peak: return p.peak;
    }
    return kNoLevel;
}
}  // namespace

std::vector<ColumnExtremes> reduceSeries(const LevelRing &ring, LevelSeries series, int64_t fromMs, int64_t toMs,
                                         int columns) {
    ColumnReducer r(fromMs, toMs, columns);
    for (std::size_t i = ring.lowerBound(fromMs); i < ring.size(); ++i) {
        const SecondRecord &p = ring[i];
        if (p.timeMs >= toMs) break;
        r.add(p.timeMs, fieldOf(p, series));
    }
    return r.columns();
}

ChartReduction reduceChart(const LevelRing &ring, int64_t fromMs, int64_t toMs, int columns, uint8_t shown) {
    std::vector<ColumnReducer> reducers(8, ColumnReducer(fromMs, toMs, columns));
    ChartReduction out;
    out.flags.assign(std::size_t(std::max(columns, 0)), uint16_t(0));
    const SecondRecord *previous = nullptr;
    std::optional<uint32_t> captioned;
    for (std::size_t i = ring.lowerBound(fromMs); i < ring.size(); ++i) {
        const SecondRecord &p = ring[i];
        if (p.timeMs >= toMs) break;
        const int c = reducers[0].columnOf(p.timeMs);
        if (c < 0) continue;
        uint16_t &flags = out.flags[std::size_t(c)];
        const bool newSegment = !previous || previous->segment != p.segment;
        if (newSegment || !p.measured)
            for (ColumnReducer &r : reducers) r.breakLine();
        // A segment may begin with missed seconds: its caption stands at its first measured one.
        if (p.measured && captioned != p.segment) {
            out.captions.push_back({c, p.segment, p.weighting, p.timeConstant, p.kind});
            captioned = p.segment;
        }
        previous = &p;
        if (!p.measured) {
            flags |= kColumnMissed;
            continue;
        }
        const bool exposure = isExposureSecond(p);
        const int k = exposure && p.weighting == shown ? 0 : 1;
        flags |= k == 0 ? kColumnShown : kColumnOther;
        flags |= isAWeightedExposureSecond(p) ? kColumnActionable : kColumnNotA;
        if (exposure) flags |= peakWeightingOf(p.weighting) == 'C' ? kColumnCPeak : kColumnZPeak;
        if (!exposure) flags |= kColumnCalibration;
        if (p.overload) flags |= kColumnOverload;
        reducers[std::size_t(k * 4 + 0)].addAt(c, p.timeMs, p.leq);
        reducers[std::size_t(k * 4 + 1)].addAt(c, p.timeMs, p.min);
        reducers[std::size_t(k * 4 + 2)].addAt(c, p.timeMs, p.max);
        reducers[std::size_t(k * 4 + 3)].addAt(c, p.timeMs, p.peak);
    }
    for (int k = 0; k < 2; ++k) {
        out.leq[k] = reducers[std::size_t(k * 4 + 0)].columns();
        out.low[k] = reducers[std::size_t(k * 4 + 1)].columns();
        out.high[k] = reducers[std::size_t(k * 4 + 2)].columns();
        out.peak[k] = reducers[std::size_t(k * 4 + 3)].columns();
    }
    return out;
}

void ChartView::zoom(double factor, double anchor) {
    anchor = std::clamp(anchor, 0.0, 1.0);
    const double at = double(fromMs()) + anchor * double(spanMs);
    spanMs = std::clamp(int64_t(std::llround(double(spanMs) * factor)), kMinSpanMs, kMaxSpanMs);
    endMs = int64_t(std::llround(at + (1.0 - anchor) * double(spanMs)));
    follow = false;
}

void ChartView::pan(double fraction) {
    endMs += int64_t(std::llround(fraction * double(spanMs)));
    follow = false;
}

DbRange chartDbRange(float dataLo, float dataHi, bool aWeighted, bool peakLines) {
    constexpr float kStep = 10, kMargin = 5, kMinHeight = 30;
    float lo = 40, hi = 100;
    if (!std::isnan(dataLo) && !std::isnan(dataHi)) {
        lo = std::floor((dataLo - kMargin) / kStep) * kStep;
        hi = std::ceil((dataHi + kMargin) / kStep) * kStep;
    }
    if (aWeighted) {
        lo = std::min(lo, kActionLines[0] - kStep);
        hi = std::max(hi, std::ceil(kActionLines[std::size(kActionLines) - 1] / kStep) * kStep);
    }
    if (peakLines)
        hi = std::max(hi, std::ceil((kPeakActionLines[std::size(kPeakActionLines) - 1] + kMargin) / kStep) * kStep);
    // Whatever a log holds, the axis stays on the scale of sound.
    lo = std::clamp(lo, kChartFloorDb, kChartCeilingDb - kMinHeight);
    hi = std::clamp(hi, kChartFloorDb + kMinHeight, kChartCeilingDb);
    if (hi - lo < kMinHeight) {
        lo = std::max(0.0f, hi - kMinHeight);
        hi = lo + kMinHeight;
    }
    return {lo, hi};
}

int64_t timeTickStepMs(int64_t spanMs, int widthPx, int minPixels) {
    static constexpr int64_t kSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                         600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    for (int64_t s : kSteps) {
        const int64_t ms = s * 1000;
        if (spanMs <= 0 || double(ms) * widthPx / double(spanMs) >= minPixels) return ms;
    }
    // A span of many days: whole days, never more ticks than pixels.
    constexpr int64_t kDayMs = 86400 * 1000;
    const int64_t ticks = std::max(widthPx, 1);
    return std::max<int64_t>(kDayMs, (spanMs / ticks / kDayMs + 1) * kDayMs);
}

int chartDbStep(const DbRange &range, double plotHeightPx, int minPixels, int maxLines) {
    const double span = std::max(double(range.hi - range.lo), 1.0);
    const double pxPerDb = plotHeightPx / span;
    int step = 10;
    while (step < 1000 && (pxPerDb * step < minPixels || span / step > maxLines)) step *= 2;
    return step;
}

}  // namespace vt
