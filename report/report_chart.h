// The level chart of the reported period, painted by the chart's own painter.
#pragma once

#include <cstdint>

#include "exposure/level_history.h"
#include "report/report_pdf.h"
#include "report/report_texts.h"

namespace vt::report {

// The chart of the ring's seconds in [fromMs, toMs) for the report's page, its
// legend and captions in the report's language; the ring must outlive the
// painter.
ChartPainter periodChart(const LevelRing &ring, int64_t fromMs, int64_t toMs, Language language = Language::Polish);

}  // namespace vt::report
