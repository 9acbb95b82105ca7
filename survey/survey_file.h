// The survey file: JSON, read and written by both programs (nlohmann-json).
//
//   {"vtconf_survey": 1, "strategy": "task", "te": "8h",
//    "company": "…", "workplace": "…", "workers": ["…"], "job": "…", "measured_by": "…",
//    "tasks": [{"name": "Cięcie", "duration": "2h", "duration_u": "15m",
//               "samples": [{"log": "s1.csv"},
//                           {"log": "day.csv", "from": "2026-12-13T07:00:00+01:00", "to": "…"}]}]}
//
// Every key is in kSurveyKeys below and in docs/survey.md. A key the
// program does not know is refused, not carried: a misspelt "duration_u"
// would otherwise drop an uncertainty without a word, and a key kept only to
// be lost on the next save is no better. The logs' paths are kept relative
// to the survey's folder, so that a folder of a survey and its logs can be
// moved or handed over. No Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "exposure/exposure.h"
#include "survey/survey.h"

namespace vt::survey {

// Every key of the file, by the object it belongs to, in the order written.
struct SurveyKey {
    const char *object, *key, *meaning;
};
inline constexpr SurveyKey kSurveyKeys[] = {
    {"survey", "vtconf_survey", "the file's version: 1"},
    {"survey", "strategy", "task, job or full-day (ISO 9612 clauses 9, 10, 11)"},
    {"survey", "te",
     "effective duration Te of the working day, as --te takes it (8h, 7h30m); task: the tasks' sum when left out"},
    {"survey", "nominal_day", "the work analysis: what a nominal day holds"},
    {"survey", "company", "the company"},
    {"survey", "workplace", "the workplace"},
    {"survey", "workers", "the worker, or the members of the homogeneous exposure group measured (a list of names)"},
    {"survey", "group_size", "job: the size of the homogeneous exposure group, when more than the workers named"},
    {"survey", "job", "the job"},
    {"survey", "measured_by", "who measured"},
    {"survey", "instrument", "the dosimeter (an object)"},
    {"survey", "calibrator", "the acoustic calibrator (an object)"},
    {"survey", "conditions", "the working conditions (free text)"},
    {"survey", "noise_sources", "the noise sources (free text)"},
    {"survey", "events", "unusual events and false contributions (free text)"},
    {"survey", "tasks", "task: the tasks of the nominal day (a list)"},
    {"survey", "samples", "job, full-day: the samples (a list), each a full day for full-day"},
    {"instrument", "class",
     "iec61252 (personal sound exposure meter, the default), iec61672-class1 or iec61672-class2"},
    {"instrument", "microphone_position", "where the microphone was worn"},
    {"instrument", "last_verification", "the dosimeter's last laboratory verification, YYYY-MM-DD"},
    {"calibrator", "type", "the calibrator's type"},
    {"calibrator", "serial", "its serial number"},
    {"calibrator", "class", "its IEC 60942 class: LS, 1 or 2"},
    {"calibrator", "last_verification", "its last laboratory verification, YYYY-MM-DD"},
    {"task", "name", "the task's name (required)"},
    {"task", "duration", "its daily duration Tm (required), e.g. 2h"},
    {"task", "duration_u", "the standard uncertainty u1b of Tm, e.g. 15m; none when left out"},
    {"task", "samples", "its samples (a list)"},
    {"sample", "log",
     "the level log (CSV) of vtconf-cli log or the level history window, relative to the survey's folder (required)"},
    {"sample", "from", "the range's start within the log, ISO 8601 with the UTC offset; the log's start when left out"},
    {"sample", "to", "the range's end; the log's end when left out"},
};

// The longest duration a survey gives (Te, Tm, u1b): a day, as the tools take Te.
inline constexpr uint64_t kSurveyDurationMaxS = uint64_t(kLongestShiftSeconds);
// The calibrator classes of IEC 60942 a survey names, as it writes them.
inline constexpr const char *kCalibratorClasses[] = {"LS", "1", "2"};
// A date as the survey keeps it: YYYY-MM-DD.
bool isSurveyDate(const std::string &text);

// A survey is a few kilobytes; anything far larger is not one.
inline constexpr std::size_t kSurveyFileMaxBytes = 4u << 20;

// Names in the file: "task", "job", "full-day"; "iec61252", "iec61672-class1", "iec61672-class2".
const char *strategyName(Strategy strategy);
const char *instrumentClassName(InstrumentClass instrument);

// Whether a file's first bytes are a survey's: JSON, whose first character
// (after a UTF-8 byte order mark and white space) opens an object. A level
// log begins with its '#' metadata block, so the two never meet.
bool looksLikeSurvey(std::string_view head);

// Reads a survey file's text; `surveyPath` is the file it came from, whose
// folder the samples' logs are resolved against. False, with the field's
// path and what is wrong in `error` ("tasks[1].samples[0].from: not an ISO
// 8601 time"), when the file is refused.
bool readSurvey(std::string_view text, const std::string &surveyPath, Survey &survey, std::string &error);
// The same from the file (its name UTF-8).
bool loadSurvey(const std::string &surveyPath, Survey &survey, std::string &error);

// The file's text for `survey` saved as `surveyPath`: the logs' paths relative
// to its folder (absolute only where no relative path leads there, as to
// another drive). Only the strategy's own list is written: tasks, or samples.
std::string surveyFileText(const Survey &survey, const std::string &surveyPath);

// A log's path as a survey saved as `surveyPath` writes it: relative to its
// folder where a relative path leads there; as it is without a survey path.
std::string logAsWritten(const std::string &log, const std::string &surveyPath);

// Which of a survey's own files `output` is (the survey, or a log of one of
// its samples, by what the file system says, through links), so that
// nothing made from a survey is written over it; nothing when none.
std::optional<std::string> surveyFileAt(const Survey &survey, const std::string &surveyPath, const std::string &output);

// A sample of `log` between two times (ms since the epoch), its times written
// as local ISO 8601 times.
Sample sampleBetween(const std::string &log, std::optional<int64_t> fromMs, std::optional<int64_t> toMs);

}  // namespace vt::survey
