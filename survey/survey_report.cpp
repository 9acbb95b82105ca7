// The survey's report: its checks found and judged, its figures as sections.
#include "survey/survey_report.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "exposure/exposure.h"
#include "report/report_contents.h"
#include "report/report_rules.h"
#include "survey/iso9612.h"
#include "survey/survey_file.h"
#include "survey/survey_form.h"
#include "survey/survey_texts.h"
#include "text/figures.h"

namespace vt::survey {

namespace {

using figures::Figure;
using report::Document;
using report::Language;
using report::Row;
using report::Section;
using report::Table;
using report::TableRow;
using report::Text;

// Shown wherever a value is absent: empty text, an uncomputed uncertainty or a peak that was not
// measured.
constexpr const char *kNoValue = "—";

std::string orNone(const std::string &s) { return s.empty() ? kNoValue : s; }

// The distinct values, in order of first appearance, joined.
std::string distinct(const std::vector<std::string> &values) {
    // Empty values are skipped and repeats are dropped by a linear search, so {"A", "", "B", "A"}
    // gives "A, B".
    std::vector<std::string> seen;
    for (const std::string &v : values)
        if (!v.empty() && std::find(seen.begin(), seen.end(), v) == seen.end()) seen.push_back(v);
    std::string out;
    for (const std::string &v : seen) out += (out.empty() ? "" : ", ") + v;
    return out;
}

// The last component of the path, read and returned as UTF-8 bytes through std::u8string.
std::string fileNameOf(const std::string &path) {
    const std::filesystem::path p(std::u8string(path.begin(), path.end()));
    const std::u8string name = p.filename().u8string();
    return std::string(name.begin(), name.end());
}

// Builds the report's sections from a survey, its computed result and the facts around it. It
// keeps references to all three, and `figures_` points into the result, so a Builder must not
// outlive them. The sample references are computed once at construction, and every table, caption
// and list walks them in that same order.
class Builder {
public:
    Builder(const Survey &s, const SurveyResult &r, const SurveyReportFacts &f, Language l)
        : s_(s), r_(r), f_(f), figures_(r.figures), lang_(l), refs_(sampleRefs(r)) {}

    // The order of pushes is the order of the sections in the document: result, people, work
    // analysis, then either one section per task or one table of samples, then uncertainty,
    // instrument, checks and conditions.
    Document build() {
        Document d;
        d.heading = t(Text::SurveyHeading);
        std::string title;
        // The title joins only the non-empty parts of company, workplace and job, so a survey with
        // only a job is titled by the job alone.
        for (const std::string &part : {s_.company, s_.workplace, s_.job})
            if (!part.empty()) title += (title.empty() ? "" : ", ") + part;
        d.title = title;
        // `generated` is in seconds and shownTime takes milliseconds, hence the factor of 1000.
        d.generated = report::fill(Text::GeneratedBy, lang_,
                                   {report::shownTime(int64_t(f_.generated) * 1000), f_.program});
        d.pageTemplate = t(Text::Page);
        d.footer = report::fill(Text::SurveyFooter, lang_,
                                {f_.surveyPath.empty() ? t(Text::SurveyUnsaved) : fileNameOf(f_.surveyPath),
                                 f_.program});
        d.before = {result(), who(), workAnalysis()};
        // Bounded by both sizes, so a result holding fewer task rows than the survey has tasks
        // never indexes past `taskSamples`.
        if (s_.strategy == Strategy::Task)
            for (std::size_t m = 0; m < s_.tasks.size() && m < r_.taskSamples.size(); ++m) d.before.push_back(task(m));
        else
            d.before.push_back(samples());
        d.before.push_back(uncertainty());
        d.before.push_back(instrument());
        d.before.push_back(checks());
        d.before.push_back(conditions());
        d.chartHeading = t(Text::SurveyCharts);
        // One caption per sample, in `refs_` order.
        for (const SampleRef &ref : refs_) d.chartCaptions.push_back(chartCaption(ref));
        d.chartHeightMm = kSampleChartHeightMm;
        d.signature = {t(Text::MeasuredBy), t(Text::Date), t(Text::Signature)};
        return d;
    }

private:
    using Medium = figures::Medium;
    std::string t(Text id) const { return report::text(id, lang_); }
    std::string level(double db) const { return report::levelNumber(db, lang_); }
    std::string db(double v) const { return level(v) + " dB"; }
    // A part of the uncertainty or a coefficient at the precision of the workings.
    std::string working(Figure f, double v) const {
        // Working figures use the data medium and a decimal comma for Polish, with kNoValue for a
        // figure that has no value.
        return figures::text(
            f, v, {.medium = Medium::Data, .point = lang_ == Language::Polish ? ',' : '.', .none = kNoValue});
    }
    std::string uncertainty(double v) const { return report::figureText(Figure::Uncertainty, v, lang_); }
    std::string span(uint64_t seconds) const { return figures::duration(seconds); }
    std::string logName(const Sample &sample) const { return logAsWritten(sample.log, f_.surveyPath); }

