// A sample's seconds and their level.
#include "survey/sample_level.h"

#include <cmath>

#include "exposure/level_csv_reader.h"

namespace vt::survey {

namespace {
constexpr int64_t kSecondMs = 1000;
}  // namespace

bool withinRange(int64_t timeMs, std::optional<int64_t> fromMs, std::optional<int64_t> toMs) {
    return (!fromMs || timeMs - kSecondMs >= *fromMs) && (!toMs || timeMs <= *toMs);
}

bool SampleTally::add(const SecondRecord &s) {
    if (!withinRange(s.timeMs, fromMs_, toMs_)) return false;
    if (!isAWeightedExposureTime(s)) {
        ++other_;
        return true;
    }
    tally_.add(s);
    if (!s.measured) return true;
    if (!any_) startMs_ = s.timeMs - kSecondMs;
    endMs_ = s.timeMs;
    any_ = true;
    return true;
}

bool SampleTally::finish(const LevelCsvLog &log, SampleLevel &out, std::string &error) const {
    out = SampleLevel{};
    out.meta = log.meta;
    out.startOffsetSeconds = log.startOffsetSeconds;
    out.otherSeconds = other_;
    out.startMs = startMs_;
    out.endMs = endMs_;
    const ExposureSummary summary = tally_.summary();
    out.measuredSeconds = summary.measuredSeconds;
    out.missedSeconds = summary.missedSeconds;
    out.overloadSeconds = summary.overloadSeconds;
    out.levelDb = summary.leqDb[kWeightingA];
    if (!std::isnan(summary.peakCDb)) out.cPeakDb = summary.peakCDb;
    if (std::isnan(out.levelDb)) {
        error = fromMs_ || toMs_ ? "no A-weighted second with a level was measured within the sample's time range"
                                 : "no A-weighted second with a level was measured in the log";
        return false;
    }
    return true;
}

bool sampleLevel(std::istream &log, std::optional<int64_t> fromMs, std::optional<int64_t> toMs, SampleLevel &out,
                 std::string &error, const std::function<void(const SecondRecord &)> &each) {
    out = SampleLevel{};
    SampleTally tally(fromMs, toMs);
    LevelCsvLog csv;
    const bool read = readLevelCsv(
        log, csv,
        [&](const SecondRecord &s) {
            if (tally.add(s) && each) each(s);
        },
        error);
    return read && tally.finish(csv, out, error);
}

}  // namespace vt::survey
