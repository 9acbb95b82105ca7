// Any bytes as a level log (the CSV of vtconf-cli log and of the level
// history window), through the reader, the report's facts and document, and
// the chart's reduction.
//
// What must hold: a refusal names its reason (with the line where a line is
// at fault); an accepted log has no line beyond the bound, hands over seconds
// in time order with levels that are finite and from -20 to 200 dB (or none),
// gains from 0 to below 4, offsets within 100 dB and a Te within a day; its
// figures are finite or undefined, never infinite; reading it twice gives the
// same; the report's document and the chart's reduction are made from it
// whatever it holds.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "exposure/level_csv_reader.h"
#include "exposure/level_history.h"
#include "report/report_contents.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool levelOk(float db) { return std::isnan(db) || (db >= vt::kLevelCsvLowestDb && db <= vt::kLevelCsvHighestDb); }
bool figureOk(double v) { return !std::isinf(v); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<vt::SecondRecord> seconds;
    vt::LevelCsvLog log;
    std::string error;
    std::istringstream in(text);
    const bool ok = vt::readLevelCsv(
        in, log, [&](const vt::SecondRecord &s) { seconds.push_back(s); }, error);

    std::vector<vt::SecondRecord> again;
    vt::LevelCsvLog log2;
    std::string error2;
    std::istringstream in2(text);
    FUZZ_CHECK(vt::readLevelCsv(
                   in2, log2, [&](const vt::SecondRecord &s) { again.push_back(s); }, error2) == ok);
    FUZZ_CHECK(error2 == error && again.size() == seconds.size());

    if (!ok) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(error.rfind("line ", 0) == 0 || error.rfind("no metadata", 0) == 0 ||
                   error.rfind("the metadata block", 0) == 0);
        return 0;
    }
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '\n') {
            FUZZ_CHECK(i - lineStart <= vt::kLevelCsvLineLimit);
            lineStart = i + 1;
        }
    if (log.meta.shiftSeconds) FUZZ_CHECK(*log.meta.shiftSeconds > 0 && *log.meta.shiftSeconds <= 86400);
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        const vt::SecondRecord &s = seconds[i];
        FUZZ_CHECK(levelOk(s.leq) && levelOk(s.min) && levelOk(s.max) && levelOk(s.peak));
        FUZZ_CHECK(s.calibrationGain >= 0 && s.calibrationGain < vt::kLevelCsvGainLimit);
        FUZZ_CHECK(std::fabs(s.levelOffsetDb) <= vt::kLevelCsvOffsetLimitDb);
        if (i) FUZZ_CHECK(s.timeMs >= seconds[i - 1].timeMs);
    }
    const vt::ExposureSummary s = vt::summarizeSeconds(seconds, log.meta.shiftSeconds);
    for (double v : {s.leqDb[0], s.leqDb[1], s.leqDb[2], s.lex8hDb, s.dailyDosePercent, s.oshaDosePercent,
                     s.exposurePa2h, s.peakCDb, s.peakZDb})
        FUZZ_CHECK(figureOk(v));

    // The report's way in, and its document, from the same bytes.
    std::istringstream in3(text);
    vt::LevelRing ring(4096);
    vt::report::ReportFacts facts;
    if (vt::report::readLogFacts(in3, ring, facts, error)) {
        facts.summary = facts.period.summary(facts.meta.shiftSeconds);
        const vt::report::Document d = vt::report::reportDocument(facts, {});
        FUZZ_CHECK(!d.before.empty());
        const vt::ChartReduction r = vt::reduceChart(ring, facts.period.startMs(), facts.period.endMs() + 1, 300,
                                                     vt::kWeightingA);
        FUZZ_CHECK(r.flags.size() == 300);
    }
    return 0;
}