    Section result() const {
        Section sec{t(Text::SectionSurveyResult), {}, {}, {}};
        sec.rows.push_back({t(Text::SurveyStrategy), t(strategyText(s_.strategy))});
        const double lex = figures_.lex8hDb;
        sec.rows.push_back({t(Text::Lex8h), db(lex), true});
        // The LEX+U row and its verdict appear only when statedUpperDb gives a value.
        const std::optional<double> upper = statedUpperDb(figures_);
        sec.rows.push_back({t(Text::ExpandedUncertainty),
                            figures_.expandedDb
                                ? report::fill(Text::ExpandedValue, lang_, {uncertainty(*figures_.expandedDb)})
                                : t(Text::UncertaintyNotComputed),
                            true});
        if (upper) sec.rows.push_back({t(Text::LexPlusU), db(*upper), true});
        const DirectiveJudgement daily = judgeDailyExposure(lex);
        sec.rows.push_back({t(Text::DirectiveVerdict), report::dailyExposureText(daily, lang_), true});
        if (upper)
            sec.rows.push_back(
                {t(Text::VerdictLexPlusU), report::dailyExposureText(judgeDailyExposure(*upper), lang_), true});
        const DirectiveJudgement peak = judgePeak(r_.cPeakDb);
        // With a NaN peak (no C peak measured) the row shows kNoValue; the row's flag is set only
        // when a peak exists and its judgement is above BelowLower.
        sec.rows.push_back(
            {t(Text::MaxPeakC),
             std::isnan(r_.cPeakDb) ? std::string(kNoValue) : db(r_.cPeakDb) + ": " + report::peakText(peak, lang_),
             !std::isnan(r_.cPeakDb) && peak.level != ActionLevel::BelowLower});
        sec.rows.push_back({t(Text::ChecksVerdict), surveyChecksText(f_.checks, lang_), true});
        sec.rows.push_back(
            {t(Text::StandardVerdict), t(figures_.meetsStandard() ? Text::StandardMet : Text::StandardNotMet), true});
        // What breaks the standard first, then the notes on the figures.
        for (const bool breaking : {true, false})
            for (const Finding &finding : figures_.findings) {
                if (breaksStandard(finding.kind) != breaking) continue;
                const std::string clause = findingClause(finding.kind, lang_);
                const std::string what = (clause.empty() ? "" : clause + ": ") + findingText(s_, finding, lang_);
                sec.notes.push_back(report::fill(breaking ? Text::FindingNotMet : Text::FindingNote, lang_, {what}));
            }
        // The daily limit note is always added; the peak limit note only when a peak was measured.
        sec.notes.push_back(report::limitText(daily, kDailyExposureValues.limit, false, lang_));
        if (!std::isnan(r_.cPeakDb)) sec.notes.push_back(report::limitText(peak, kPeakValues.limit, true, lang_));
        return sec;
    }

