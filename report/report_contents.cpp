// The report's contents: the facts of a period turned into its sections.
#include "report/report_contents.h"

#include <cmath>

#include "records/check_rules.h"
#include "report/report_rules.h"
#include "status/device_text.h"

namespace vt::report {

namespace {

constexpr const char *kNoValue = "—";

// "2026-12-14 09:30:05+01:00": the ISO time, readable.
std::string shownTime(int64_t ms) {
    std::string t = isoLocalTime(std::time_t(ms / 1000));
    if (t.size() > 10 && t[10] == 'T') t[10] = ' ';
    return t;
}
std::string timeOfDay(int64_t ms) { return shownTime(ms).substr(11, 8); }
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

    Section instrument() const {
        Section s{t(Text::SectionInstrument), {}, {}};
        const LevelCsvMetadata &m = f_.meta;
        s.rows.push_back({t(Text::Device), orNone(f_.deviceDescription)});
        s.rows.push_back({t(Text::Serial), orNone(recordsSerialOf(m.serial))});
        s.rows.push_back({t(Text::Firmware), orNone(m.firmware)});
        s.rows.push_back(
            {t(Text::LevelOffset), m.levelOffsetDb ? signedDecimal(*m.levelOffsetDb, 2, lang_) + " dB" : kNoValue});
        s.rows.push_back(
            {t(Text::CalibrationGain), m.calibrationGain ? decimal(*m.calibrationGain, 6, lang_) : kNoValue});
        s.rows.push_back({t(Text::Program), m.program.empty() || m.program == f_.program
                                                ? f_.program
                                                : fill(Text::RecordedBy, lang_, {f_.program, m.program})});
        return s;
    }

    Section measurement() const {
        Section s{t(Text::SectionMeasurement), {}, {}};
        const PeriodTally &p = f_.period;
        s.rows.push_back({t(Text::Start), p.empty() ? kNoValue : shownTime(p.firstMs())});
        s.rows.push_back({t(Text::End), p.empty() ? kNoValue : shownTime(p.endMs())});
        s.rows.push_back({t(Text::MeasuredTime), hoursMinutesSeconds(s_.measuredSeconds), true});
        s.rows.push_back({t(Text::MissedSeconds), std::to_string(s_.missedSeconds)});
        for (std::size_t i = 0; i < p.segments().size(); ++i) {
            const PeriodTally::Segment &g = p.segments()[i];
            s.rows.push_back(
                {i == 0 ? t(Text::Segments) : "",
                 fill(Text::SegmentLine, lang_,
                      {timeOfDay(g.fromMs), timeOfDay(g.toMs), std::string(1, weightingLetterOf(g.weighting)),
                       timeConstantNameOf(g.timeConstant), hoursMinutesSeconds(g.measured)})});
        }
        if (p.unlistedSegments())
            s.rows.push_back({"", fill(Text::MoreSegments, lang_, {std::to_string(p.unlistedSegments())})});
        s.notes.push_back(s_.missedSeconds ? fill(Text::GapNote, lang_, {std::to_string(s_.missedSeconds)})
                                           : t(Text::NoGaps));
        if (p.pauses())
            s.notes.push_back(
                fill(Text::Pauses, lang_, {std::to_string(p.pauses()), hoursMinutesSeconds(p.pausedSeconds())}));
        return s;
    }

    Section results() const {
        Section s{t(Text::SectionResults), {}, {}};
        for (uint8_t w = 0; w < kWeightings; ++w) {
            if (!s_.secondsOf[w]) continue;
            const std::string name = std::string("L") + weightingLetterOf(w) + "eq,T";
            s.rows.push_back({fill(Text::EquivalentLevel, lang_, {name}),
                              db(s_.leqDb[w]) + "  (T = " + hoursMinutesSeconds(s_.secondsOf[w]) + ")", true});
        }
        // LEX,8h and both doses are defined for A-weighted levels only.
        const bool a = s_.hasA();
        s.rows.push_back({t(Text::Lex8h), a ? db(s_.lex8hDb) : kNoValue, a});
        s.rows.push_back({t(Text::DailyDose), a ? decimal(s_.dailyDosePercent, 2, lang_) + " %" : kNoValue});
        s.rows.push_back({t(Text::OshaDose), a ? decimal(s_.oshaDosePercent, 2, lang_) + " %" : kNoValue});
        const uint64_t(&above)[3] = f_.period.secondsAbove();
        s.rows.push_back({t(Text::SecondsAbove),
                          a ? fill(Text::SecondsAboveValue, lang_,
                                   {std::to_string(above[0]), std::to_string(above[1]), std::to_string(above[2])})
                            : kNoValue});
        if (s_.maxPeakWeighting) {
            const bool c = s_.maxPeakWeighting == 'C';
            s.rows.push_back({t(Text::MaxPeak),
                              std::string("L") + s_.maxPeakWeighting + "peak " + db(s_.maxPeakDb) + ": " +
                                  t(c ? peakClassText(s_.maxPeakDb) : Text::PeakNotCWeighted),
                              c && s_.maxPeakDb >= kPeakActionValuesDb[0]});
        } else {
            s.rows.push_back({t(Text::MaxPeak), kNoValue});
        }
        s.rows.push_back({t(Text::Overloads), std::to_string(s_.overloadSeconds)});
        if (!a) {
            s.notes.push_back(t(Text::NoAWeightedData));
        } else {
            s.notes.push_back(s_.shiftSeconds
                                  ? fill(Text::Lex8hWithTe, lang_, {hoursMinutesSeconds(uint64_t(*s_.shiftSeconds))})
                                  : t(Text::Lex8hWithoutTe));
            if (s_.secondsOf[kWeightingA] != s_.measuredSeconds)
                s.notes.push_back(fill(Text::PartlyAWeighted, lang_, {std::to_string(s_.secondsOf[kWeightingA])}));
            if (s_.missedSeconds) s.notes.push_back(t(Text::OshaMeasuredOnly));
        }
        if (!f_.chartComplete) s.notes.push_back(t(Text::ChartNewestDay));
        return s;
    }

