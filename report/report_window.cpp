// The report of the level history's seconds, for the window's "Raport PDF...".
#include "report/report_window.h"

#include <ctime>

#include "report/report_chart.h"
#include "report/report_contents.h"
#include "report/report_pdf.h"
#include "report/report_records.h"

namespace vt::report {

bool saveHistoryReport(const HistoryReport &h, const std::string &path, std::string &error) {
    ReportFacts facts;
    facts.program = h.source.program;
    facts.generated = std::time(nullptr);
    // The levels recorded by this program itself: the report names it once.
    facts.meta = levelCsvMetadata(h.source, std::time_t(h.ring[h.from].timeMs / 1000), h.shiftSeconds);
    noteInstrument(facts.meta, h.ring[h.from]);
    for (std::size_t i = h.from; i < h.to; ++i) {
        facts.period.add(h.ring[i]);
        noteConditions(facts.meta, h.ring[i].weighting, h.ring[i].timeConstant);
    }
    facts.startOffsetSeconds = h.startOffsetSeconds;
    facts.summary = facts.period.summary(h.shiftSeconds);
    facts.checks = checksFromRecords(h.recordsPath, recordsSerialOf(h.source.serial), facts.measuredPeriod(),
                                     &facts.deviceDescription);
    // A dosimeter the records never saw: the connected one names itself.
    if (facts.deviceDescription.empty()) facts.deviceDescription = h.connectedDescription;
    const Document doc = reportDocument(facts, {});
    return saveReportPdf(doc, periodChart(h.ring, facts.period.startMs(), facts.period.endMs()), path, error);
}

}  // namespace vt::report