    Section who() const {
        Section sec{t(Text::SectionSurveyWho), {}, {}, {}};
        const std::string workers = workersField(s_.workers);
        sec.rows.push_back({t(Text::Company), orNone(s_.company)});
        sec.rows.push_back({t(Text::Workplace), orNone(s_.workplace)});
        sec.rows.push_back({t(Text::Job), orNone(s_.job)});
        sec.rows.push_back({t(Text::Workers), orNone(workers)});
        if (s_.groupSize) sec.rows.push_back({t(Text::GroupSize), std::to_string(*s_.groupSize)});
        sec.rows.push_back({t(Text::MeasuredBy), orNone(s_.measuredBy)});
        // `first` of 0 stands for "none yet", so the first sample seen sets it. With no samples
        // both ends stay 0.
        int64_t first = 0, last = 0;
        for (const SampleRef &ref : refs_) {
            const SampleLevel &l = sampleLevelOf(r_, ref);
            if (first == 0 || l.startMs < first) first = l.startMs;
            last = std::max(last, l.endMs);
        }
        sec.rows.push_back({t(Text::MeasurementPeriod), report::shownTime(first) + " – " + report::shownTime(last)});
        return sec;
    }

    Section workAnalysis() const {
        Section sec{t(Text::SectionWorkAnalysis), {}, {}, {}};
        sec.rows.push_back({t(Text::SurveyStrategy), t(strategyText(s_.strategy))});
        // Te is rounded to whole seconds for display. When the survey gives no Te, the figure is
        // labelled as the tasks' sum.
        const uint64_t te = uint64_t(std::llround(figures_.teS));
        sec.rows.push_back(
            {t(Text::EffectiveDuration), s_.teS ? span(te) : report::fill(Text::TeSumOfTasks, lang_, {span(te)})});
        sec.rows.push_back({t(Text::NominalDay), orNone(s_.nominalDay)});
        // Job and full-day strategies have no task table; only the count of samples is shown.
        if (s_.strategy != Strategy::Task) {
            sec.rows.push_back({t(Text::SamplesCount), std::to_string(s_.samples.size())});
            return sec;
        }
        Table table{{t(Text::ColumnTask), t(Text::ColumnTm), t(Text::ColumnU1b), t(Text::ColumnSampleCount)},
                    {4, 1.3, 1.3, 1},
                    "lrrr",
                    {}};
        // The total row sums Tm and the sample counts over every task; its u1b cell is left blank,
        // since uncertainties are not summed.
        uint64_t duration = 0;
        std::size_t samples = 0;
        for (std::size_t m = 0; m < s_.tasks.size(); ++m) {
            const Task &task = s_.tasks[m];
            table.rows.push_back({{std::to_string(m + 1) + ". " + task.name, span(task.durationS),
                                   task.durationUncertaintyS ? span(task.durationUncertaintyS) : kNoValue,
                                   std::to_string(task.samples.size())}});
            duration += task.durationS;
            samples += task.samples.size();
        }
        table.rows.push_back({{t(Text::Total), span(duration), "", std::to_string(samples)}, true});
        sec.tables.push_back(std::move(table));
        return sec;
    }

    // The columns of a table of samples, and one sample's line.
    Table sampleTable() const {
        return Table{{t(Text::ColumnSample), t(Text::ColumnLog), t(Text::ColumnStart), t(Text::ColumnEnd),
                      t(Text::ColumnMeasured), t(Text::ColumnLevel)},
                     {0.8, 2.6, 1.9, 1.0, 1.6, 1.0},
                     "llllrr",
                     {}};
    }
    // One row per sample: its label, the log's path as the survey writes it, start, end, the time
    // measured and its level.
    TableRow sampleRow(const SampleRef &ref) const {
        const SampleLevel &l = sampleLevelOf(r_, ref);
        const std::string start = report::shownTime(l.startMs);
        const std::string end = report::shownTime(l.endMs);
        // The end's date only when it is another day's.
        const std::string endShown = end.substr(0, 10) == start.substr(0, 10) ? end.substr(11, 8) : end.substr(0, 19);
        std::string measured = span(l.measuredSeconds);
        // Missed seconds, when any, are added to the measured time through MeasuredWithMissed.
        if (l.missedSeconds)
            measured = report::fill(Text::MeasuredWithMissed, lang_, {measured, std::to_string(l.missedSeconds)});
        return {{sampleLabel(ref), logName(sampleOf(s_, ref)), start.substr(0, 19), endShown, measured, db(l.levelDb)}};
    }

