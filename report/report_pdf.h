// The exposure report as an A4 PDF: QPdfWriter and QPainter, Qt GUI only (no
// widgets), so the window and the headless vtconf-report share it.
#pragma once

#include <QByteArray>
#include <QSize>
#include <functional>
#include <string>
#include <vector>

#include "report/report_document.h"

class QPainter;

namespace vt::report {

// Paints the level chart into `size` units at the painter's origin.
using ChartPainter = std::function<void(QPainter &, QSize)>;

// The chart's size in its own units; the painter scales it to the page width.
inline constexpr QSize kChartUnits{900, 380};

// The document as the bytes of a PDF file, its charts painted by `charts`
// in order (the document's chart captions go with them).
QByteArray reportPdfBytes(const Document &doc, const std::vector<ChartPainter> &charts);

// Writes the document to `path` through platform::replaceFile: the whole
// report or the old file as it was. False with a reason in `error` when the
// file cannot be written.
bool saveReportPdf(const Document &doc, const std::vector<ChartPainter> &charts, const std::string &path,
                   std::string &error);
// The same with one chart (a report of one log).
bool saveReportPdf(const Document &doc, const ChartPainter &chart, const std::string &path, std::string &error);

}  // namespace vt::report
