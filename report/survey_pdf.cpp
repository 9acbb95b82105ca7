// A survey's report: the logs read once, each sample's seconds kept for its
// chart, the checks from the records, the PDF written.
#include "report/survey_pdf.h"

#include <ctime>
#include <memory>
#include <vector>

#include "exposure/level_history.h"
#include "report/report_chart.h"
#include "report/report_contents.h"
#include "report/report_pdf.h"
#include "report/report_records.h"
#include "survey/survey_report.h"
#include "survey/survey_result.h"

namespace vt::report {

SurveyReportResult saveSurveyReport(const survey::Survey &survey, const SurveyReportRequest &request,
                                    const std::string &pdfPath, std::string &error, std::string *notice,
                                    std::string *localOnly) {
    // Each sample's seconds, in the order of sampleRefs: task by task.
    std::vector<std::size_t> firstOfTask;
    std::size_t count = 0;
    for (const survey::Task &task : survey.tasks) {
        firstOfTask.push_back(count);
        count += task.samples.size();
    }
    const bool tasked = survey.strategy == survey::Strategy::Task;
    std::vector<std::vector<SecondRecord>> seconds(tasked ? count : survey.samples.size());
    survey::SurveyResult result;
    const bool computed = survey::evaluateSurvey(
        survey, result, error, survey::openLogFile, [&](int task, std::size_t sample, const SecondRecord &s) {
            seconds[task >= 0 ? firstOfTask[std::size_t(task)] + sample : sample].push_back(s);
        });
    if (!computed) return SurveyReportResult::Refused;

    survey::SurveyReportFacts facts;
    facts.surveyPath = request.surveyPath;
    facts.program = request.program;
    facts.generated = std::time(nullptr);
    std::string problem;
    const std::unique_ptr<records::RecordStore> store = reportRecords(request.recordsPath, problem);
    facts.checks = survey::surveyChecks(store.get(), result, problem);
    if (store) facts.checks.localOnly = localOnlyNote(*store);
    const std::vector<survey::SampleRef> refs = survey::sampleRefs(result);
    if (store && !refs.empty())
        facts.deviceDescription =
            deviceDescriptionOf(*store, recordsSerialOf(survey::sampleLevelOf(result, refs.front()).meta.serial));
    if (notice) *notice = facts.checks.problem;
    if (localOnly) *localOnly = facts.checks.localOnly;

    // The charts: a ring as large as each sample (a day's ring each would
    // hold a day of memory per sample).
    std::vector<std::unique_ptr<LevelRing>> rings;
    std::vector<ChartPainter> charts;
    for (std::size_t i = 0; i < refs.size() && i < seconds.size(); ++i) {
        auto ring = std::make_unique<LevelRing>(std::max<std::size_t>(seconds[i].size(), 1));
        for (const SecondRecord &s : seconds[i]) ring->push(s);
        std::vector<SecondRecord>().swap(seconds[i]);
        const survey::SampleLevel &level = survey::sampleLevelOf(result, refs[i]);
        charts.push_back(periodChart(*ring, level.startMs, level.endMs, request.language));
        rings.push_back(std::move(ring));
    }
    const Document doc = survey::surveyDocument(survey, result, facts, request.language);
    return saveReportPdf(doc, charts, pdfPath, error) ? SurveyReportResult::Written : SurveyReportResult::Failed;
}

}  // namespace vt::report