    Section task(std::size_t m) const {
        const TaskFigures &figures = figures_.tasks[m];
        Section sec{report::fill(Text::SectionTask, lang_, {std::to_string(m + 1), s_.tasks[m].name}), {}, {}, {}};
        Table table = sampleTable();
        // Picks from `refs_` only the samples whose task index is `m`, keeping their order.
        for (const SampleRef &ref : refs_)
            if (ref.task == int(m)) table.rows.push_back(sampleRow(ref));
        table.rows.push_back({{report::fill(Text::TaskSummary, lang_,
                                            {level(figures.levelDb), level(figures.lex8hDb), level(figures.spreadDb)})},
                              true});
        sec.tables.push_back(std::move(table));
        return sec;
    }

    Section samples() const {
        Section sec{t(Text::SectionSamples), {}, {}, {}};
        Table table = sampleTable();
        // Every reference is listed here, task samples included, followed by one summary row of
        // the level over Te and LEX,8h.
        for (const SampleRef &ref : refs_) table.rows.push_back(sampleRow(ref));
        table.rows.push_back(
            {{report::fill(Text::SampledSummary, lang_, {level(figures_.levelTeDb), level(figures_.lex8hDb)})}, true});
        sec.tables.push_back(std::move(table));
        return sec;
    }

    Section uncertainty() const {
        Section sec{t(Text::SectionUncertainty), {}, {}, {}};
        const std::string expanded = figures_.expandedDb
                                         ? report::fill(Text::ExpandedValue, lang_, {uncertainty(*figures_.expandedDb)})
                                         : t(Text::UncertaintyNotComputed);
        const std::string combined = figures_.uDb ? working(Figure::Uncertainty, *figures_.uDb) : kNoValue;
        // The task strategy shows u2, u3 and a per-task budget table; the other strategies show
        // the sampled budget as rows.
        if (s_.strategy == Strategy::Task) {
            // The budget: each task's terms of u², and their sum.
            sec.rows.push_back({t(Text::InstrumentU2), uncertainty(figures_.u2Db) + " dB"});
            sec.rows.push_back({t(Text::MicrophoneU3), uncertainty(figures_.u3Db) + " dB"});
            Table table{{t(Text::ColumnTask), "L(m) [dB]", "LEX,8h,m [dB]", "u1a [dB]", "c1a", "c1b [dB/h]", "u1b [h]",
                         t(Text::ColumnContribution)},
                        {2.1, 1.1, 1.5, 1.1, 0.8, 1.3, 1.0, 1.5},
                        "lrrrrrrr",
                        {}};
            // Bounded by both lists, so a mismatch in the number of tasks never indexes past
            // either.
            for (std::size_t m = 0; m < figures_.tasks.size() && m < s_.tasks.size(); ++m) {
                const TaskFigures &f = figures_.tasks[m];
                table.rows.push_back(
                    {{std::to_string(m + 1) + ". " + s_.tasks[m].name, level(f.levelDb), level(f.lex8hDb),
                      working(Figure::Uncertainty, f.u1aDb), working(Figure::Coefficient, f.c1a),
                      working(Figure::Coefficient, f.c1bPerHour), working(Figure::Coefficient, f.u1bHours),
                      working(Figure::Uncertainty, f.varianceDb2)}});
            }
            // The combined variance is recomputed as u squared; NaN stands for it when no combined
            // uncertainty was computed.
            const double variance = figures_.uDb ? *figures_.uDb * *figures_.uDb : std::nan("");
            table.rows.push_back({{report::fill(Text::BudgetSummary, lang_,
                                                {working(Figure::Uncertainty, variance), combined,
                                                 figures_.expandedDb ? uncertainty(*figures_.expandedDb) : kNoValue})},
                                  true});
            sec.tables.push_back(std::move(table));
            sec.notes.push_back(t(Text::TaskUncertaintyRule));
            return sec;
        }
        sec.rows.push_back({t(Text::SamplesCount), std::to_string(figures_.samples)});
        sec.rows.push_back({t(Text::SamplesU1), working(Figure::Uncertainty, figures_.u1Db) + " dB"});
        sec.rows.push_back({t(Text::SamplingC1U1),
                            figures_.c1u1Db ? uncertainty(*figures_.c1u1Db) + " dB" : t(Text::UncertaintyNotComputed)});
        sec.rows.push_back({t(Text::InstrumentU2), uncertainty(figures_.u2Db) + " dB"});
        sec.rows.push_back({t(Text::MicrophoneU3), uncertainty(figures_.u3Db) + " dB"});
        sec.rows.push_back({t(Text::CombinedU), figures_.uDb ? combined + " dB" : t(Text::UncertaintyNotComputed)});
        sec.rows.push_back({t(Text::ExpandedUncertainty), expanded, true});
        sec.notes.push_back(t(Text::SampledUncertaintyRule));
        return sec;
    }

