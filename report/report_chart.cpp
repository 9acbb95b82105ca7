// The report's chart: the whole period in one view, no live-state captions.
#include "report/report_chart.h"

#include <QPainter>
#include <algorithm>

#include "exposure/level_chart_painter.h"

namespace vt::report {

ChartPainter periodChart(const LevelRing &ring, int64_t fromMs, int64_t toMs, Language language) {
    return [&ring, fromMs, toMs, language](QPainter &p, QSize size) {
        LevelChartScene scene;
        scene.ring = &ring;
        // Following: the view is where the period ends, and the chart adds
        // no "scrolling stopped" caption.
        scene.view.follow = true;
        scene.view.endMs = toMs;
        scene.view.spanMs = std::clamp(toMs - fromMs, ChartView::kMinSpanMs, ChartView::kMaxSpanMs);
        scene.font = p.font();
        scene.language = language;
        paintLevelChart(p, QRect(QPoint(0, 0), size), scene);
    };
}

}  // namespace vt::report
