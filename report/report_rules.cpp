// The report's figures and the texts of its judgements.
#include "report/report_rules.h"

#include <cmath>

#include "exposure/level_csv.h"

namespace vt::report {

namespace {

constexpr const char *kNoValue = "—";

char pointOf(Language language) { return language == Language::Polish ? ',' : '.'; }

// "85 dB(A)", "135 dB(C)": the directive's values are whole decibels.
std::string valueText(double db, bool peak) { return std::to_string(std::lround(db)) + (peak ? " dB(C)" : " dB(A)"); }

std::string actionText(const DirectiveJudgement &j, const DirectiveValues &v, bool peak, Language language) {
    static constexpr Text kTexts[] = {Text::ActionBelow, Text::ActionLowerReached, Text::ActionLowerExceeded,
                                      Text::ActionUpperReached, Text::ActionUpperExceeded};
    return fill(kTexts[std::size_t(j.level)], language, {valueText(v.lower, peak), valueText(v.upper, peak)});
}

}  // namespace

std::string figureText(figures::Figure figure, double value, Language language, bool sign) {
    return figures::text(figure, value, {.point = pointOf(language), .sign = sign, .none = kNoValue});
}

std::string levelNumber(double db, Language language) {
    return figureText(figures::Figure::ExposureLevel, db, language);
}

std::string shownTime(int64_t ms) {
    std::string t = isoLocalTime(std::time_t(ms / 1000));
    if (t.size() > 10 && t[10] == 'T') t[10] = ' ';
    return t;
}

std::string timeOfDay(int64_t ms) { return shownTime(ms).substr(11, 8); }

std::string checkEventText(const records::CalibrationEvent &e, Language language) {
    using figures::Figure;
    const std::string measured = e.levelBeforeDb ? figureText(Figure::CheckLevel, *e.levelBeforeDb, language)
                                                 : kNoValue;
    const std::string deviation = e.deviationDb ? figureText(Figure::CheckLevel, *e.deviationDb, language, true)
                                                : kNoValue;
    const bool check = e.kind == records::EventKind::Check;
    std::string line = fill(Text::CheckLine, language,
                            {shownTime(e.at.utcMs), text(check ? Text::KindCheck : Text::KindCalibration, language),
                             figureText(Figure::CheckLevel, e.lrefDb, language), measured, deviation});
    if (!check)
        line += std::string("; ") + text(e.accepted ? Text::CalibrationAdjusted : Text::CalibrationRejected, language);
    else if (e.deviationDb && !records::checkPassed(*e.deviationDb))
        line += std::string("; ") + text(Text::CheckFailed, language);
    return line;
}

std::string checkVerdictText(const records::CheckVerdict &v, bool adjustedAfter, Language language) {
    if (v.valid()) return text(Text::VerdictValid, language);
    if (v.discard()) {
        std::string reasons;
        auto add = [&](const std::string &reason) { reasons += (reasons.empty() ? "" : "; ") + reason; };
        if (v.hasBefore && !v.beforePassed) add(text(Text::RuleBeforeFailed, language));
        if (v.hasAfter && !v.afterPassed) add(text(Text::RuleAfterFailed, language));
        if (v.differenceHundredths && !v.differenceWithin())
            add(fill(Text::RuleDifference, language,
                     {figureText(figures::Figure::CheckLevel, std::fabs(double(*v.differenceHundredths)) / 100.0,
                                 language)}));
        return fill(Text::VerdictDiscard, language, {reasons});
    }
    if (!v.hasBefore && !v.hasAfter) return text(Text::VerdictNoChecks, language);
    if (!v.hasAfter) return text(adjustedAfter ? Text::VerdictAdjustedAfter : Text::VerdictNoCheckAfter, language);
    return text(Text::VerdictNoCheckBefore, language);
}

std::string dailyExposureText(const DirectiveJudgement &j, Language language) {
    return actionText(j, kDailyExposureValues, false, language);
}

std::string peakText(const DirectiveJudgement &j, Language language) {
    return actionText(j, kPeakValues, true, language);
}

std::string limitText(const DirectiveJudgement &j, double limitDb, bool peak, Language language) {
    const std::string value = valueText(limitDb, peak);
    return fill(j.aboveLimitUnprotected ? Text::LimitAboveUnprotected : Text::LimitNotJudged, language, {value});
}

}  // namespace vt::report