    Section instrument() const {
        Section sec{t(Text::SectionInstrumentCalibrator), {}, {}, {}};
        // Indexed by the InstrumentClass value, so this array must stay in the enum's order:
        // personal exposure meter, class 1 meter, class 2 meter.
        static constexpr Text kClasses[] = {Text::ClassPersonal, Text::ClassMeter1, Text::ClassMeter2};
        sec.rows.push_back({t(Text::InstrumentClass), t(kClasses[std::size_t(s_.instrument.instrumentClass)])});
        sec.rows.push_back({t(Text::Device), orNone(f_.deviceDescription)});
        std::vector<std::string> serials, firmware, programs;
        // Serial, firmware and program are gathered from each sample's log metadata, then merged
        // by `distinct`, so several samples from one dosimeter show a single serial.
        for (const SampleRef &ref : refs_) {
            const LevelCsvMetadata &meta = sampleLevelOf(r_, ref).meta;
            serials.push_back(report::recordsSerialOf(meta.serial));
            firmware.push_back(meta.firmware);
            programs.push_back(meta.program);
        }
        sec.rows.push_back({t(Text::Serial), orNone(distinct(serials))});
        sec.rows.push_back({t(Text::Firmware), orNone(distinct(firmware))});
        sec.rows.push_back({t(Text::InstrumentVerification), orNone(s_.instrument.lastVerification)});
        sec.rows.push_back({t(Text::MicrophonePosition), orNone(s_.instrument.microphonePosition)});
        const Calibrator &c = s_.calibrator;
        std::string calibrator = c.type;
        // Adds a part behind a comma only when text is already there, so an empty type does not
        // leave a leading comma.
        auto add = [&](const std::string &part) { calibrator += (calibrator.empty() ? "" : ", ") + part; };
        if (!c.serial.empty()) add(report::fill(Text::CalibratorSerial, lang_, {c.serial}));
        if (!c.iec60942Class.empty()) add(report::fill(Text::CalibratorClass, lang_, {c.iec60942Class}));
        sec.rows.push_back({t(Text::Calibrator), orNone(calibrator)});
        sec.rows.push_back({t(Text::CalibratorVerification), orNone(c.lastVerification)});
        const std::string recorded = distinct(programs);
        // When the logs name no program, or only the one writing this report, that program is
        // shown alone; otherwise both are shown through RecordedBy.
        sec.rows.push_back({t(Text::Program), recorded.empty() || recorded == f_.program
                                                  ? f_.program
                                                  : report::fill(Text::RecordedBy, lang_, {f_.program, recorded})});
        return sec;
    }

