// An ISO 9612 survey: who and what was measured, by which strategy, with
// which instrument and calibrator, and the level logs its samples come from.
// What the survey file holds, read and written by survey_file.h. No Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vt::survey {

// ISO 9612:2009 clause 8: task-based (clause 9), job-based (clause 10) and
// full-day measurement (clause 11).
enum class Strategy { Task, Job, FullDay };

// The instrument, as ISO 9612 Table C.5 tells its standard uncertainty u2.
enum class InstrumentClass {
    PersonalExposureMeter,  // IEC 61252 personal sound exposure meter (a dosimeter)
    SoundLevelMeterClass1,  // IEC 61672-1 class 1
    SoundLevelMeterClass2,  // IEC 61672-1 class 2
};

// One sample: a level log, or the part of it between two times. A second
// counts when it lies wholly within [from, to): its line's time is the end of
// the second it covers.
struct Sample {
    std::string log;                      // the file read: as the survey names it, resolved against the survey's folder
    std::optional<std::string> from, to;  // ISO 8601 times as written, e.g. 2026-12-13T07:00:00+01:00
    std::optional<int64_t> fromMs, toMs;  // the same, ms since the epoch
    bool operator==(const Sample &) const = default;
};

// A task of the nominal day (clause 9): its daily duration Tm with the
// standard uncertainty u1b of that duration, and its samples.
struct Task {
    std::string name;
    uint64_t durationS = 0;
    uint64_t durationUncertaintyS = 0;  // u1b; 0: not given
    std::vector<Sample> samples;
    bool operator==(const Task &) const = default;
};

struct Instrument {
    InstrumentClass instrumentClass = InstrumentClass::PersonalExposureMeter;
    std::string microphonePosition;
    std::string lastVerification;  // the dosimeter's last laboratory verification, YYYY-MM-DD
    bool operator==(const Instrument &) const = default;
};

struct Calibrator {
    std::string type, serial;
    std::string iec60942Class;     // "LS", "1" or "2"; empty: not given
    std::string lastVerification;  // YYYY-MM-DD
    bool operator==(const Calibrator &) const = default;
};

struct Survey {
    Strategy strategy = Strategy::Task;
    // The effective duration of the working day; for the task strategy, when
    // not given, the sum of the tasks' durations.
    std::optional<uint64_t> teS;
    std::string nominalDay;  // the work analysis: what a nominal day holds
    std::string company, workplace, job, measuredBy;
    std::vector<std::string> workers;  // the worker, or the members of the homogeneous group measured
    std::optional<int> groupSize;      // job-based: the group's size nG, if more than the workers named
    Instrument instrument;
    Calibrator calibrator;
    std::string conditions, noiseSources, events;  // free text: working conditions, sources, unusual events
    std::vector<Task> tasks;                       // task-based
    std::vector<Sample> samples;                   // job-based and full-day
    bool operator==(const Survey &) const = default;
};

// The version of the file this program reads and writes.
inline constexpr int kSurveyVersion = 1;

}  // namespace vt::survey
