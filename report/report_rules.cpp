// Numbers, verdicts and peak classes of the exposure report.
#include "report/report_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "records/check_rules.h"
#include "status/status_rules.h"

namespace vt::report {

namespace {

constexpr const char *kNoValue = "—";

std::string withSeparator(std::string number, Language language) {
    if (language == Language::Polish)
        for (char &c : number)
            if (c == '.') c = ',';
    return number;
}

}  // namespace

std::string decimal(double v, int decimals, Language language) {
    if (!std::isfinite(v)) return kNoValue;
    const double scale = std::pow(10.0, decimals);
    // A nudge far below the last place keeps a value such as 0.29 (0.28999...)
    // at 0.29: binary fractions must not cost a hundredth.
    const double scaled = v * scale;
    double t = std::trunc(scaled + std::copysign(std::max(1e-9, std::fabs(scaled) * 1e-12), scaled)) / scale;
    if (t == 0) t = 0;  // no "-0.00"
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, t);
    return withSeparator(text, language);
}

std::string roundedDecimal(double v, int decimals, Language language) {
    if (!std::isfinite(v)) return kNoValue;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    std::string t = text;
    if (t[0] == '-' && t.find_first_of("123456789") == std::string::npos) t.erase(0, 1);  // no "-0.0"
    return withSeparator(t, language);
}

std::string signedDecimal(double v, int decimals, Language language) {
    const std::string d = decimal(v, decimals, language);
    return std::isfinite(v) && d[0] != '-' ? "+" + d : d;
}

std::string levelNumber(double db, Language language) {
    if (!levelShown(float(db))) return kNoValue;
    const std::string t = levelTextFromDb(float(db));
    return withSeparator(t.substr(t.find_first_not_of(' ')), language);
}

std::string hoursMinutesSeconds(uint64_t s) {
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(s / 3600), unsigned(s / 60 % 60),
                  unsigned(s % 60));
    return text;
}

Verdict iso9612Verdict(std::optional<double> before, std::optional<double> after) {
    if (!before && !after) return Verdict::NoChecks;
    if (!after) return Verdict::NoCheckAfter;
    if (!before) return Verdict::NoCheckBefore;
    return records::driftBetween(*before, *after) ? Verdict::Doubtful : Verdict::Valid;
}

Text verdictText(Verdict v) {
    switch (v) {
    case Verdict::Valid: return Text::VerdictValid;
    case Verdict::Doubtful: return Text::VerdictDoubtful;
    case Verdict::NoChecks: return Text::VerdictNoChecks;
    case Verdict::NoCheckAfter: return Text::VerdictNoCheckAfter;
    case Verdict::NoCheckBefore: return Text::VerdictNoCheckBefore;
    }
    return Text::VerdictNoChecks;
}

Text peakClassText(double peakDb) {
    static constexpr Text kClasses[] = {Text::PeakLowerAction, Text::PeakUpperAction, Text::PeakLimit};
    Text t = Text::PeakBelowAction;
    for (std::size_t i = 0; i < std::size(kPeakActionValuesDb); ++i)
        if (peakDb >= kPeakActionValuesDb[i]) t = kClasses[i];
    return t;
}

}  // namespace vt::report
