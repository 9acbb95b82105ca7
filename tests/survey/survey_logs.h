// Level logs for the survey tests, made in memory: runs of seconds at given
// levels from 07:00 (Warsaw) on 2026-12-13, and an opener that serves them
// by path.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "exposure/level_record.h"
#include "survey/survey_result.h"

namespace vt::survey::test {

inline constexpr int64_t kStartMs = 1'797'141'600'000;  // 2026-12-13T06:00:00Z, 07:00 in Warsaw

// The (i+1)-th second of a log that starts at `startMs`: its line's time is
// the end of the second.
SecondRecord second(int i, float leq, uint8_t weighting = kWeightingA, bool measured = true,
                    int64_t startMs = kStartMs);

// A log whose seconds are runs of {count, level, weighting, measured}.
struct Run {
    int seconds;
    float leq;
    uint8_t weighting = kWeightingA;
    bool measured = true;
};
std::string logOf(const std::vector<Run> &runs, int64_t startMs = kStartMs);

// Minutes after the logs' start.
int64_t minute(int m);

// Logs held in memory, by path.
struct Logs {
    std::map<std::string, std::string> files;
    LogOpener opener() const;
};

}  // namespace vt::survey::test
