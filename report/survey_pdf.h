// The PDF report of an ISO 9612 survey: its logs read (each once), the
// calibration checks of its samples found in the records, the document of
// survey/survey_report.h laid out with the chart of each sample. What
// vtconf-report SURVEY.json and the window's "Pomiar ISO 9612..." both call.
#pragma once

#include <string>

#include "report/report_texts.h"
#include "survey/survey.h"

namespace vt::report {

struct SurveyReportRequest {
    std::string surveyPath;   // the survey's file (its logs are named relative to it); empty: not saved
    std::string recordsPath;  // the calibration records store; empty or missing: none
    std::string program;      // what writes the report, with its version
    Language language = Language::Polish;
};

enum class SurveyReportResult {
    Written,
    Refused,  // the survey cannot be computed: `error` names the field at fault
    Failed,   // the file could not be written: `error` says why
};

// Writes the report of `survey` to `pdfPath`. `notice` gets why the report
// names no calibration check (no store, a store that cannot be read), if so;
// `localOnly` why a department's checks were this computer's alone, if so.
SurveyReportResult saveSurveyReport(const survey::Survey &survey, const SurveyReportRequest &request,
                                    const std::string &pdfPath, std::string &error, std::string *notice = nullptr,
                                    std::string *localOnly = nullptr);

}  // namespace vt::report
