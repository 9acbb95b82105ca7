// The "Historia poziomu" window: the live session's level history as a chart,
// the exposure since the start below it, and PNG and CSV export. It records
// while live mode lasts and is kept, frozen, after it ends.
#pragma once

#include <QWidget>
#include <string>

#include "exposure/level_history.h"

class QLabel;
class QPushButton;
class QSpinBox;

namespace vt {

class TLevelChart;

// The summary's texts, truncated as the window's numbers are ("___.__" where
// a level has no value). LEX,8h and the dose count only A-weighted levels.
struct ExposureSummary {
    std::string laeqCaption, laeq, lex8h, dose, exposure, overloads;
};
ExposureSummary exposureSummaryOf(const RunningExposure &e, uint32_t overloadSeconds, uint8_t weighting);

// The clock that stamps each point (ms since the epoch); null restores the
// system clock. For tools that replay a session faster than real time.
void SetLevelHistoryClock(int64_t (*now)());

class TLevelHistoryForm : public QWidget {
public:
    explicit TLevelHistoryForm(QWidget *owner);

    void StartSession();               // live mode started: a new, empty history
    void AddPoint(const LevelPoint &p);  // kept only while the session records
    void Freeze();                     // live mode ended: kept, marked, no more points
    bool Recording() const { return recording_; }
    bool Frozen() const { return frozen_; }
    const LevelHistory &History() const { return history_; }

    // Exports; false when the file could not be written.
    bool SavePicture(const std::string &path, QSize size) const;
    bool SaveData(const std::string &path) const;
    // The buttons: ask for a file through the dialog service, then export.
    void SavePictureClick();
    void SaveDataClick();

    TLevelChart *Chart = nullptr;
    QLabel *StateLabel = nullptr;
    QLabel *LaeqCaption = nullptr, *LaeqValue = nullptr, *Lex8hValue = nullptr, *DoseValue = nullptr,
           *ExposureValue = nullptr, *OverloadValue = nullptr;
    QPushButton *FollowButton = nullptr, *PictureButton = nullptr, *DataButton = nullptr;
    QSpinBox *PictureWidth = nullptr, *PictureHeight = nullptr;

private:
    void ShowSummary();
    void ShowState();

    LevelHistory history_;
    bool recording_ = false;
    bool frozen_ = false;
};

}  // namespace vt
