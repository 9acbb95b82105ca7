// A survey's figures from its logs: every sample's seconds read and summed,
// the ISO 9612 computation, and its findings with the samples' notes. What a
// report of the survey renders. No Qt.
#pragma once

#include <functional>
#include <istream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "survey/iso9612.h"
#include "survey/sample_level.h"
#include "survey/survey.h"

namespace vt::survey {

struct SurveyResult {
    Figures figures;
    std::vector<std::vector<SampleLevel>> taskSamples;          // task-based: each task's samples, in order
    std::vector<SampleLevel> samples;                           // job-based and full-day
    double cPeakDb = std::numeric_limits<double>::quiet_NaN();  // the highest C-weighted peak of all samples
};

// Opens a log to read; nothing, with the reason in `error`, when it cannot be.
using LogOpener = std::function<std::unique_ptr<std::istream>(const std::string &path, std::string &error)>;
// The file of that name (UTF-8).
std::unique_ptr<std::istream> openLogFile(const std::string &path, std::string &error);

// Where each sample's seconds go as its log is read (a report's charts): the
// sample's task (-1: a job-based or full-day sample), its index, and every
// second within its range, exposure or not.
using SampleSeconds = std::function<void(int task, std::size_t sample, const SecondRecord &second)>;

// False, with the path of the field at fault and what is wrong in `error`
// ("tasks[0].samples[1].log: …/s2.csv: line 12: …", "te: required for
// strategy job"), when the survey cannot be computed: a log that cannot be
// read or is refused, a sample without a measured exposure second, no task
// or sample at all, no Te for a job-based or full-day survey. A log that
// several samples take is read once.
bool evaluateSurvey(const Survey &survey, SurveyResult &result, std::string &error, const LogOpener &open = openLogFile,
                    const SampleSeconds &each = {});

}  // namespace vt::survey
