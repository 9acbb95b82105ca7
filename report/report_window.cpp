// "Raport PDF..." of the level history window: the shown history, or the
// range the user scrolled or zoomed to, as the exposure report.
#include <QBoxLayout>
#include <QPushButton>
#include <ctime>

#include "exposure/level_csv.h"
#include "exposure/level_history_window.h"
#include "platform/dialogs.h"
#include "process/process.h"
#include "records/records.h"
#include "shell/vt_cmd.h"
#include "usblink/TVt40Port.h"
#include "report/report_chart.h"
#include "report/report_contents.h"
#include "report/report_records.h"
#include "widgets/level_chart.h"

namespace vt {

namespace {

constexpr const char *kReportCaption = "Raport PDF...";
constexpr const char *kReportHint = "Raport z pomiaru (PDF): przebieg widoczny na wykresie albo cała historia";
constexpr const char *kReportTitle = "Raport PDF";
constexpr const char *kReportFailed = "Nie można zapisać raportu.";
constexpr const char *kNoSeconds = "Brak zmierzonych sekund w pokazanym przedziale: raport nie powstał.";

}  // namespace

void TLevelHistoryForm::CreateReportButton(QBoxLayout *buttons) {
    ReportButton = new QPushButton(QString::fromUtf8(kReportCaption), this);
    ReportButton->setObjectName(QStringLiteral("ReportButton"));
    ReportButton->setToolTip(QString::fromUtf8(kReportHint));
    buttons->addWidget(ReportButton);
    connect(ReportButton, &QPushButton::clicked, this, [this] { SaveReportClick(); });
}

bool TLevelHistoryForm::SaveReport(const std::string &path, std::string &error) const {
    const LevelHistory *history = History();
    // The whole history while the chart follows it; the shown range once the
    // user scrolled or zoomed to a part of it.
    std::size_t from = 0, to = history ? history->points.size() : 0;
    const ChartView &view = Chart->view();
    if (history && !view.follow) {
        from = history->points.lowerBound(view.fromMs());
        to = history->points.lowerBound(view.endMs);
    }
    if (from >= to) {
        error = kNoSeconds;
        return false;
    }
    const LevelRing &ring = history->points;
    report::ReportFacts facts;
    facts.program = std::string("VtConf ") + programVersion();
    facts.generated = std::time(nullptr);
    // The levels recorded by this program itself: the report names it once.
    facts.meta = levelCsvMetadata(logSource(facts.program), std::time_t(ring[from].timeMs / 1000), ShiftSeconds());
    for (std::size_t i = from; i < to; ++i) {
        facts.period.add(ring[i]);
        noteConditions(facts.meta, ring[i].weighting, ring[i].timeConstant);
    }
    facts.summary = facts.period.summary(ShiftSeconds());
    facts.checks = report::checksFromRecords(records::recordsPath(TVtConfMainForm::RecordsOption),
                                             report::recordsSerialOf(history->serial), facts.period.firstMs(),
                                             facts.period.endMs(), &facts.deviceDescription);
    // A dosimeter the records never saw: the connected one names itself.
    const auto *owner = dynamic_cast<const TVtConfMainForm *>(parentWidget());
    if (facts.deviceDescription.empty() && owner && owner->Port && owner->Port->SerialText == history->serial)
        facts.deviceDescription = owner->Port->DeviceDescription;
    const report::Document doc = report::reportDocument(facts, {});
    return report::saveReportPdf(doc, report::periodChart(ring, facts.period.firstMs(), facts.period.endMs()), path,
                                 error);
}

void TLevelHistoryForm::SaveReportClick() {
    const auto path = platform::dialogs().saveFileName(this, {"raport.pdf", "Dokumenty PDF *.pdf|*.pdf", StartDirectory});
    if (!path) return;
    std::string error;
    if (!SaveReport(*path, error))
        platform::dialogs().messageBox(this, kReportTitle, error == kNoSeconds ? error : std::string(kReportFailed) + "\n" + error,
                                       platform::MsgIcon::Warning, platform::MsgButtons::Ok);
}

}  // namespace vt