    Section checks() const {
        Section sec{t(Text::SectionCalibration), {}, {}, {}};
        // Each series gets a header row naming its samples and carrying its serial, followed by
        // its own check rows.
        for (const CheckSeries &series : f_.checks.series) {
            std::string labels;
            for (const SampleRef &ref : series.samples) labels += (labels.empty() ? "" : ", ") + sampleLabel(ref);
            sec.rows.push_back({report::fill(Text::SeriesSamples, lang_, {labels}), series.serial, true});
            for (Row &row : report::checkRows(series.checks, lang_)) sec.rows.push_back(std::move(row));
        }
        sec.notes.push_back(t(Text::SeriesRule));
        sec.notes.push_back(t(Text::ChecksRule));
        if (!f_.checks.problem.empty())
            sec.notes.push_back(report::fill(Text::RecordsUnavailable, lang_, {f_.checks.problem}));
        if (!f_.checks.localOnly.empty())
            sec.notes.push_back(report::fill(Text::RecordsLocalOnly, lang_, {f_.checks.localOnly}));
        return sec;
    }

    Section conditions() const {
        Section sec{t(Text::SectionConditions), {}, {}, {}};
        sec.rows.push_back({t(Text::WorkingConditions), orNone(s_.conditions)});
        sec.rows.push_back({t(Text::NoiseSources), orNone(s_.noiseSources)});
        sec.rows.push_back({t(Text::UnusualEvents), orNone(s_.events)});
        return sec;
    }

    std::string chartCaption(const SampleRef &ref) const {
        const SampleLevel &l = sampleLevelOf(r_, ref);
        const std::string log = logName(sampleOf(s_, ref));
        const std::string from = report::shownTime(l.startMs).substr(0, 19), to = report::timeOfDay(l.endMs);
        // A task's sample has a non-negative task index, and its caption also names the task; a
        // plain sample uses the caption without it.
        if (ref.task >= 0)
            return report::fill(Text::SampleChartCaption, lang_,
                                {sampleLabel(ref), s_.tasks[std::size_t(ref.task)].name, log, from, to,
                                 level(l.levelDb)});
        return report::fill(Text::SampleChartCaptionPlain, lang_, {sampleLabel(ref), log, from, to, level(l.levelDb)});
    }

