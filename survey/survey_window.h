// The "Pomiar ISO 9612" window, opened from the level history window: the
// fields of an ISO 9612 survey, its tasks and their samples (a range of the
// history saved as a log beside the survey, or level logs from files), the
// survey saved and opened, and its PDF report. Its rules are Qt-free
// (survey/survey_form.h, survey_file.h, report/survey_pdf.h); the handlers
// here only move them between the fields and the files.
#pragma once

#include <QDialog>
#include <string>

#include "survey/survey.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace vt {

class TLevelHistoryForm;

class TSurveyForm : public QDialog {
public:
    explicit TSurveyForm(TLevelHistoryForm *history);

    const survey::Survey &Survey() const { return survey_; }
    // The survey's file; empty until it was saved or opened.
    const std::string &SurveyPath() const { return path_; }

    // The buttons. Each asks through the dialog service what it needs.
    void AddTaskClick();
    void ChangeTaskClick();
    void RemoveClick();
    void AddRangeClick();  // the range of the history shown on its chart, as a sample of the chosen task
    void AddFilesClick();  // level logs chosen in a file dialog, each a sample
    void OpenClick();
    void SaveClick();
    void ReportClick();

    // Reads the fields into the survey; false with the reason (Polish).
    bool ReadFields(std::string &error);
    // Saves the survey (the fields read) to `path`; false with the reason.
    bool SaveTo(const std::string &path, std::string &error);
    // Opens the survey at `path`; false with the reason.
    bool OpenFrom(const std::string &path, std::string &error);

    QComboBox *StrategyBox = nullptr, *InstrumentBox = nullptr, *CalibratorClassBox = nullptr;
    QLineEdit *TeEdit = nullptr, *CompanyEdit = nullptr, *WorkplaceEdit = nullptr, *JobEdit = nullptr,
              *WorkersEdit = nullptr, *MeasuredByEdit = nullptr, *NominalDayEdit = nullptr, *MicrophoneEdit = nullptr,
              *InstrumentDateEdit = nullptr, *CalibratorTypeEdit = nullptr, *CalibratorSerialEdit = nullptr,
              *CalibratorDateEdit = nullptr;
    QSpinBox *GroupSizeBox = nullptr;
    QPlainTextEdit *ConditionsEdit = nullptr, *SourcesEdit = nullptr, *EventsEdit = nullptr;
    QTreeWidget *SampleTree = nullptr;
    QLineEdit *TaskNameEdit = nullptr, *TaskDurationEdit = nullptr, *TaskUncertaintyEdit = nullptr;
    QPushButton *AddTaskButton = nullptr, *ChangeTaskButton = nullptr, *RemoveButton = nullptr,
                *AddRangeButton = nullptr, *AddFilesButton = nullptr, *OpenButton = nullptr, *SaveButton = nullptr,
                *ReportButton = nullptr;
    QLabel *PathLabel = nullptr;

private:
    void ShowFields();
    void ShowList();
    void ShowTaskFields();
    // The task the list's selection is in (a task or one of its samples); -1: none.
    int SelectedTask() const;
    // Where new samples go: the chosen task's, or the survey's own list.
    std::vector<survey::Sample> *SampleList(bool tell);
    // A path for the survey when it has none yet: asked; empty when cancelled.
    bool EnsurePath();
    void Warn(const std::string &text);

    TLevelHistoryForm *history_;
    survey::Survey survey_;
    std::string path_;
};

}  // namespace vt
