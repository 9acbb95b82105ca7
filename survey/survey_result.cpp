// A survey's samples read from their logs and computed.
#include "survey/survey_result.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "exposure/level_csv_reader.h"

namespace vt::survey {

namespace {

// Builds field paths for error messages: member("tasks[0]", "samples") gives "tasks[0].samples",
// and element of that with 1 gives "tasks[0].samples[1]".
std::string member(const std::string &path, const char *key) { return path + "." + key; }
std::string element(const std::string &path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

// The samples of a survey, each with its field's path, read log by log: a
// log that several samples take (ranges of one day's log) is read once, its
// seconds handed to every sample's tally.
class SampleReader {
public:
    // One sample being read: where it sits in the survey (task -1 for job-based and full-day), the
    // tally over its range, and whether its log has been read yet.
    struct Entry {
        const Sample *sample;
        std::string path;  // "tasks[0].samples[1]"
        int task;
        std::size_t index;
        SampleTally tally;
        // Set for every sample of a log once that log is read, so levels() does not read the log a
        // second time.
        bool read = false;
    };

    // Both callables are held by reference, so they must outlive the reader; evaluateSurvey passes
    // its own parameters.
    SampleReader(const LogOpener &open, const SampleSeconds &each) : open_(open), each_(each) {}

    // Every sample must be added before levels(), because readLog keeps pointers into entries_
    // that a later push_back could move. The sample is held by pointer, so the survey must outlive
    // the reader.
    void add(const Sample &sample, std::string path, int task, std::size_t index) {
        entries_.push_back({&sample, std::move(path), task, index, SampleTally(sample.fromMs, sample.toMs)});
    }

    // The samples' levels in the order they were added; false at the first
    // that cannot be had, its path in `error`.
    bool levels(std::vector<SampleLevel> &out, std::string &error) {
        out.assign(entries_.size(), SampleLevel{});
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            Entry &e = entries_[i];
            // An entry whose log is already read goes straight to finishing its tally; finish gets
            // the parsed log that logs_ keeps under the sample's log name.
            if (!e.read && !readLog(i, error)) return false;
            std::string why;
            if (!e.tally.finish(logs_[e.sample->log], out[i], why)) {
                error = e.path + ": " + why;
                return false;
            }
        }
        return true;
    }

private:
    // Reads the log of entry `first` for it and every later sample of that log.
    bool readLog(std::size_t first, std::string &error) {
        // Only entries from `first` on are gathered, because an earlier entry of the same log
        // would already have read it and marked this one read.
        const std::string &log = entries_[first].sample->log;
        std::vector<Entry *> takers;
        for (std::size_t i = first; i < entries_.size(); ++i)
            if (entries_[i].sample->log == log) takers.push_back(&entries_[i]);
        std::string why;
        const std::unique_ptr<std::istream> in = open_(log, why);
        if (!in) {
            error = member(entries_[first].path, "log") + ": cannot read " + log +
                    (why.empty() ? "" : " (" + why + ")");
            return false;
        }
        // The parsed log is kept by name so that each taker's finish() in levels() can consult it
        // after the reading is done.
        LevelCsvLog &csv = logs_[log];
        const bool read = readLevelCsv(
            *in, csv,
            [&](const SecondRecord &s) {
                // Each second is offered to every taker; the callback, when one is set, hears of
                // it only for a taker whose tally took it.
                for (Entry *e : takers)
                    if (e->tally.add(s) && each_) each_(e->task, e->index, s);
            },
            why);
        if (!read) {
            error = member(entries_[first].path, "log") + ": " + log + ": " + why;
            return false;
        }
        for (Entry *e : takers) e->read = true;
        return true;
    }

    const LogOpener &open_;
    const SampleSeconds &each_;
    std::vector<Entry> entries_;
    std::map<std::string, LevelCsvLog> logs_;
};

// Adds a sample's notes to the findings. Missed seconds get value = measured and limit = missed
// seconds, to match "%2 s measured, %3 s without data"; seconds that are not A-weighted get a NaN
// limit, which the texts show as a dash. One sample can get both, because f is reused and only
// kind, value and limit change.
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
    // The negated comparison also takes the first peak while r.cPeakDb is still NaN, because any
    // comparison with NaN is false; e.g. NaN, then 130.2, then 128 leaves 130.2.
    if (!std::isnan(level.cPeakDb) && !(level.cPeakDb <= r.cPeakDb)) r.cPeakDb = level.cPeakDb;
}

}  // namespace

