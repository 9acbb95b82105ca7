// The report of an ISO 9612 survey as a document: page 1 the result (LEX,8h
// with U, the directive's verdicts, LCpeak, the checks' verdict, what the
// survey lacks against the standard), then the measurement, the work
// analysis, each task's samples, the uncertainty budget, the instrument and
// calibrator, the calibration checks, the conditions, the chart of each
// sample and the signature line. The calibration checks of the samples are
// found and judged here too. No Qt: the PDF painter lays the document out.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "records/check_rules.h"
#include "records/records.h"
#include "report/report_document.h"
#include "report/report_texts.h"
#include "survey/survey.h"
#include "survey/survey_result.h"

namespace vt::survey {

// A sample's place in the survey: its task (-1: a job-based or full-day
// sample) and its index there.
struct SampleRef {
    int task = -1;
    std::size_t sample = 0;
    bool operator==(const SampleRef &) const = default;
};
// Every sample of a computed survey, task by task, in the survey's order.
std::vector<SampleRef> sampleRefs(const SurveyResult &result);
// "1.2" (task 1, its sample 2) or "2".
std::string sampleLabel(const SampleRef &ref);
const SampleLevel &sampleLevelOf(const SurveyResult &result, const SampleRef &ref);
const Sample &sampleOf(const Survey &survey, const SampleRef &ref);

// Samples of one dosimeter measured between the same two checks: a series of
// measurements as ISO 9612:2009 (5.2) checks it, judged as one measurement.
struct CheckSeries {
    std::string serial;              // as the records keep it
    std::vector<SampleRef> samples;  // in time order
    records::PeriodChecks checks;
};
struct SurveyChecks {
    std::vector<CheckSeries> series;
    std::string problem;    // why the records could not be read; empty when they could
    std::string localOnly;  // why a department's records were this computer's alone; empty otherwise
};
// The checks around each sample, from the store (null: none; `problem` says
// why), the samples grouped into series.
SurveyChecks surveyChecks(records::RecordStore *store, const SurveyResult &result, const std::string &problem = {});
// The checks' verdict over all series: valid when every series is; else
// the verdict of each series that is not, naming its samples.
std::string surveyChecksText(const SurveyChecks &checks, report::Language language);

// What the report says beyond the survey and its figures.
struct SurveyReportFacts {
    std::string surveyPath;  // the survey's file (the logs are named relative to it); empty: not saved
    std::string program;     // what writes the report, with its version
    std::time_t generated = 0;
    std::string deviceDescription;  // the dosimeter as the records know it; empty when not known
    SurveyChecks checks;
};

// The document; its chart captions follow sampleRefs' order.
report::Document surveyDocument(const Survey &survey, const SurveyResult &result, const SurveyReportFacts &facts,
                                report::Language language);

// The chart's height of a sample on the page.
inline constexpr double kSampleChartHeightMm = 48.0;

}  // namespace vt::survey