    std::string checkLine(const std::optional<records::CalibrationEvent> &e) const {
        if (!e) return t(Text::CheckNone);
        const std::string measured = e->levelBeforeDb ? decimal(*e->levelBeforeDb, 2, lang_) : kNoValue;
        const std::string deviation = e->deviationDb ? signedDecimal(*e->deviationDb, 2, lang_) : kNoValue;
        std::string line = fill(Text::CheckLine, lang_,
                                {shownTime(e->at.utcMs),
                                 t(e->kind == records::EventKind::Check ? Text::KindCheck : Text::KindCalibration),
                                 decimal(e->lrefDb, 2, lang_), measured, deviation});
        if (e->deviationDb && !records::checkPassed(*e->deviationDb)) line += "; " + t(Text::CheckFailed);
        return line;
    }

    Section calibration() const {
        Section s{t(Text::SectionCalibration), {}, {}};
        const CalibrationChecks &c = f_.checks;
        s.rows.push_back({t(Text::CheckBefore), checkLine(c.before)});
        s.rows.push_back({t(Text::CheckAfter), checkLine(c.after)});
        auto deviation = [](const std::optional<records::CalibrationEvent> &e) {
            return e ? e->deviationDb : std::nullopt;
        };
        const std::optional<double> before = deviation(c.before), after = deviation(c.after);
        if (before && after)
            s.rows.push_back({t(Text::CheckDifference), signedDecimal(*after - *before, 2, lang_) + " dB"});
        s.rows.push_back({t(Text::Verdict), t(verdictText(iso9612Verdict(before, after))), true});
        if (c.during) s.notes.push_back(fill(Text::EventsDuring, lang_, {std::to_string(c.during)}));
        if (!c.problem.empty()) s.notes.push_back(fill(Text::RecordsUnavailable, lang_, {c.problem}));
        if (!c.localOnly.empty()) s.notes.push_back(fill(Text::RecordsLocalOnly, lang_, {c.localOnly}));
        return s;
    }

    const ReportFacts &f_;
    const ExposureSummary &s_;
    Language lang_;
    Document doc_;
};

}  // namespace

void PeriodTally::add(const SecondRecord &s) {
    exposure_.add(s);
    if (!any_ || s.segment != segment_ || s.weighting != weighting_ || s.timeConstant != timeConstant_) {
        if (segments_.size() < kListedSegments)
            segments_.push_back({s.timeMs, s.timeMs + 1000, s.weighting, s.timeConstant, 0});
        else
            ++unlisted_;
        segment_ = s.segment;
        weighting_ = s.weighting;
        timeConstant_ = s.timeConstant;
    }
    if (!any_) firstMs_ = s.timeMs;
    // Seconds follow each other 1 s apart; the time of a poll may wander by a
    // second either way (the device's counter tells missed seconds apart), a
    // pause is longer.
    if (any_ && s.timeMs - lastMs_ > 2000) {
        ++pauses_;
        pausedSeconds_ += uint64_t(s.timeMs - lastMs_ - 1000 + 500) / 1000;
    }
    any_ = true;
    lastMs_ = s.timeMs;
    if (unlisted_ == 0) {
        segments_.back().toMs = s.timeMs + 1000;
        if (s.measured) ++segments_.back().measured;
    }
    if (s.measured && s.weighting == kWeightingA && !std::isnan(s.leq))
        for (std::size_t i = 0; i < std::size(above_); ++i)
            if (s.leq > kActionLines[i]) ++above_[i];
}

std::string recordsSerialOf(const std::string &usbSerial) { return shownSerial(usbSerial); }

CalibrationChecks checksAround(records::RecordStore *store, const std::string &serial, int64_t startMs, int64_t endMs,
                               const std::string &problem) {
    CalibrationChecks c;
    c.problem = problem;
    if (!store) return c;
    std::vector<records::CalibrationEvent> during;
    if (!store->lastCheckBefore(serial, startMs, c.before) || !store->firstCheckAfter(serial, endMs, c.after) ||
        !store->events(during, {serial, startMs, endMs})) {
        c = {};
        c.problem = store->error();
    }
    c.during = during.size();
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
    facts.meta = log.meta;
    facts.chartComplete = seconds <= ring.size();
    return true;
}

Document reportDocument(const ReportFacts &facts, const ReportOptions &options) {
    return Builder(facts, options).build();
}

}  // namespace vt::report
