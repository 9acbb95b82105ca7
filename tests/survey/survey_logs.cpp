// In-memory level logs for the survey tests.
#include "tests/survey/survey_logs.h"

#include <memory>
#include <sstream>

#include "exposure/level_csv.h"
#include "tests/support/report_fixture.h"

namespace vt::survey::test {

// The line's time is the end of the second, startMs + (i+1)·1000, so second 0 of a run from 07:00
// is stamped 07:00:01; an unmeasured second keeps a zero device counter and no levels.
SecondRecord second(int i, float leq, uint8_t weighting, bool measured, int64_t startMs) {
    SecondRecord s;
    s.timeMs = startMs + int64_t(i + 1) * 1000;
    s.measured = measured;
    s.deviceSeconds = measured ? uint32_t(i + 1) : 0;
    s.weighting = weighting;
    s.segment = 1;
    s.serial = serialTextOf("S012345");
    if (measured) {
        s.leq = s.min = s.max = leq;
        // The peak is 20 dB above the level, so an 85 dB run peaks at 105 dB.
        s.peak = leq + 20;
    }
    return s;
}

// Seconds are numbered across all runs, so each run follows the last without a gap.
std::string logOf(const std::vector<Run> &runs, int64_t startMs) {
    LevelCsvWriter w;
    std::string out = w.begin(vt::test::fixtureMetadata("S012345", startMs));
    int i = 0;
    for (const Run &r : runs)
        for (int k = 0; k < r.seconds; ++k) out += w.line(second(i++, r.leq, r.weighting, r.measured, startMs));
    return out;
}

int64_t minute(int m) { return kStartMs + int64_t(m) * 60'000; }

LogOpener Logs::opener() const {
    // The opener captures this, so the Logs must outlive it; each call gives a new stream over a
    // copy of the held text, and an unknown path gives no stream and an OS-style reason.
    return [this](const std::string &path, std::string &error) -> std::unique_ptr<std::istream> {
        const auto it = files.find(path);
        if (it == files.end()) {
            error = "No such file or directory";
            return nullptr;
        }
        return std::make_unique<std::istringstream>(it->second);
    };
}

}  // namespace vt::survey::test