std::unique_ptr<std::istream> openLogFile(const std::string &path, std::string &error) {
    // Building the path from a u8string makes the bytes be read as UTF-8 on every platform, not in
    // the system's narrow encoding.
    auto in = std::make_unique<std::ifstream>(std::filesystem::path(std::u8string(path.begin(), path.end())),
                                              std::ios::binary);
    if (*in) return in;
    error = std::strerror(errno);
    return nullptr;
}

bool evaluateSurvey(const Survey &s, SurveyResult &r, std::string &error, const LogOpener &open,
                    const SampleSeconds &each) {
    // Cleared first, so nothing from an earlier survey remains in the result.
    r = SurveyResult{};
    SampleReader reader(open, each);
    std::vector<SampleLevel> levels;
    if (s.strategy == Strategy::Task) {
        if (s.tasks.empty()) {
            error = "tasks: no task to compute LEX,8h from";
            return false;
        }
        for (std::size_t t = 0; t < s.tasks.size(); ++t) {
            const Task &task = s.tasks[t];
            const std::string path = element("tasks", t);
            if (task.samples.empty()) {
                error = member(path, "samples") + ": no sample of the task \"" + task.name + "\"";
                return false;
            }
            for (std::size_t n = 0; n < task.samples.size(); ++n)
                reader.add(task.samples[n], element(member(path, "samples"), n), int(t), n);
        }
        // The levels come back in the order added, task by task, and the iterator below walks them
        // in step with the tasks' samples: for tasks of 2 and 3 samples, levels 0–1 belong to the
        // first task and 2–4 to the second.
        if (!reader.levels(levels, error)) return false;
        std::vector<TaskInput> inputs;
        auto level = levels.begin();
        for (const Task &task : s.tasks) {
            TaskInput input{{}, double(task.durationS), double(task.durationUncertaintyS)};
            r.taskSamples.emplace_back();
            for (std::size_t n = 0; n < task.samples.size(); ++n, ++level) {
                input.levelsDb.push_back(level->levelDb);
                r.taskSamples.back().push_back(std::move(*level));
            }
            inputs.push_back(std::move(input));
        }
        // The computation's findings come first; each sample's notes and the peak are added after
        // them.
        r.figures = taskBasedFigures(inputs, s.instrument.instrumentClass,
                                     s.teS ? std::optional<double>(double(*s.teS)) : std::nullopt);
        for (std::size_t t = 0; t < r.taskSamples.size(); ++t)
            for (std::size_t n = 0; n < r.taskSamples[t].size(); ++n) {
                noteSample(r.figures, r.taskSamples[t][n], int(t), int(n));
                notePeak(r, r.taskSamples[t][n]);
            }
        return true;
    }

    // Job-based and full-day need Te, whereas the task-based path above works with or without it.
    if (!s.teS) {
        error = std::string("te: required for strategy ") + (s.strategy == Strategy::Job ? "job" : "full-day") +
                " (the effective duration of the working day, e.g. 8h)";
        return false;
    }
    if (s.samples.empty()) {
        error = "samples: no sample to compute LEX,8h from";
        return false;
    }
    for (std::size_t n = 0; n < s.samples.size(); ++n) reader.add(s.samples[n], element("samples", n), -1, n);
    if (!reader.levels(r.samples, error)) return false;
    std::vector<double> levelsDb, durations;
    for (const SampleLevel &level : r.samples) {
        levelsDb.push_back(level.levelDb);
        // The duration a job-based sample counts for is its measured seconds, not the length of
        // its range.
        durations.push_back(double(level.measuredSeconds));
    }
    const double te = double(*s.teS);
    // When no group size is given, the number of workers listed is used in its place.
    r.figures = s.strategy == Strategy::Job ? jobBasedFigures(levelsDb, durations, te, s.instrument.instrumentClass,
                                                              s.groupSize.value_or(int(s.workers.size())))
                                            : fullDayFigures(levelsDb, te, s.instrument.instrumentClass);
    for (std::size_t n = 0; n < r.samples.size(); ++n) {
        noteSample(r.figures, r.samples[n], -1, int(n));
        notePeak(r, r.samples[n]);
    }
    return true;
}

}  // namespace vt::survey
