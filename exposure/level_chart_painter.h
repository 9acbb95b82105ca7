// The level history chart's painting: levels against clock time, from the
// history reduced to one value range per pixel column. Needs only Qt GUI, so
// that a window and a printed report draw the same chart.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <optional>

#include "exposure/level_history.h"
#include "report/report_texts.h"

class QPainter;

namespace vt {

// What one picture of the chart shows.
struct LevelChartScene {
    const LevelRing *ring = nullptr;  // null: an empty chart
    ChartView view;
    bool frozen = false;                    // the session ended; the chart says so
    std::optional<int64_t> staleForMs;      // no status for this long: the newest value is stale
    std::optional<uint8_t> shownWeighting;  // default: the newest second's; others are greyed
    bool peakLines = false;                 // the peak action values over C-weighted peaks
    QFont font;
    report::Language language = report::Language::Polish;  // of the legend and captions (a report's may be English)
};

// The plot area inside the chart's rectangle (axes and legend around it).
QRect levelChartPlotRect(const QRect &rect);
// The caption of a segment: its weighting and time constant, e.g. "C, Slow".
QString segmentCaptionText(uint8_t weighting, uint8_t timeConstant);
// Paints the whole chart into `rect`.
void paintLevelChart(QPainter &painter, const QRect &rect, const LevelChartScene &scene);

}  // namespace vt
