// The report's contents: the facts of a period turned into its sections.
#include "report/report_contents.h"

#include <algorithm>
#include <cmath>

#include "records/check_rules.h"
#include "report/report_rules.h"
#include "status/device_text.h"
#include "text/figures.h"

namespace vt::report {

namespace {

constexpr const char *kNoValue = "—";
using figures::Figure;

std::string orNone(const std::string &s) { return s.empty() ? kNoValue : s; }

class Builder {
public:
    Builder(const ReportFacts &f, const ReportOptions &o) : f_(f), s_(f.summary), lang_(o.language) {
        doc_.title = o.title;
    }

    Document build() {
        doc_.heading = t(Text::Heading);
        doc_.generated = fill(Text::GeneratedBy, lang_, {shownTime(int64_t(f_.generated) * 1000), f_.program});
        doc_.pageTemplate = t(Text::Page);
        doc_.before = {instrument(), measurement(), results()};
        doc_.chartHeading = t(Text::SectionChart);
        doc_.after = {calibration()};
        doc_.signature = {t(Text::PreparedBy), t(Text::Date), t(Text::Signature)};
        return std::move(doc_);
    }

private:
    std::string t(Text id) const { return text(id, lang_); }
    std::string db(double v) const { return levelNumber(v, lang_) + " dB"; }
    std::string figure(Figure f, double v, bool sign = false) const { return figureText(f, v, lang_, sign); }
    std::string time(uint64_t seconds) const { return figures::duration(seconds); }

    // One value, or the distinct values of the segments.
    std::string perSegment(const std::vector<float> &values, Figure f, bool sign, const std::string &unit,
                           const std::optional<float> &meta) const {
        if (values.empty()) return meta ? figure(f, *meta, sign) + unit : kNoValue;
        if (values.size() == 1) return figure(f, values[0], sign) + unit;
        std::string list;
        for (float v : values) list += (list.empty() ? "" : "; ") + figure(f, v, sign) + unit;
        return fill(Text::BySegment, lang_, {list});
    }

    Section instrument() const {
        Section s{t(Text::SectionInstrument), {}, {}, {}};
        const LevelCsvMetadata &m = f_.meta;
        s.rows.push_back({t(Text::Device), orNone(f_.deviceDescription)});
        s.rows.push_back({t(Text::Serial), orNone(recordsSerialOf(m.serial))});
        s.rows.push_back({t(Text::Firmware), orNone(m.firmware)});
        s.rows.push_back(
            {t(Text::LevelOffset), perSegment(f_.period.offsets(), Figure::LevelOffset, true, " dB", m.levelOffsetDb)});
        s.rows.push_back(
            {t(Text::CalibrationGain), perSegment(f_.period.gains(), Figure::Gain, false, "", m.calibrationGain)});
        s.rows.push_back({t(Text::Program), m.program.empty() || m.program == f_.program
                                                ? f_.program
                                                : fill(Text::RecordedBy, lang_, {f_.program, m.program})});
        return s;
    }