    const Survey &s_;
    const SurveyResult &r_;
    const SurveyReportFacts &f_;
    const Figures &figures_;
    Language lang_;
    std::vector<SampleRef> refs_;
};

}  // namespace

// Task samples come first, task by task, then the samples of the job or full-day strategies with
// task -1. Labels, tables, charts and series grouping all follow this order.
std::vector<SampleRef> sampleRefs(const SurveyResult &r) {
    std::vector<SampleRef> refs;
    for (std::size_t t = 0; t < r.taskSamples.size(); ++t)
        for (std::size_t n = 0; n < r.taskSamples[t].size(); ++n) refs.push_back({int(t), n});
    for (std::size_t n = 0; n < r.samples.size(); ++n) refs.push_back({-1, n});
    return refs;
}

std::string sampleLabel(const SampleRef &ref) {
    // Task 1, sample 2 (both zero-based) gives "2.3"; a plain sample 0 gives "1".
    return (ref.task >= 0 ? std::to_string(ref.task + 1) + "." : std::string()) + std::to_string(ref.sample + 1);
}

const SampleLevel &sampleLevelOf(const SurveyResult &r, const SampleRef &ref) {
    // No bounds are checked: `ref` must come from sampleRefs of this same result.
    return ref.task >= 0 ? r.taskSamples[std::size_t(ref.task)][ref.sample] : r.samples[ref.sample];
}

const Sample &sampleOf(const Survey &s, const SampleRef &ref) {
    // Indexes the survey's lists with a reference built from the result, so the survey and result
    // must have the same tasks and samples in the same order.
    return ref.task >= 0 ? s.tasks[std::size_t(ref.task)].samples[ref.sample] : s.samples[ref.sample];
}

// Reads each serial's calibration events from the store once, judges each sample's period against
// them, then groups the samples into series. With no store every sample keeps empty checks.
SurveyChecks surveyChecks(records::RecordStore *store, const SurveyResult &r, const std::string &problem) {
    SurveyChecks out;
    out.problem = problem;
    struct Measured {
        SampleRef ref;
        std::string serial;
        records::MeasuredPeriod period;
        records::PeriodChecks checks;
    };
    std::vector<Measured> measured;
    std::map<std::string, std::vector<records::CalibrationEvent>> events;  // by serial, each read once
    for (const SampleRef &ref : sampleRefs(r)) {
        const SampleLevel &l = sampleLevelOf(r, ref);
        Measured m{ref, report::recordsSerialOf(l.meta.serial), {l.startMs, l.endMs, l.startOffsetSeconds}, {}};
        // `count` is evaluated before `operator[]` inserts the serial, so each serial is read at
        // most once, and a failed read still marks it as read. The first failure stops all later
        // reads and records the store's error.
        if (store && out.problem.empty() && !events.count(m.serial) && !store->events(events[m.serial], {m.serial}))
            out.problem = store->error();
        if (out.problem.empty() && store) m.checks = records::periodChecks(events[m.serial], m.serial, m.period);
        measured.push_back(std::move(m));
    }
    // After any failure every sample's checks are cleared, so no series mixes judged and unjudged
    // samples.
    if (!out.problem.empty())
        for (Measured &m : measured) m.checks = {};
    // Sorts by serial, then by start; stable_sort keeps the `refs` order for samples that tie on
    // both.
    std::stable_sort(measured.begin(), measured.end(), [](const Measured &a, const Measured &b) {
        return a.serial != b.serial ? a.serial < b.serial : a.period.startMs < b.period.startMs;
    });
    for (const Measured &m : measured) {
        CheckSeries *last = out.series.empty() ? nullptr : &out.series.back();
        // Adjacent samples of one serial merge into one series only when their checks before,
        // after and adjusted after are equal; their checks during are then appended to the
        // series'.
        if (last && last->serial == m.serial && last->checks.before == m.checks.before &&
            last->checks.after == m.checks.after && last->checks.adjustedAfter == m.checks.adjustedAfter) {
            last->samples.push_back(m.ref);
            last->checks.during.insert(last->checks.during.end(), m.checks.during.begin(), m.checks.during.end());
            continue;
        }
        out.series.push_back({m.serial, {m.ref}, m.checks});
    }
    return out;
}

std::string surveyChecksText(const SurveyChecks &checks, Language language) {
    std::string out;
    // With no series `allValid` starts false, so an empty list never reads as all valid; it then
    // falls through and returns the empty string.
    bool allValid = !checks.series.empty();
    for (const CheckSeries &series : checks.series) {
        const records::CheckVerdict v = records::judgeChecks(series.checks);
        if (v.valid()) continue;
        allValid = false;
        std::string labels;
        for (const SampleRef &ref : series.samples) labels += (labels.empty() ? "" : ", ") + sampleLabel(ref);
        out += (out.empty() ? "" : "; ") +
               report::fill(Text::ChecksOfSeries, language,
                            {labels, report::checkVerdictText(v, series.checks.adjustedAfter.has_value(), language)});
    }
    if (allValid) return report::text(Text::ChecksAllValid, language);
    // One series holds every sample: its verdict needs no list of them.
    if (checks.series.size() == 1)
        return report::checkVerdictText(records::judgeChecks(checks.series[0].checks),
                                        checks.series[0].checks.adjustedAfter.has_value(), language);
    return out;
}

report::Document surveyDocument(const Survey &survey, const SurveyResult &result, const SurveyReportFacts &facts,
                                Language language) {
    // The Builder is a temporary, so the references it holds end with this call.
    return Builder(survey, result, facts, language).build();
}

}  // namespace vt::survey
