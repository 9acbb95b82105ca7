// A survey's samples read from their logs and computed.
#include "survey/survey_result.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vt::survey {

namespace {

std::string member(const std::string &path, const char *key) { return path + "." + key; }
std::string element(const std::string &path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

// Reads one sample; its notes go to the figures' findings afterwards.
bool readSample(const Sample &sample, const std::string &path, const LogOpener &open, SampleLevel &level,
                std::string &error) {
    std::string why;
    const std::unique_ptr<std::istream> in = open(sample.log, why);
    if (!in) {
        error = member(path, "log") + ": cannot read " + sample.log + (why.empty() ? "" : " (" + why + ")");
        return false;
    }
    if (!sampleLevel(*in, sample.fromMs, sample.toMs, level, why)) {
        error = (level.meta.serial.empty() ? member(path, "log") + ": " + sample.log : path) + ": " + why;
        return false;
    }
    return true;
}

void noteSample(Figures &figures, const SampleLevel &level, int task, int sample) {
    Finding f;
    f.task = task;
    f.sample = sample;
    if (level.missedSeconds) {
        f.kind = FindingKind::SampleMissedSeconds;
        f.value = double(level.measuredSeconds);
        f.limit = double(level.missedSeconds);
        figures.findings.push_back(f);
    }
    if (level.otherSeconds) {
        f.kind = FindingKind::SampleOtherSeconds;
        f.value = double(level.otherSeconds);
        f.limit = std::numeric_limits<double>::quiet_NaN();
        figures.findings.push_back(f);
    }
}

void notePeak(SurveyResult &r, const SampleLevel &level) {
    if (!std::isnan(level.cPeakDb) && !(level.cPeakDb <= r.cPeakDb)) r.cPeakDb = level.cPeakDb;
}

}  // namespace

std::unique_ptr<std::istream> openLogFile(const std::string &path, std::string &error) {
    auto in = std::make_unique<std::ifstream>(std::filesystem::path(std::u8string(path.begin(), path.end())),
                                              std::ios::binary);
    if (*in) return in;
    error = std::strerror(errno);
    return nullptr;
}

bool evaluateSurvey(const Survey &s, SurveyResult &r, std::string &error, const LogOpener &open) {
    r = SurveyResult{};
    if (s.strategy == Strategy::Task) {
        if (s.tasks.empty()) {
            error = "tasks: no task to compute LEX,8h from";
            return false;
        }
        std::vector<TaskInput> inputs;
        for (std::size_t t = 0; t < s.tasks.size(); ++t) {
            const Task &task = s.tasks[t];
            const std::string path = element("tasks", t);
            if (task.samples.empty()) {
                error = member(path, "samples") + ": no sample of the task \"" + task.name + "\"";
                return false;
            }
            TaskInput input{{}, double(task.durationS), double(task.durationUncertaintyS)};
            r.taskSamples.emplace_back();
            for (std::size_t n = 0; n < task.samples.size(); ++n) {
                SampleLevel level;
                if (!readSample(task.samples[n], element(member(path, "samples"), n), open, level, error))
                    return false;
                input.levelsDb.push_back(level.levelDb);
                r.taskSamples.back().push_back(std::move(level));
            }
            inputs.push_back(std::move(input));
        }
        r.figures = taskBasedFigures(inputs, s.instrument.instrumentClass,
                                     s.teS ? std::optional<double>(double(*s.teS)) : std::nullopt);
        for (std::size_t t = 0; t < r.taskSamples.size(); ++t)
            for (std::size_t n = 0; n < r.taskSamples[t].size(); ++n) {
                noteSample(r.figures, r.taskSamples[t][n], int(t), int(n));
                notePeak(r, r.taskSamples[t][n]);
            }
        return true;
    }

    if (!s.teS) {
        error = std::string("te: required for strategy ") + (s.strategy == Strategy::Job ? "job" : "full-day") +
                " (the effective duration of the working day, e.g. 8h)";
        return false;
    }
    if (s.samples.empty()) {
        error = "samples: no sample to compute LEX,8h from";
        return false;
    }
    std::vector<double> levels, durations;
    for (std::size_t n = 0; n < s.samples.size(); ++n) {
        SampleLevel level;
        if (!readSample(s.samples[n], element("samples", n), open, level, error)) return false;
        levels.push_back(level.levelDb);
        durations.push_back(double(level.measuredSeconds));
        r.samples.push_back(std::move(level));
    }
    const double te = double(*s.teS);
    r.figures = s.strategy == Strategy::Job
                    ? jobBasedFigures(levels, durations, te, s.instrument.instrumentClass,
                                      s.groupSize.value_or(int(s.workers.size())))
                    : fullDayFigures(levels, te, s.instrument.instrumentClass);
    for (std::size_t n = 0; n < r.samples.size(); ++n) {
        noteSample(r.figures, r.samples[n], -1, int(n));
        notePeak(r, r.samples[n]);
    }
    return true;
}

}  // namespace vt::survey