    Section measurement() const {
        Section s{t(Text::SectionMeasurement), {}, {}, {}};
        const PeriodTally &p = f_.period;
        s.rows.push_back({t(Text::Start), p.empty() ? kNoValue : shownTime(p.startMs())});
        s.rows.push_back({t(Text::End), p.empty() ? kNoValue : shownTime(p.endMs())});
        s.rows.push_back({t(Text::MeasuredTime), time(s_.measuredSeconds), true});
        if (s_.notASeconds()) {
            s.rows.push_back({t(Text::TimeAWeighted), time(s_.secondsOf[kWeightingA])});
            s.rows.push_back({t(Text::TimeNotAWeighted), time(s_.notASeconds())});
        }
        s.rows.push_back({t(Text::MissedSeconds), std::to_string(s_.missedSeconds)});
        for (std::size_t i = 0; i < p.segments().size(); ++i) {
            const PeriodTally::Segment &g = p.segments()[i];
            std::string line = fill(Text::SegmentLine, lang_,
                                    {timeOfDay(g.fromMs), timeOfDay(g.toMs),
                                     std::string(1, weightingLetterOf(g.weighting)), timeConstantNameOf(g.timeConstant),
                                     time(g.measured)});
            if (g.calibrationGain > 0 && p.gains().size() > 1)
                line += fill(Text::SegmentGain, lang_, {figure(Figure::Gain, g.calibrationGain)});
            s.rows.push_back({i == 0 ? t(Text::Segments) : "", line});
        }
        if (p.unlistedSegments()) s.rows.push_back({"", fillCount(Text::MoreSegments, lang_, p.unlistedSegments())});
        if (s_.calibrationSeconds) {
            s.rows.push_back({t(Text::CalibrationSeconds), std::to_string(s_.calibrationSeconds) + " s"});
            for (const PeriodTally::Stretch &c : p.calibrations())
                s.rows.push_back({"", fill(Text::CalibrationStretch, lang_,
                                           {timeOfDay(c.fromMs), timeOfDay(c.toMs), std::to_string(c.seconds)})});
            if (p.unlistedCalibrations())
                s.rows.push_back({"", fillCount(Text::MoreSegments, lang_, p.unlistedCalibrations())});
        }
        s.notes.push_back(t(Text::PeriodNote));
        s.notes.push_back(s_.missedSeconds ? fill(Text::GapNote, lang_, {std::to_string(s_.missedSeconds)})
                                           : t(Text::NoGaps));
        if (p.pauses()) s.notes.push_back(fillCount(Text::Pauses, lang_, p.pauses(), time(p.pausedSeconds())));
        return s;
    }

    // A dose and the time it covers: Te when given, else the A-weighted seconds.
    std::string dose(double percent, bool overTe) const {
        const std::string value = figure(Figure::DosePercent, percent) + " %";
        if (overTe) return fill(Text::DoseOverTe, lang_, {value, time(uint64_t(std::llround(*s_.shiftSeconds)))});
        return fill(Text::DoseOverMeasured, lang_, {value, time(s_.secondsOf[kWeightingA])});
    }

