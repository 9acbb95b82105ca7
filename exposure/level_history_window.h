// The "Historia poziomu" window: a dosimeter's level history as a chart, the
// exposure figures over it below, and PNG and CSV export. Each dosimeter has
// its own history for the program's run; live mode appends to it, and after
// live mode it stays, frozen, until the next live run of that dosimeter.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "exposure/level_csv.h"
#include "exposure/level_history.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

namespace vt {

class TLevelChart;
class TSurveyForm;

// The summary's texts, as text/figures makes them; "—" where a figure is not
// defined for the seconds kept (A-only figures of C/Z data).
struct ExposureSummaryTexts {
    std::string leq[kWeightings];  // LAeq, LCeq, LZeq
    std::string lexCaption, lex8h, dose, osha, exposure, peak, overloads, time;
};
ExposureSummaryTexts exposureSummaryTexts(const ExposureSummary &s);

// The clock that stamps each second (ms since the epoch); null restores the
// system clock. For tests and tools that replay a session.
void setLevelHistoryClock(int64_t (*now)());
int64_t levelHistoryNowMs();

// No status for this long: the newest value is stale.
inline constexpr int64_t kStaleAfterMs = 2000;

class TLevelHistoryForm : public QWidget {
public:
    explicit TLevelHistoryForm(QWidget *owner);

    // Live mode started with the dosimeter of `serial`: its history shows and records.
    void StartSession(const std::string &serial);
    // The second of a good status reply (conditions and serial set).
    void AddSecond(const SecondRecord &second);
    // The user changed weighting, time constant or live window: a new segment.
    void BreakSegment();
    void Freeze();  // live mode ended or the link was lost: kept, marked, no more seconds
    // Checks whether the newest value has gone stale; true while it is.
    bool CheckStale();
    bool Recording() const { return recording_; }
    bool Frozen() const { return frozen_; }
    bool Stale() const { return stale_; }
    // The history shown; null before the first live run.
    const LevelHistory *History() const { return history_; }
    const LevelHistories &Histories() const { return histories_; }
    // The effective duration Te in seconds, if set.
    std::optional<double> ShiftSeconds() const;
    // Te, if set and the history fits in it (see shiftProblem).
    std::optional<double> AllowedShiftSeconds() const;

    // Exports; false when the file could not be written.
    bool SavePicture(const std::string &path, QSize size) const;
    bool SaveData(const std::string &path) const;
    // The buttons: ask for a file through the dialog service, then export.
    void SavePictureClick();
    void SaveDataClick();
    // The exposure report (PDF) of the history's exposure seconds, or of those
    // of the range on the chart once the user scrolled or zoomed. Refused
    // (nothing written, `error` the whole message) without exposure seconds or
    // with a Te they do not fit in; Failed when the file could not be written.
    enum class ReportResult { Written, Refused, Failed };
    ReportResult SaveReport(const std::string &path, std::string &error) const;
    void SaveReportClick();
    // The seconds [from, to) of the history a report or a survey's sample
    // takes: of the whole history the one measurement (between checks), of
    // the range on the chart once the user scrolled or zoomed its exposure
    // seconds. Empty without a history.
    std::pair<std::size_t, std::size_t> SelectedRange() const;
    // The seconds [from, to) of the history as a level log's text.
    std::string DataText(std::size_t from, std::size_t to) const;
    // "Pomiar ISO 9612...": the survey window, made on first use.
    void SurveyClick();

    // Called when the newest value goes stale.
    std::function<void()> onStale;
    // The firmware text of a dosimeter, for its CSV's metadata.
    void NoteFirmware(const std::string &serial, const std::string &firmware) {
        histories_.of(serial).firmware = firmware;
    }
    // Device details for the CSV's metadata.
    float LevelOffsetDb = 0, CalibrationGain = 0;

    TLevelChart *Chart = nullptr;
    QLabel *StateLabel = nullptr;
    QLabel *LeqValue[kWeightings] = {};
    QLabel *LexCaption = nullptr, *Lex8hValue = nullptr, *DoseValue = nullptr, *OshaValue = nullptr,
           *ExposureValue = nullptr, *PeakValue = nullptr, *OverloadValue = nullptr, *TimeValue = nullptr;
    QDoubleSpinBox *ShiftHours = nullptr;  // Te; 0: none
    QCheckBox *PeakLinesBox = nullptr;     // the peak action values on the chart
    QPushButton *FollowButton = nullptr, *PictureButton = nullptr, *DataButton = nullptr;
    QPushButton *ReportButton = nullptr;  // "Raport PDF..."
    QPushButton *SurveyButton = nullptr;  // "Pomiar ISO 9612..."
    TSurveyForm *SurveyForm = nullptr;
    QSpinBox *PictureWidth = nullptr, *PictureHeight = nullptr;
    QTimer *StaleTimer = nullptr;

private:
    // The history's dosimeter and `program`, for a log's or a report's metadata.
    LevelLogSource logSource(const std::string &program) const;
    void ShowSummary();
    void ShowState();
    // The first second of what a picture or a report shows (the shown range
    // once the user scrolled or zoomed), and a file name for it.
    std::size_t ShownFrom() const;
    std::string SuggestedName(const char *stem, const char *extension, std::size_t from) const;

    LevelHistories histories_;
    LevelHistory *history_ = nullptr;
    bool recording_ = false;
    bool frozen_ = false;
    bool stale_ = false;
    int64_t lastSecondMs_ = 0;  // clock time of the last status that brought a second
};

}  // namespace vt
