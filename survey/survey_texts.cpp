// The findings' one table of texts, and the survey check's output.
#include "survey/survey_texts.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "exposure/level_csv.h"
#include "report/report_rules.h"
#include "text/figures.h"
#include "survey/survey_file.h"

namespace vt::survey {

namespace {

using report::Language;

// %1 the task or sample, %2 the finding's value, %3 its limit, %4 the other figure.
struct FindingEntry {
    // The finding's kind, its name in the JSON output, the standard's clause in Polish and in
    // English (empty when none is cited), and the text pattern in each language.
    FindingKind kind;
    const char *name;
    const char *clausePl, *clauseEn;
    const char *pl, *en;
};

// In the order of FindingKind, checked at compile time below.
constexpr FindingEntry kFindings[] = {
    {FindingKind::TaskFewSamples, "task_few_samples", "pkt 9.3", "9.3",
     "zadanie „%1”: liczba próbek %2, wymagane co najmniej %3", "task \"%1\": %2 sample(s), at least %3 required"},
    {FindingKind::TaskOneSample, "task_one_sample", "zał. C", "Annex C",
     "zadanie „%1”: jedna próbka; jej niepewności u1a nie da się oszacować, przyjęto 0",
     "task \"%1\": one sample; its sampling uncertainty u1a cannot be estimated and is taken as 0"},
    {FindingKind::TaskSpread, "task_spread", "pkt 9.3", "9.3",
     "zadanie „%1”: próbki różnią się o %2 dB (%3 dB lub więcej): wymagane co najmniej trzy dalsze próbki albo "
     "podział zadania",
     "task \"%1\": the samples differ by %2 dB (%3 dB or more): at least three more samples are required, or the "
     "task split"},
    {FindingKind::TaskDurationsNotTe, "task_durations_not_te", "", "",
     "czasy zadań sumują się do %2, podane Te wynosi %3: LEX,8h obliczono z czasów zadań",
     "the tasks' durations add up to %2, the Te given is %3: LEX,8h is computed from the tasks' durations"},
    {FindingKind::FullDaysFew, "full_days_few", "pkt 11", "11",
     "liczba pomiarów całodziennych %2, wymagane co najmniej %3", "%2 full-day measurement(s), at least %3 required"},
    {FindingKind::JobFewSamples, "job_few_samples", "pkt 10", "10", "liczba próbek %2, wymagane co najmniej %3",
     "%2 sample(s), at least %3 required"},
    {FindingKind::JobDurationShort, "job_duration_short", "pkt 10, tabl. 1", "10, Table 1",
     "łączny czas pomiarów %2, dla grupy o liczebności %4 wymagane co najmniej %3",
     "cumulative measurement duration %2, at least %3 required for a group of %4"},
    {FindingKind::JobGroupSizeUnknown, "job_group_size_unknown", "pkt 10, tabl. 1", "10, Table 1",
     "nie podano liczebności grupy o jednorodnym narażeniu: minimalnego łącznego czasu pomiarów nie sprawdzono",
     "the size of the homogeneous exposure group is not given: the minimum cumulative measurement duration is not "
     "checked"},
    {FindingKind::SamplingContributionHigh, "sampling_contribution_high", "tabl. C.4", "Table C.4",
     "c1·u1 = %2 dB przekracza %3 dB: należy zmienić plan pomiarów",
     "c1·u1 = %2 dB is above %3 dB: the measurement plan should be revised"},
    {FindingKind::UncertaintyNotComputed, "uncertainty_not_computed", "tabl. C.4", "Table C.4",
     "niepewności nie obliczono: tablica C.4 nie podaje wartości dla N = %2, u1 = %3 dB",
     "uncertainty not computed: Table C.4 gives no value for N = %2, u1 = %3 dB"},
    {FindingKind::SampleMissedSeconds, "sample_missed_seconds", "", "",
     "%1: zmierzono %2 s, %3 s bez danych; poziom próbki obliczono ze zmierzonych sekund",
     "%1: %2 s measured, %3 s without data; the sample's level is that of the measured seconds"},
    {FindingKind::SampleOtherSeconds, "sample_other_seconds", "", "", "%1: pominięto %2 s bez charakterystyki A",
     "%1: %2 s not A-weighted left out"},
};
// Checked at compile time because entry() indexes kFindings by the kind's number: every kind must
// sit at its own position, and the table must hold exactly FindingKind::Count entries.
constexpr bool inKindOrder() {
    for (std::size_t i = 0; i < std::size(kFindings); ++i)
        if (kFindings[i].kind != FindingKind(i)) return false;
    return std::size(kFindings) == std::size_t(FindingKind::Count);
}
static_assert(inKindOrder(), "kFindings lists every finding, in the order of FindingKind");

// Indexing is valid only for kinds below FindingKind::Count, as the static_assert above guarantees
// for every listed kind.
const FindingEntry &entry(FindingKind kind) { return kFindings[std::size_t(kind)]; }

// Rounds to the nearest whole number, so 2.6 gives "3"; a NaN or infinite value, such as the NaN
// limit of a sample's other seconds, gives a dash.
std::string count(double v) { return std::isfinite(v) ? std::to_string((long long)std::llround(v)) : "—"; }
std::string db(double v, Language l) { return report::figureText(figures::Figure::ExposureLevel, v, l); }
// Rounds seconds to whole ones before formatting, e.g. 5399.6 s is formatted as 5400 s.
std::string span(double seconds) { return figures::duration(uint64_t(std::llround(seconds))); }

// Who a finding is about: a task, a task's sample, a sample.
std::string subject(const Survey &s, const Finding &f, Language l) {
    const bool pl = l == Language::Polish;
    // Samples are counted from 1 in the text, so f.sample 0 reads "sample 1".
    const std::string sample = std::string(pl ? "próbka " : "sample ") + std::to_string(f.sample + 1);
    // A negative task index, or one beyond the survey's tasks, names the sample alone, or nothing
    // when there is no sample either; a task without a sample names the task alone.
    if (f.task < 0 || std::size_t(f.task) >= s.tasks.size()) return f.sample < 0 ? "" : sample;
    const std::string &name = s.tasks[std::size_t(f.task)].name;
    if (f.sample < 0) return name;
    return pl ? "zadanie „" + name + "”, " + sample : "task \"" + name + "\", " + sample;
}

// The value, limit and other figure of a finding, as its text shows them.
void figuresOf(const Finding &f, Language l, std::string &value, std::string &limit, std::string &other) {
    // Chooses each figure's format by kind: levels in dB, durations as spans, counts for the rest.
    // A figure that a kind does not set stays empty, and that kind's pattern does not use it.
    switch (f.kind) {
    case FindingKind::TaskSpread:
    case FindingKind::SamplingContributionHigh:
        value = db(f.value, l);
        limit = db(f.limit, l);
        break;
    case FindingKind::TaskDurationsNotTe:
    case FindingKind::JobDurationShort:
        value = span(f.value);
        limit = span(f.limit);
        other = count(f.other);
        break;
    case FindingKind::UncertaintyNotComputed:
        // N, the number of samples behind the table lookup, is shown as a whole number.
        value = count(f.value);
        // u1, a part of the uncertainty: at its workings' precision.
        limit =
            figures::text(figures::Figure::Uncertainty, f.limit,
                          {.medium = figures::Medium::Data, .point = l == Language::Polish ? ',' : '.', .none = "—"});
        break;
    default:
        value = count(f.value);
        limit = count(f.limit);
        other = count(f.other);
    }
}

// The check's workings: levels and U as the report states them, the parts
// of the uncertainty and the coefficients at the precision files keep.
std::string exposureDb(double v) { return figures::text(figures::Figure::ExposureLevel, v, {.none = "—"}); }
std::string expanded(double v) { return figures::text(figures::Figure::Uncertainty, v, {.none = "—"}); }
std::string part(double v) {
    return figures::text(figures::Figure::Uncertainty, v, {.medium = figures::Medium::Data, .none = "—"});
}
std::string coefficient(double v) { return figures::text(figures::Figure::Coefficient, v, {.none = "—"}); }
// Milliseconds are truncated to whole seconds for the local time, so 1500 ms reads as second 1.
std::string timeText(int64_t ms) { return isoLocalTime(std::time_t(ms / 1000)); }

// Pads the label to 13 columns so that the values line up, e.g. "Te" followed by 11 spaces; a
// longer label is kept whole, up to the 31 characters the buffer holds.
std::string line(const char *label, const std::string &text) {
    char head[32];
    std::snprintf(head, sizeof head, "%-13s", label);
    return head + text + "\n";
}

// One line for a sample: its log, the start and end of its level, the measured seconds and its
// LAeq, with n shown counting from 1.
std::string sampleLine(std::size_t n, const Sample &sample, const SampleLevel &level) {
    return line(("  sample " + std::to_string(n + 1)).c_str(),
                sample.log + ", " + timeText(level.startMs) + " to " + timeText(level.endMs) + ": " +
                    std::to_string(level.measuredSeconds) + " s, LAeq " + exposureDb(level.levelDb) + " dB");
}

nlohmann::ordered_json sampleJson(const Sample &sample, const SampleLevel &level) {
    nlohmann::ordered_json j;
    j["log"] = sample.log;
    // from and to are written as null when the sample sets no bound.
    j["from"] = sample.from ? nlohmann::ordered_json(*sample.from) : nullptr;
    j["to"] = sample.to ? nlohmann::ordered_json(*sample.to) : nullptr;
    j["start"] = timeText(level.startMs);
    j["end"] = timeText(level.endMs);
    j["measured_s"] = level.measuredSeconds;
    j["missed_s"] = level.missedSeconds;
    j["other_s"] = level.otherSeconds;
    j["overload_s"] = level.overloadSeconds;
    j["level_db"] = level.levelDb;
    // A NaN figure, such as a missing peak, is written by nlohmann::json as null.
    j["cpeak_db"] = level.cPeakDb;
    return j;
}

nlohmann::ordered_json optionalNumber(const std::optional<double> &v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

const char *findingName(FindingKind kind) { return entry(kind).name; }

// Only a cited clause gets the standard's prefix, e.g. "ISO 9612:2009, 9.3"; a kind with no clause
// gives an empty string, which the callers test for.
std::string findingClause(FindingKind kind, Language language) {
    const char *clause = language == Language::Polish ? entry(kind).clausePl : entry(kind).clauseEn;
    return *clause ? std::string("ISO 9612:2009, ") + clause : "";
}

std::string findingText(const Survey &survey, const Finding &f, Language language) {
    std::string value, limit, other;
    figuresOf(f, language, value, limit, other);
    const FindingEntry &e = entry(f.kind);
    // The four figures fill the pattern's %1 to %4 in order: subject, value, limit, other.
    return fillPattern(language == Language::Polish ? e.pl : e.en, {subject(survey, f, language), value, limit, other});
}

report::Text strategyText(Strategy strategy) {
    static constexpr report::Text kStrategies[] = {report::Text::StrategyTask, report::Text::StrategyJob,
                                                   report::Text::StrategyFullDay};  // in the order of Strategy
    // Indexes by the Strategy's number, so the array must follow Strategy's order: task, job, full
    // day.
    return kStrategies[std::size_t(strategy)];
}

// A plain-text account of the computation, always in English, one labelled line per figure:
// strategy, Te, instrument, each task with its samples or else the samples alone, then LEX,8h, U,
// LCpeak, the verdict and each finding.
std::string surveyCheckText(const Survey &s, const SurveyResult &r) {
    const Figures &f = r.figures;
    std::string out = line("strategy", report::text(strategyText(s.strategy), Language::English));
    out += line("Te", span(f.teS));
    out += line("instrument", std::string(instrumentClassName(s.instrument.instrumentClass)) + ", u2 " +
                                  expanded(f.u2Db) + " dB, u3 " + expanded(f.u3Db) + " dB");
    // The loop is bounded by both the figures' tasks and the survey's tasks, so it stops at the
    // shorter of the two lists.
    for (std::size_t t = 0; t < f.tasks.size() && t < s.tasks.size(); ++t) {
        const Task &task = s.tasks[t];
        const TaskFigures &m = f.tasks[t];
        out += line(("task " + std::to_string(t + 1)).c_str(), task.name + ": Tm " + span(double(task.durationS)) +
                                                                   ", u1b " + span(double(task.durationUncertaintyS)) +
                                                                   ", " + std::to_string(m.samples) + " sample(s)");
        for (std::size_t n = 0; n < task.samples.size() && n < r.taskSamples[t].size(); ++n)
            out += sampleLine(n, task.samples[n], r.taskSamples[t][n]);
        out += line("", "L(m) " + exposureDb(m.levelDb) + " dB, LEX,8h,m " + exposureDb(m.lex8hDb) + " dB, spread " +
                            exposureDb(m.spreadDb) + " dB, u1a " + part(m.u1aDb) + " dB, c1a " + coefficient(m.c1a) +
                            ", c1b " + coefficient(m.c1bPerHour) + " dB/h");
    }
    // evaluateSurvey fills r.samples only for job-based and full-day surveys, so after a
    // task-based one this loop prints nothing.
    for (std::size_t n = 0; n < s.samples.size() && n < r.samples.size(); ++n)
        out += sampleLine(n, s.samples[n], r.samples[n]);
    if (s.strategy != Strategy::Task) {
        out += line("Lp,A,eqTe", exposureDb(f.levelTeDb) + " dB");
        out += line("u1", part(f.u1Db) + " dB");
        out += line("c1·u1", f.c1u1Db ? expanded(*f.c1u1Db) + " dB (Table C.4)" : "none (Table C.4)");
    }
    out += line("LEX,8h", exposureDb(f.lex8hDb) + " dB");
    // Without both u and U, a single line says so in place of the three figures.
    if (f.uDb && f.expandedDb) {
        out += line("u", part(*f.uDb) + " dB");
        out += line("U", expanded(*f.expandedDb) + " dB (k = 1.65)");
        out += line("LEX,8h + U", exposureDb(*statedUpperDb(f)) + " dB");
    } else {
        out += line("U", "uncertainty not computed");
    }
    // A NaN peak, meaning no sample had one, reads "none".
    out += line("LCpeak", std::isnan(r.cPeakDb) ? "none" : exposureDb(r.cPeakDb) + " dB(C)");
    out += line("ISO 9612", f.meetsStandard() ? "the survey meets the standard's sampling rules"
                                              : "the survey does not meet the standard");
    // Each finding is tagged "not met" when it breaks the standard and "note" otherwise, with its
    // clause first when one is cited.
    for (const Finding &finding : f.findings) {
        const std::string clause = findingClause(finding.kind, Language::English);
        out += std::string(breaksStandard(finding.kind) ? "  not met: " : "  note: ") +
               (clause.empty() ? "" : clause + ": ") + findingText(s, finding, Language::English) + "\n";
    }
    return out;
}

// The same check as JSON, with keys in insertion order and absent optional figures written as
// null.
std::string surveyCheckJson(const Survey &s, const SurveyResult &r) {
    using Ordered = nlohmann::ordered_json;
    const Figures &f = r.figures;
    Ordered j;
    j["strategy"] = strategyName(s.strategy);
    j["te_s"] = f.teS;
    j["lex8h_db"] = f.lex8hDb;
    j["u_db"] = optionalNumber(f.uDb);
    j["expanded_db"] = optionalNumber(f.expandedDb);
    j["coverage_factor"] = kCoverageFactor;
    j["u2_db"] = f.u2Db;
    j["u3_db"] = f.u3Db;
    j["lcpeak_db"] = r.cPeakDb;
    j["meets_standard"] = f.meetsStandard();
    // A task-based survey lists its tasks with their samples nested inside; the other strategies
    // list the samples and the figures over Te.
    if (s.strategy == Strategy::Task) {
        Ordered tasks = Ordered::array();
        for (std::size_t t = 0; t < f.tasks.size() && t < s.tasks.size(); ++t) {
            const TaskFigures &m = f.tasks[t];
            Ordered task = {{"name", s.tasks[t].name},
                            {"duration_s", s.tasks[t].durationS},
                            {"duration_u_s", s.tasks[t].durationUncertaintyS},
                            {"level_db", m.levelDb},
                            {"lex8h_db", m.lex8hDb},
                            {"spread_db", m.spreadDb},
                            {"u1a_db", m.u1aDb},
                            {"c1a", m.c1a},
                            {"c1b_per_hour", m.c1bPerHour}};
            Ordered samples = Ordered::array();
            for (std::size_t n = 0; n < s.tasks[t].samples.size() && n < r.taskSamples[t].size(); ++n)
                samples.push_back(sampleJson(s.tasks[t].samples[n], r.taskSamples[t][n]));
            task["samples"] = std::move(samples);
            tasks.push_back(std::move(task));
        }
        j["tasks"] = std::move(tasks);
    } else {
        Ordered samples = Ordered::array();
        for (std::size_t n = 0; n < s.samples.size() && n < r.samples.size(); ++n)
            samples.push_back(sampleJson(s.samples[n], r.samples[n]));
        j["samples"] = std::move(samples);
        j["level_te_db"] = f.levelTeDb;
        j["u1_db"] = f.u1Db;
        j["c1u1_db"] = optionalNumber(f.c1u1Db);
    }
    Ordered findings = Ordered::array();
    for (const Finding &finding : f.findings) {
        const std::string clause = findingClause(finding.kind, Language::English);
        findings.push_back({{"kind", findingName(finding.kind)},
                            {"breaks_standard", breaksStandard(finding.kind)},
                            {"clause", clause.empty() ? Ordered(nullptr) : Ordered(clause)},
                            {"task", finding.task < 0 ? Ordered(nullptr) : Ordered(finding.task)},
                            {"sample", finding.sample < 0 ? Ordered(nullptr) : Ordered(finding.sample)},
                            {"text", findingText(s, finding, Language::English)}});
    }
    j["findings"] = std::move(findings);
    // Dumps with a two-space indent, keeps non-ASCII characters as UTF-8, and replaces invalid
    // UTF-8 rather than throwing; a trailing newline ends the output.
    return j.dump(2, ' ', false, Ordered::error_handler_t::replace) + "\n";
}

}  // namespace vt::survey
