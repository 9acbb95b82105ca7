// The level history without Qt: the ring keeps the newest day of seconds, and
// the reduction to pixel columns keeps every extreme for any width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "exposure/level_history.h"

namespace vt {
namespace {

constexpr int64_t kT0 = 1'800'000'000'000;  // ms, any clock time

SecondRecord pointAt(int64_t timeMs, float leq) {
    SecondRecord p;
    p.timeMs = timeMs;
    p.measured = true;
    p.leq = leq;
    return p;
}

struct SeriesCase {
    std::string name;
    std::vector<float> values;  // one a second from kT0; NaN: a second without a level
};

std::vector<SeriesCase> seriesCases() {
    std::vector<SeriesCase> cases = {
        {"empty", {}},
        {"single point", {94.0f}},
        {"two points", {60.0f, 61.5f}},
        {"spike at each end", {120.0f, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f, 20.0f}},
        {"holes", {70.0f, kNoLevel, 72.0f, kNoLevel, kNoLevel, 40.0f, 99.0f}},
        {"all without level", {kNoLevel, kNoLevel, kNoLevel}},
    };
    // A long wandering series with lone spikes and dips, as noise gives.
    SeriesCase noisy{"noisy hour", {}};
    for (int i = 0; i < 3600; ++i) {
        float v = 70.0f + 10.0f * std::sin(i * 0.013f) + float((i * 7919) % 13) * 0.3f;
        if (i % 997 == 0) v = 125.0f + float(i % 5);
        if (i % 613 == 0) v = 30.0f - float(i % 3);
        noisy.values.push_back(v);
    }
    cases.push_back(noisy);
    return cases;
}

TEST(LevelHistoryReduction, KeepsEveryExtremeForAnyWidth) {
    for (const SeriesCase &c : seriesCases()) {
        LevelRing ring(c.values.size() + 1);
        for (std::size_t i = 0; i < c.values.size(); ++i) ring.push(pointAt(kT0 + int64_t(i) * 1000, c.values[i]));
        const int64_t to = kT0 + int64_t(c.values.size()) * 1000 + 1000;
        for (int width : {1, 2, 3, 7, 64, 799, 800, 5000}) {
            SCOPED_TRACE(c.name + ", width " + std::to_string(width));
            const auto cols = reduceSeries(ring, LevelSeries::Leq, kT0, to, width);
            ASSERT_EQ(cols.size(), std::size_t(width));
            ColumnReducer where(kT0, to, width);
            std::vector<std::vector<float>> inColumn(static_cast<std::size_t>(width));
            for (std::size_t i = 0; i < c.values.size(); ++i) {
                if (std::isnan(c.values[i])) continue;
                const int col = where.columnOf(kT0 + int64_t(i) * 1000);
                ASSERT_GE(col, 0);
                inColumn[std::size_t(col)].push_back(c.values[i]);
            }
            for (int x = 0; x < width; ++x) {
                const auto &vals = inColumn[std::size_t(x)];
                const ColumnExtremes &e = cols[std::size_t(x)];
                ASSERT_EQ(e.count, vals.size()) << "column " << x;
                if (vals.empty()) continue;
                // Each column's range is exactly its values' extremes, so no
                // spike or dip anywhere in the series can be lost.
                EXPECT_EQ(e.lo, *std::min_element(vals.begin(), vals.end())) << "column " << x;
                EXPECT_EQ(e.hi, *std::max_element(vals.begin(), vals.end())) << "column " << x;
                EXPECT_EQ(e.first, vals.front());
                EXPECT_EQ(e.last, vals.back());
            }
            const auto segments = seriesSegments(cols, 2500);
            EXPECT_LE(segments.size(), std::size_t(width));
            const bool anyValue = std::any_of(c.values.begin(), c.values.end(), [](float v) { return !std::isnan(v); });
            EXPECT_EQ(segments.empty(), !anyValue);
            // The drawn line reaches every column's extremes.
            for (int x = 0; x < width; ++x) {
                const ColumnExtremes &e = cols[std::size_t(x)];
                if (e.empty()) continue;
                const bool reached = std::any_of(segments.begin(), segments.end(), [&](const ColumnSegment &s) {
                    return s.x0 == x && s.x1 == x && std::min(s.y0, s.y1) <= e.lo && std::max(s.y0, s.y1) >= e.hi;
                });
                EXPECT_TRUE(reached) << "column " << x;
            }
        }
    }
}

TEST(LevelHistoryReduction, ValuesOutsideTheWindowAreLeftOutAndGapsBreakTheLine) {
    LevelRing ring(16);
    for (int i = 0; i < 10; ++i) ring.push(pointAt(kT0 + i * 1000, float(50 + i)));
    // Seconds 3..5 only: [kT0+3000, kT0+6000).
    const auto cols = reduceSeries(ring, LevelSeries::Leq, kT0 + 3000, kT0 + 6000, 30);
    float lo = 1e9f, hi = -1e9f;
    uint32_t n = 0;
    for (const auto &c : cols)
        if (!c.empty()) lo = std::min(lo, c.lo), hi = std::max(hi, c.hi), n += c.count;
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(lo, 53.0f);
    EXPECT_EQ(hi, 55.0f);
    // Sparse columns are joined across the empty ones while the seconds follow
    // each other, and not across a pause in the polls.
    EXPECT_EQ(seriesSegments(cols, 2500).size(), 5u);  // 3 points, 2 connectors
    EXPECT_EQ(seriesSegments(cols, 500).size(), 3u);   // points only
}

TEST(LevelHistoryRing, KeepsTheNewestDayOfSeconds) {
    LevelRing ring;
    ASSERT_GE(ring.capacity(), kDayOfSeconds);
    const std::size_t total = ring.capacity() + 5000;
    for (std::size_t i = 0; i < total; ++i) ring.push(pointAt(kT0 + int64_t(i) * 1000, float(i % 100)));
    ASSERT_EQ(ring.size(), ring.capacity());
    EXPECT_EQ(ring[0].timeMs, kT0 + int64_t(total - ring.capacity()) * 1000);
    EXPECT_EQ(ring.newest().timeMs, kT0 + int64_t(total - 1) * 1000);
    for (std::size_t i = 1; i < ring.size(); i += 997) EXPECT_EQ(ring[i].timeMs - ring[i - 1].timeMs, 1000);
    // Lookups by time still work across the wrap.
    const int64_t t = kT0 + int64_t(total - 10) * 1000;
    EXPECT_EQ(ring[ring.lowerBound(t)].timeMs, t);
    EXPECT_EQ(ring.lowerBound(t + 1), ring.lowerBound(t) + 1);
    EXPECT_EQ(ring.lowerBound(0), 0u);
    EXPECT_EQ(ring.lowerBound(ring.newest().timeMs + 1), ring.size());
}

TEST(LevelHistoryRing, OverloadsAreCountedSinceTheStartAlsoBeyondTheRing) {
    LevelHistory h(4);
    for (int i = 0; i < 10; ++i) {
        SecondRecord p = pointAt(kT0 + i * 1000, 80.0f);
        p.overload = i % 2 == 0;
        h.add(p);
    }
    EXPECT_EQ(h.seconds.size(), 4u);
    EXPECT_EQ(h.tally.summary().overloadSeconds, 5u);
    EXPECT_EQ(h.tally.summary().measuredSeconds, 10u);
    h.clear();
    EXPECT_TRUE(h.seconds.empty());
    EXPECT_EQ(h.tally.summary().overloadSeconds, 0u);
}

TEST(LevelHistoryView, FollowsTheNewestUntilScrolledOrZoomed) {
    ChartView v;
    v.newest(kT0);
    EXPECT_EQ(v.endMs, kT0 + 1000);
    v.zoom(0.5, 0.5);
    EXPECT_FALSE(v.follow);
    const int64_t end = v.endMs;
    v.newest(kT0 + 60'000);
    EXPECT_EQ(v.endMs, end);  // stays where the user put it
    v.followNewest(kT0 + 60'000);
    EXPECT_EQ(v.endMs, kT0 + 61'000);
    v.pan(-0.5);
    EXPECT_FALSE(v.follow);
    // Zoom stays within half a minute and one day.
    v.zoom(1e-6, 0.0);
    EXPECT_EQ(v.spanMs, ChartView::kMinSpanMs);
    v.zoom(1e6, 1.0);
    EXPECT_EQ(v.spanMs, ChartView::kMaxSpanMs);
}

TEST(LevelHistoryAxes, DbRangeAndTimeSteps) {
    struct Case {
        float lo, hi;
        bool a;
        float wantLo, wantHi;
    } cases[] = {
        {93.9f, 94.1f, true, 70, 100},   // a calibrator: the 80..87 dB(A) lines stay in sight
        {93.9f, 94.1f, false, 70, 100},  // C or Z: 30 dB around the level
        {40, 60, true, 30, 90},         {kNoLevel, kNoLevel, false, 40, 100}, {2, 3, false, 0, 30},  // never below 0 dB
    };
    for (const Case &c : cases) {
        const DbRange r = chartDbRange(c.lo, c.hi, c.a);
        EXPECT_EQ(r.lo, c.wantLo) << c.lo << " " << c.a;
        EXPECT_EQ(r.hi, c.wantHi) << c.hi << " " << c.a;
    }
    EXPECT_EQ(timeTickStepMs(5 * 60'000, 800, 90), 60'000);         // 5 min over 800 px: a tick a minute
    EXPECT_EQ(timeTickStepMs(86'400'000, 800, 90), 3 * 3'600'000);  // a day: every 3 h
    EXPECT_EQ(timeTickStepMs(30'000, 800, 90), 5'000);
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

SecondRecord chartSecond(int64_t atS, uint8_t weighting, uint32_t segment, bool measured = true) {
    SecondRecord r;
    r.timeMs = 1'800'000'000'000 + atS * 1000;
    r.measured = measured;
    r.weighting = weighting;
    r.segment = segment;
    if (measured) r.leq = r.min = r.max = r.peak = 80.0f + float(atS % 3);
    return r;
}

TEST(ChartReduction, MissedSecondsAndNewSegmentsBreakTheLineAndSegmentsKeepTheirCaptions) {
    // One column per second: 0-3 A, 4 missed, 5-7 A, 8-11 C (a new segment
    // that begins with a missed second).
    LevelRing ring(64);
    for (int t = 0; t < 12; ++t)
        ring.push(chartSecond(t, t < 8 ? kWeightingA : kWeightingC, t < 8 ? 1 : 2, t != 4 && t != 8));
    const int64_t from = ring[0].timeMs;
    const ChartReduction r = reduceChart(ring, from, from + 12'000, 12, kWeightingC);

    // The shown weighting (C) in [0], A in [1]; each line broken at the hole.
    std::vector<int> joins;
    for (const ColumnSegment &s : seriesSegments(r.leq[1], 10'000))
        if (s.x0 != s.x1) joins.push_back(s.x0);
    EXPECT_TRUE(joins.empty()) << "no line across the missed second";
    EXPECT_TRUE(r.leq[1][5].breakBefore);
    EXPECT_TRUE(r.leq[0][9].breakBefore) << "a new segment starts a new line";
    EXPECT_EQ(r.leq[0][3].count, 0u);
    EXPECT_EQ(r.leq[1][9].count, 0u);

    struct Flags {
        int column;
        uint16_t has, hasNot;
    } flags[] = {
        {0, kColumnOther | kColumnActionable | kColumnCPeak, kColumnNotA | kColumnMissed},
        {4, kColumnMissed, kColumnShown | kColumnOther},
        {9, kColumnShown | kColumnNotA | kColumnCPeak, kColumnActionable},
    };
    for (const Flags &f : flags) {
        EXPECT_EQ(r.flags[std::size_t(f.column)] & f.has, f.has) << f.column;
        EXPECT_EQ(r.flags[std::size_t(f.column)] & f.hasNot, 0) << f.column;
    }
    ASSERT_EQ(r.captions.size(), 2u);
    EXPECT_EQ(r.captions[0].column, 0);
    EXPECT_EQ(r.captions[0].weighting, kWeightingA);
    EXPECT_EQ(r.captions[1].column, 9);
    EXPECT_EQ(r.captions[1].weighting, kWeightingC);
}

TEST(ChartReduction, PeakLinesWidenTheRangeToTheirLimit) {
    EXPECT_GE(chartDbRange(60.0f, 90.0f, false, true).hi, 140.0f);
    EXPECT_LT(chartDbRange(60.0f, 90.0f, false, false).hi, 135.0f);
}

// Seconds of a check or a calibration run: drawn apart (grey, on their own
// band), never under the action values, their segment captioned as such.
TEST(ChartReduction, CalibrationSecondsAreMarkedAndNeverActionable) {
    LevelRing ring(64);
    for (int t = 0; t < 6; ++t) {
        SecondRecord s = chartSecond(t, kWeightingA, t < 3 ? 1 : 2);
        if (t < 3) s.kind = SecondKind::Calibration;
        ring.push(s);
    }
    const int64_t from = ring[0].timeMs;
    const ChartReduction r = reduceChart(ring, from, from + 6'000, 6, kWeightingA);
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        const bool calibration = c < 3;
        EXPECT_EQ((r.flags[std::size_t(c)] & kColumnCalibration) != 0, calibration);
        EXPECT_EQ((r.flags[std::size_t(c)] & kColumnActionable) != 0, !calibration);
        EXPECT_EQ((r.flags[std::size_t(c)] & kColumnShown) != 0, !calibration);
        EXPECT_EQ(r.leq[calibration ? 1 : 0][std::size_t(c)].count, 1u);
    }
    ASSERT_EQ(r.captions.size(), 2u);
    EXPECT_EQ(r.captions[0].kind, SecondKind::Calibration);
    EXPECT_EQ(r.captions[1].kind, SecondKind::Exposure);
}

// Whatever a log holds, the chart's loops stay bounded: the dB axis within
// 0 to 250 dB with at most 30 grid lines, the time axis with no more ticks
// than pixels.
TEST(LevelHistoryAxes, AbsurdValuesKeepTheAxesBounded) {
    const struct { float lo, hi; } levels[] = {{-1e9f, 1e9f}, {0, 3.4e38f}, {-3.4e38f, 0}, {100, 1e9f}};
    for (const auto &l : levels) {
        SCOPED_TRACE(l.hi);
        const DbRange r = chartDbRange(l.lo, l.hi, true, true);
        EXPECT_GE(r.lo, kChartFloorDb);
        EXPECT_LE(r.hi, kChartCeilingDb);
        EXPECT_GE(r.hi - r.lo, 30.0f);
        const int step = chartDbStep(r, 400, 18);
        EXPECT_LE((r.hi - r.lo) / float(step), 30.0f);
    }
    EXPECT_EQ(chartDbStep({70, 100}, 400, 18), 10);
    const int64_t century = int64_t(100) * 365 * 86'400'000;
    for (int width : {1, 300, 4000}) {
        const int64_t step = timeTickStepMs(century, width, 90);
        EXPECT_LE(century / step, int64_t(width)) << width;
    }
}

}  // namespace
}  // namespace vt
