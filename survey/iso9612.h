// The daily noise exposure level LEX,8h of an ISO 9612:2009 survey from its
// samples' levels, with its expanded uncertainty (Annex C) and the findings
// where the survey does not meet the standard. Plain numbers in, numbers
// out: no files, no Qt.
//
// Task-based (clause 9), per task m with N samples L(m,n):
//   L(m) = 10 lg((1/N) Σn 10^(0.1·L(m,n))), LEX,8h,m = L(m) + 10 lg(Tm/T0),
//   LEX,8h = 10 lg Σm 10^(0.1·LEX,8h,m), T0 = 8 h;
//   u1a,m = sqrt(Σn (L(m,n) − mean)² / (N(N−1))), mean the arithmetic one;
//   c1a,m = (Tm/T0)·10^(0.1·(L(m) − LEX,8h)); c1b,m = 4.34·c1a,m/Tm (per hour);
//   u² = Σm c1a,m²·(u1a,m² + u2² + u3²) + Σm (c1b,m·u1b,m)².
// Job-based (clause 10) and full-day (clause 11), N samples L(n) over Te:
//   Lp,A,eqTe = 10 lg((1/N) Σn 10^(0.1·L(n))), LEX,8h = Lp,A,eqTe + 10 lg(Te/T0);
//   u1 = sqrt(Σn (L(n) − mean)² / (N−1)); c1·u1 from Table C.4;
//   u² = (c1·u1)² + u2² + u3².
// Both: U = 1.65·u (one-sided 95 %).
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "survey/survey.h"

namespace vt::survey {

inline constexpr double kCoverageFactor = 1.65;                  // U = k·u, one-sided 95 %
inline constexpr double kMicrophonePositionUncertaintyDb = 1.0;  // u3, Annex C
inline constexpr double kDurationSensitivityFactor = 4.34;       // c1b = 4.34·c1a/Tm, Annex C
inline constexpr double kSpreadLimitDb = 3.0;                    // samples of a task differing by this or more
inline constexpr std::size_t kTaskSamplesMin = 3, kFullDaysMin = 3, kJobSamplesMin = 5;
inline constexpr double kSamplingContributionMaxDb = 3.5;  // Table C.4's bold values: revise the plan

// u2 by instrument (Table C.5): class 1 sound level meter 0.7 dB, class 2
// and personal sound exposure meters 1.5 dB.
double instrumentUncertaintyDb(InstrumentClass instrument);

// Table C.4: the sampling contribution c1·u1 (dB) of N job-based or
// full-day samples whose levels have the standard deviation u1. Between the
// table's u1 columns the value is interpolated linearly, as the standard's
// full-day example (Annex F) reads it; between its rows of N the row of fewer
// samples (the larger value) is taken, beyond N = 30 the row of 30, below
// u1 = 0.5 dB the first column. Nothing where the table gives no value: N
// under 3 (full day) or 5 (job), or u1 above 6 dB.
std::optional<double> samplingContributionDb(Strategy strategy, std::size_t n, double u1Db);

// Table 1 (clause 10): the minimum cumulative measurement duration of a
// homogeneous exposure group of `groupSize` members, in seconds.
double minimumCumulativeDurationS(int groupSize);

// Where a survey does not meet the standard, or a figure needs a word.
enum class FindingKind {
    TaskFewSamples,            // fewer than 3 samples of a task (9.3)
    TaskOneSample,             // one sample: u1a cannot be estimated, taken as 0
    TaskSpread,                // a task's samples differ by 3 dB or more (9.3)
    TaskDurationsNotTe,        // the tasks' durations do not add up to the Te given
    FullDaysFew,               // fewer than 3 full days (11)
    JobFewSamples,             // fewer than 5 job samples (10)
    JobDurationShort,          // cumulative duration under Table 1's minimum (10)
    JobGroupSizeUnknown,       // no group size: Table 1 cannot be applied (10)
    SamplingContributionHigh,  // c1·u1 above 3.5 dB: revise the plan (Table C.4)
    UncertaintyNotComputed,    // Table C.4 has no value for N and u1
    SampleMissedSeconds,       // a sample's level is of its measured seconds only
    SampleOtherSeconds,        // seconds in a sample's range that are no exposure seconds
    Count
};

struct Finding {
    FindingKind kind = FindingKind::Count;
    int task = -1, sample = -1;  // which (indexes from 0); -1: the survey as a whole
    // The figures the finding names (see survey_texts.cpp for each kind).
    double value = std::numeric_limits<double>::quiet_NaN();
    double limit = std::numeric_limits<double>::quiet_NaN();
    double other = std::numeric_limits<double>::quiet_NaN();
    bool operator==(const Finding &) const = default;
};

// Whether a finding means the survey does not meet ISO 9612 (otherwise it is
// a note on a figure).
bool breaksStandard(FindingKind kind);

// One task's input: its samples' levels (dB), Tm and u1b in seconds.
struct TaskInput {
    std::vector<double> levelsDb;
    double durationS = 0, durationUncertaintyS = 0;
};

struct TaskFigures {
    std::size_t samples = 0;
    double levelDb = 0;      // L(m)
    double lex8hDb = 0;      // LEX,8h,m
    double spreadDb = 0;     // highest − lowest sample
    double u1aDb = 0;        // sampling standard uncertainty
    double c1a = 0;          // its sensitivity coefficient
    double c1bPerHour = 0;   // the duration's, dB per hour
    double u1bHours = 0;     // the duration's standard uncertainty
    double varianceDb2 = 0;  // this task's terms of u²
};

struct Figures {
    Strategy strategy = Strategy::Task;
    double lex8hDb = std::numeric_limits<double>::quiet_NaN();
    double teS = 0;  // the Te the figures use
    double u2Db = 0, u3Db = kMicrophonePositionUncertaintyDb;
    std::optional<double> uDb;         // combined standard uncertainty; nothing: not computed
    std::optional<double> expandedDb;  // U = 1.65·u
    std::vector<TaskFigures> tasks;    // task-based, in the survey's order
    // Job-based and full-day.
    std::size_t samples = 0;
    double levelTeDb = std::numeric_limits<double>::quiet_NaN();  // Lp,A,eqTe
    double u1Db = std::numeric_limits<double>::quiet_NaN();       // the samples' standard deviation
    std::optional<double> c1u1Db;                                 // Table C.4
    std::vector<Finding> findings;
    // Whether the survey meets the standard: no finding that breaks it.
    bool meetsStandard() const;
};

// LEX,8h + U as a report states it: the sum of LEX,8h and U each as stated
// to 0.1 dB (ISO 9612:2009, clause 15), so that the page adds up and the
// directive's values judge the figure shown; nothing without U.
std::optional<double> statedUpperDb(const Figures &figures);

// Task-based: every task needs at least one level and a duration. Without
// Te, Te is the sum of the tasks' durations.
Figures taskBasedFigures(const std::vector<TaskInput> &tasks, InstrumentClass instrument,
                         std::optional<double> teS = std::nullopt);
// Job-based: the samples' levels and measured durations; groupSize nG
// (0: not known).
Figures jobBasedFigures(const std::vector<double> &levelsDb, const std::vector<double> &durationsS, double teS,
                        InstrumentClass instrument, int groupSize);
// Full-day: one level per measured day.
Figures fullDayFigures(const std::vector<double> &levelsDb, double teS, InstrumentClass instrument);

}  // namespace vt::survey
