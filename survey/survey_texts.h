// A survey's texts: each finding in Polish and English with the clause of
// ISO 9612:2009 it is judged by, and the figures as `vtconf-report
// --check-survey` prints them (English: text, or JSON). No Qt.
#pragma once

#include <string>

#include "report/report_texts.h"
#include "survey/survey.h"
#include "survey/survey_result.h"

namespace vt::survey {

// The strategy as the report and the check name it, with its clause.
report::Text strategyText(Strategy strategy);
// "task_few_samples", ...: the kind as the JSON names it.
const char *findingName(FindingKind kind);
// "ISO 9612:2009, 9.3" ("ISO 9612:2009, pkt 9.3"); empty for a note no clause asks for.
std::string findingClause(FindingKind kind, report::Language language);
// What the finding says, its task named from the survey.
std::string findingText(const Survey &survey, const Finding &finding, report::Language language);

// The survey's figures and findings, one per line, English.
std::string surveyCheckText(const Survey &survey, const SurveyResult &result);
// The same as JSON (figures unrounded, null where there is none).
std::string surveyCheckJson(const Survey &survey, const SurveyResult &result);

}  // namespace vt::survey
