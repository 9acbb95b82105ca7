// A sample's seconds and their level.
#include "survey/sample_level.h"

#include <cmath>

#include "exposure/exposure.h"
#include "exposure/level_csv_reader.h"

namespace vt::survey {

namespace {
constexpr int64_t kSecondMs = 1000;
}  // namespace

bool withinRange(int64_t timeMs, std::optional<int64_t> fromMs, std::optional<int64_t> toMs) {
    return (!fromMs || timeMs - kSecondMs >= *fromMs) && (!toMs || timeMs <= *toMs);
}

bool sampleLevel(std::istream &log, std::optional<int64_t> fromMs, std::optional<int64_t> toMs, SampleLevel &out,
                 std::string &error, const std::function<void(const SecondRecord &)> &each) {
    out = SampleLevel{};
    ExposureTally tally;
    bool any = false;
    LevelCsvLog csv;
    const bool read = readLevelCsv(
        log, csv,
        [&](const SecondRecord &s) {
            if (!withinRange(s.timeMs, fromMs, toMs)) return;
            if (each) each(s);
            if (!isAWeightedExposureTime(s)) {
                ++out.otherSeconds;
                return;
            }
            tally.add(s);
            if (!s.measured) return;
            if (!any) out.startMs = s.timeMs - kSecondMs;
            out.endMs = s.timeMs;
            any = true;
        },
        error);
    if (!read) return false;
    out.meta = csv.meta;
    const ExposureSummary summary = tally.summary();
    out.measuredSeconds = summary.measuredSeconds;
    out.missedSeconds = summary.missedSeconds;
    out.overloadSeconds = summary.overloadSeconds;
    out.levelDb = summary.leqDb[kWeightingA];
    if (!std::isnan(summary.peakCDb)) out.cPeakDb = summary.peakCDb;
    if (std::isnan(out.levelDb)) {
        error = fromMs || toMs ? "no A-weighted second with a level was measured within the sample's time range"
                               : "no A-weighted second with a level was measured in the log";
        return false;
    }
    return true;
}

}  // namespace vt::survey
