// The exposure report's rules without Qt: numbers in the report's language,
// the ISO 9612 verdict on the calibration checks around a measurement, and
// the class of a C-weighted peak against the directive's peak values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "report/report_texts.h"

namespace vt::report {

// A number truncated toward zero to `decimals` places (the window's numbers
// are never rounded up), with the language's decimal separator (Polish: comma).
// "—" for a value that is not a number.
std::string decimal(double v, int decimals, Language language);
// A figure rounded to `decimals` places, as ISO 9612 reports its figures
// (LEX,8h to 0.1 dB), with the language's separator; "—" for no number.
std::string roundedDecimal(double v, int decimals, Language language);
// The same with a sign always shown ("+0,12", "-0,40").
std::string signedDecimal(double v, int decimals, Language language);
// A level as its level text shows it (hundredths truncated), in the language;
// "—" where the text is the placeholder.
std::string levelNumber(double db, Language language);
// A time span as H:MM:SS (hours not limited).
std::string hoursMinutesSeconds(uint64_t seconds);

// ---- ISO 9612: the field checks before and after a measurement ---------------

enum class Verdict { Valid, Doubtful, NoChecks, NoCheckAfter, NoCheckBefore };

// The verdict from the deviations (measured level − Lref, dB) of the last
// check before the start and the first after the end; either may be missing.
// Two checks are judged by the records' drift rule (more than 0.5 dB apart).
Verdict iso9612Verdict(std::optional<double> before, std::optional<double> after);
Text verdictText(Verdict v);

// ---- Peaks against 135 / 137 / 140 dB(C) ------------------------------------

inline constexpr double kPeakActionValuesDb[] = {135.0, 137.0, 140.0};
// Below the lower action value, at or above the lower, the upper, the limit.
Text peakClassText(double peakDb);

}  // namespace vt::report
