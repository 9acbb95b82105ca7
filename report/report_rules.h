// The exposure report's rules without Qt: its figures in the report's
// language, and the texts of the judgements made by the rules of records/
// (the ISO 9612 verdict on the calibration checks) and exposure/ (the
// directive's values for LEX,8h and the peak).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exposure/exposure.h"
#include "records/check_rules.h"
#include "report/report_texts.h"
#include "text/figures.h"

namespace vt::report {

// A figure as text/figures makes it, with the language's decimal separator
// (Polish: comma); "—" for a value that is not a number.
std::string figureText(figures::Figure figure, double value, Language language, bool sign = false);
// A level as the report states it (0.1 dB), "—" without one.
std::string levelNumber(double db, Language language);
// "2026-12-14 09:30:05+01:00": a moment (UTC ms) as local ISO time, readable.
std::string shownTime(int64_t ms);
// "09:30:05": its local time of day.
std::string timeOfDay(int64_t ms);

// ---- ISO 9612: the field checks before and after a measurement ---------------

// A calibration or check as a line: when, what, Lref, the level measured and
// its deviation, and whether it passed or was accepted.
std::string checkEventText(const records::CalibrationEvent &e, Language language);

// The verdict's text: valid, to be discarded (saying which rule failed), or
// unconfirmed for want of a check before or after.
std::string checkVerdictText(const records::CheckVerdict &verdict, bool adjustedAfter, Language language);

// ---- Directive 2003/10/EC ------------------------------------------------------

// "> 85 dB(A): upper action value exceeded" for LEX,8h, and the same for the
// C-weighted peak against 135 / 137 dB(C).
std::string dailyExposureText(const DirectiveJudgement &j, Language language);
std::string peakText(const DirectiveJudgement &j, Language language);
// The sentence on the limit value: judged with hearing protection (art. 3(2)),
// which the measurement does not include; whether the figure is above it.
std::string limitText(const DirectiveJudgement &j, double limitDb, bool peak, Language language);

}  // namespace vt::report
