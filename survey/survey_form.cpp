// The survey form's rules.
#include "survey/survey_form.h"

#include <filesystem>

#include "exposure/level_csv.h"
#include "report/report_rules.h"
#include "survey/survey_file.h"
#include "text/durations.h"
#include "text/export_names.h"
#include "text/plurals.h"
#include "text/figures.h"

namespace vt::survey {

namespace {

constexpr PolishForms kSamples = {"próbka", "próbki", "próbek"};

// Strips only spaces and tabs at both ends, so "  2h\t" becomes "2h"; text of nothing but blanks
// gives an empty string, which the callers treat as a field left empty.
std::string trimmed(const std::string &text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// `out` is reset before anything else, so an empty or refused field never leaves an earlier value
// behind. The checks run in order: empty text (accepted only when `optional`), then parseDuration,
// then the upper bound of kSurveyDurationMaxS. Each refusal writes a Polish reason led by `what`.
bool durationFromField(const std::string &typed, const char *what, bool optional, std::optional<uint64_t> &out,
                       std::string &error) {
    const std::string text = trimmed(typed);
    out.reset();
    if (text.empty()) {
        if (optional) return true;
        error = std::string(what) + ": podaj czas, np. 2h, 1h30m, 15m.";
        return false;
    }
    const std::optional<uint64_t> seconds = parseDuration(text);
    if (!seconds) {
        error = std::string(what) + ": „" + text + "” nie jest czasem (np. 8h, 7h30m, 15m).";
        return false;
    }
    // The bound is checked after parsing, so the reason can show the parsed length through
    // figures::duration rather than the text as typed.
    if (*seconds > kSurveyDurationMaxS) {
        error = std::string(what) + ": " + figures::duration(*seconds) + " to więcej niż doba.";
        return false;
    }
    out = seconds;
    return true;
}

bool dateFromField(const std::string &typed, const char *what, std::string &error) {
    const std::string text = trimmed(typed);
    // An empty field is accepted, because the survey's dates are optional; only non-empty text
    // must pass isSurveyDate.
    if (text.empty() || isSurveyDate(text)) return true;
    error = std::string(what) + ": „" + text + "” nie jest datą RRRR-MM-DD.";
    return false;
}

bool taskFromFields(const std::string &name, const std::string &duration, const std::string &uncertainty, Task &task,
                    std::string &error) {
    // Works on a copy, so `task` keeps its name and durations when any field is refused; fields
    // not read from the form, such as its samples, carry over from the given task.
    Task t = task;
    t.name = trimmed(name);
    if (t.name.empty()) {
        error = "Podaj nazwę zadania.";
        return false;
    }
    std::optional<uint64_t> tm, u;
    if (!durationFromField(duration, "Czas trwania zadania Tm", false, tm, error) ||
        !durationFromField(uncertainty, "Niepewność czasu trwania u1b", true, u, error))
        return false;
    // `tm` always holds a value here because the Tm field is not optional and its read succeeded.
    // An empty u1b is stored as 0, which taskLine treats as no uncertainty.
    t.durationS = *tm;
    t.durationUncertaintyS = u.value_or(0);
    task = std::move(t);
    return true;
}

std::vector<std::string> workersFromField(const std::string &text) {
    std::vector<std::string> workers;
    std::size_t at = 0;
    // The loop runs while `at` equals the size too, so the piece after the last comma is read.
    // Blank pieces are dropped: "A, ,B," gives {"A", "B"}.
    while (at <= text.size()) {
        const std::size_t comma = text.find(',', at);
        const std::string name = trimmed(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (!name.empty()) workers.push_back(name);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return workers;
}

std::string workersField(const std::vector<std::string> &workers) {
    std::string text;
    for (const std::string &w : workers) text += (text.empty() ? "" : ", ") + w;
    return text;
}

std::string taskLine(const Task &task) {
    std::string line = task.name + ": Tm " + figures::duration(task.durationS);
    // A zero u1b is left out of the line rather than shown as 0:00:00.
    if (task.durationUncertaintyS) line += ", u1b " + figures::duration(task.durationUncertaintyS);
    return line + ", " + countPl(task.samples.size(), kSamples);
}

std::string sampleLine(const Sample &sample, const std::string &surveyPath) {
    std::string line = logAsWritten(sample.log, surveyPath);
    // The start keeps the first 19 characters of shownTime and the end only its time of day; a
    // side that is not set is shown as "…".
    if (sample.fromMs || sample.toMs)
        line += ", " + (sample.fromMs ? report::shownTime(*sample.fromMs).substr(0, 19) : std::string("…")) + " – " +
                (sample.toMs ? report::timeOfDay(*sample.toMs) : std::string("…"));
    return line;
}

std::string rangeLogPath(const std::string &surveyPath, const std::string &shownSerial, int64_t startMs, int attempt) {
    const std::string at = isoLocalTime(std::time_t(startMs / 1000));  // 2026-12-14T07:00:00+01:00
    // Cuts fixed positions out of the ISO time: "2026-12-14T07:00:00+01:00" gives
    // "2026-12-14_070000", dropping the separators and the UTC offset.
    const std::string when = at.substr(0, 10) + "_" + at.substr(11, 2) + at.substr(14, 2) + at.substr(17, 2);
    std::string name = exportFileName("probka", shownSerial, when, "csv");
    // Inserts before the last four characters, the ".csv" extension, so attempt 2 gives
    // "…_070000_2.csv".
    if (attempt > 1) name.insert(name.size() - 4, "_" + std::to_string(attempt));
    // The path goes through std::u8string so that UTF-8 bytes are read as UTF-8 by
    // std::filesystem; generic_u8string writes the joined path with forward slashes.
    const std::filesystem::path folder =
        std::filesystem::path(std::u8string(surveyPath.begin(), surveyPath.end())).parent_path();
    const std::u8string path = (folder / std::u8string(name.begin(), name.end())).generic_u8string();
    return std::string(path.begin(), path.end());
}

}  // namespace vt::survey