    Section results() const {
        Section s{t(Text::SectionResults), {}, {}, {}};
        for (uint8_t w = 0; w < kWeightings; ++w) {
            if (!s_.secondsOf[w]) continue;
            const std::string name = std::string("L") + weightingLetterOf(w) + "eq,T";
            s.rows.push_back({fill(Text::EquivalentLevel, lang_, {name}),
                              db(s_.leqDb[w]) + "  (T = " + time(s_.secondsOf[w]) + ")", true});
        }
        // LEX,8h and both doses are defined for A-weighted levels only.
        const bool a = s_.hasA();
        const bool lex = a && std::isfinite(s_.lex8hDb);
        s.rows.push_back({t(Text::Lex8h), lex ? db(s_.lex8hDb) : kNoValue, a});
        const DirectiveJudgement daily = judgeDailyExposure(s_.lex8hDb);
        if (lex) s.rows.push_back({t(Text::DirectiveVerdict), dailyExposureText(daily, lang_), true});
        const bool overTe = s_.shiftSeconds.has_value();
        s.rows.push_back({t(Text::DailyDose), lex ? dose(s_.dailyDosePercent, overTe) : kNoValue});
        s.rows.push_back({t(Text::OshaDose), a ? dose(s_.oshaDosePercent, false) : kNoValue});
        const uint64_t(&above)[3] = f_.period.secondsAbove();
        s.rows.push_back({t(Text::SecondsAbove),
                          a ? fill(Text::SecondsAboveValue, lang_,
                                   {std::to_string(above[0]), std::to_string(above[1]), std::to_string(above[2])})
                            : kNoValue});
        // The C-weighted peak is judged; a Z-weighted one is shown apart, never judged.
        const DirectiveJudgement peak = judgePeak(s_.peakCDb);
        if (!std::isnan(s_.peakCDb))
            s.rows.push_back({t(Text::MaxPeakC), db(s_.peakCDb) + ": " + peakText(peak, lang_),
                              peak.level != ActionLevel::BelowLower});
        if (!std::isnan(s_.peakZDb))
            s.rows.push_back({t(Text::MaxPeakZ), db(s_.peakZDb) + ": " + t(Text::PeakNotJudged)});
        if (std::isnan(s_.peakCDb) && std::isnan(s_.peakZDb)) s.rows.push_back({t(Text::MaxPeakC), kNoValue});
        s.rows.push_back({t(Text::Overloads), std::to_string(s_.overloadSeconds)});
        if (!a) {
            s.notes.push_back(t(Text::NoAWeightedData));
        } else if (s_.shiftRefused != ShiftProblem::None) {
            s.notes.push_back(fill(Text::TeRefused, lang_, {t(Text::Lex8h)}));
        } else if (overTe) {
            s.notes.push_back(fill(Text::Lex8hWithTe, lang_,
                                   {time(uint64_t(std::llround(*s_.shiftSeconds))), time(s_.secondsOf[kWeightingA])}));
        } else if (s_.notASeconds()) {
            // Time measured C- or Z-weighted is exposure outside LEX,8h: never "no exposure outside".
            s.notes.push_back(
                fill(Text::Lex8hWithoutTePartlyA, lang_, {time(s_.secondsOf[kWeightingA]), time(s_.notASeconds())}));
        } else {
            s.notes.push_back(t(Text::Lex8hWithoutTe));
        }
        if (lex) s.notes.push_back(limitText(daily, kDailyExposureValues.limit, false, lang_));
        if (!std::isnan(s_.peakCDb)) s.notes.push_back(limitText(peak, kPeakValues.limit, true, lang_));
        if (!f_.chartComplete) s.notes.push_back(t(Text::ChartNewestDay));
        return s;
    }

    Section calibration() const {
        Section s{t(Text::SectionCalibration), checkRows(f_.checks.found, lang_), {}, {}};
        s.notes.push_back(t(Text::ChecksRule));
        if (!f_.checks.problem.empty()) s.notes.push_back(fill(Text::RecordsUnavailable, lang_, {f_.checks.problem}));
        if (!f_.checks.localOnly.empty()) s.notes.push_back(fill(Text::RecordsLocalOnly, lang_, {f_.checks.localOnly}));
        return s;
    }

    const ReportFacts &f_;
    const ExposureSummary &s_;
    Language lang_;
    Document doc_;
};

// Adds a value to a short list of distinct values.
void noteDistinct(std::vector<float> &list, float v) {
    if (list.size() < kListedGains && std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

}  // namespace

std::vector<Row> checkRows(const records::PeriodChecks &c, Language language) {
    auto t = [&](Text id) { return std::string(text(id, language)); };
    auto line = [&](const std::optional<records::CalibrationEvent> &e) {
        return e ? checkEventText(*e, language) : t(Text::CheckNone);
    };
    std::vector<Row> rows;
    rows.push_back({t(Text::CheckBefore), line(c.before)});
    if (c.earlier) rows.push_back({t(Text::CheckEarlier), line(c.earlier)});
    for (std::size_t i = 0; i < c.during.size() && i < kListedEvents; ++i)
        rows.push_back({i == 0 ? t(Text::During) : "", checkEventText(c.during[i], language)});
    if (c.during.size() > kListedEvents)
        rows.push_back({"", fillCount(Text::MoreDuring, language, c.during.size() - kListedEvents)});
    if (c.adjustedAfter) rows.push_back({t(Text::AdjustedAfter), line(c.adjustedAfter)});
    rows.push_back({t(Text::CheckAfter), line(c.after)});
    const records::CheckVerdict v = records::judgeChecks(c);
    if (v.differenceHundredths)
        rows.push_back(
            {t(Text::CheckDifference),
             figureText(figures::Figure::CheckLevel, double(*v.differenceHundredths) / 100.0, language, true) + " dB"});
    rows.push_back({t(Text::Verdict), checkVerdictText(v, c.adjustedAfter.has_value(), language), true});
    return rows;
}

void PeriodTally::add(const SecondRecord &s) {
    exposure_.add(s);
    // Seconds follow each other 1 s apart; the time of a poll may wander by a
    // second either way (the device's counter tells missed seconds apart), a
    // pause is longer.
    if (any_ && s.timeMs - previousMs_ > 2000) {
        ++pauses_;
        pausedSeconds_ += uint64_t(s.timeMs - previousMs_ - 1000 + 500) / 1000;
    }
    if (s.kind == SecondKind::Calibration) {
        // A stretch of calibration seconds: shown apart, never in the period's figures.
        segmentOpen_ = false;
        if (!stretchOpen_) {
            if (calibrations_.size() < kListedSegments)
                calibrations_.push_back({s.timeMs - 1000, s.timeMs, 0});
            else
                ++unlistedCalibrations_;
            stretchOpen_ = true;
        }
        if (!unlistedCalibrations_) {
            calibrations_.back().toMs = s.timeMs;
            ++calibrations_.back().seconds;
        }
    } else {
        stretchOpen_ = false;
        if (!segmentOpen_ || s.segment != previous_.segment || !sameConditions(s, previous_)) {
            if (segments_.size() < kListedSegments)
                segments_.push_back({s.timeMs - 1000, s.timeMs, s.weighting, s.timeConstant, 0, s.calibrationGain});
            else
                ++unlisted_;
            segmentOpen_ = true;
        }
        if (!anyExposure_) firstMs_ = s.timeMs;
        anyExposure_ = true;
        lastMs_ = s.timeMs;
        if (unlisted_ == 0) {
            segments_.back().toMs = s.timeMs;
            if (s.measured) ++segments_.back().measured;
        }
        if (s.calibrationGain > 0) noteDistinct(gains_, s.calibrationGain);
        if (s.measured) noteDistinct(offsets_, s.levelOffsetDb);
        if (isAWeightedExposureSecond(s) && !std::isnan(s.leq))
            for (std::size_t i = 0; i < std::size(above_); ++i)
                if (s.leq > kActionLines[i]) ++above_[i];
    }
    any_ = true;
    previousMs_ = s.timeMs;
    previous_ = s;
}

std::string recordsSerialOf(const std::string &usbSerial) { return shownSerial(usbSerial); }

CalibrationChecks checksAround(records::RecordStore *store, const std::string &serial,
                               const records::MeasuredPeriod &period, const std::string &problem) {
    CalibrationChecks c;
    c.problem = problem;
    if (!store) return c;
    std::vector<records::CalibrationEvent> events;
    if (!store->events(events, {serial})) {
        c.problem = store->error();
        return c;
    }
    c.found = records::periodChecks(events, serial, period);
    return c;
}

bool readLogFacts(std::istream &in, LevelRing &ring, ReportFacts &facts, std::string &error) {
    LevelCsvLog log;
    uint64_t seconds = 0;
    const bool read = readLevelCsv(
        in, log,
        [&](const SecondRecord &s) {
            ring.push(s);
            facts.period.add(s);
            ++seconds;
        },
        error);
    if (!read) return false;
    if (seconds == 0) {
        error = "the log holds no second";
        return false;
    }
    if (facts.period.empty()) {
        error = "the log holds no exposure second (only calibration seconds)";
        return false;
    }
    facts.meta = log.meta;
    facts.startOffsetSeconds = log.startOffsetSeconds;
    facts.chartComplete = seconds <= ring.size();
    return true;
}

Document reportDocument(const ReportFacts &facts, const ReportOptions &options) {
    return Builder(facts, options).build();
}

}  // namespace vt::report
