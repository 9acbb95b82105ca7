// "Historia kalibracji": the calibrations and checks of the connected
// dosimeter, newest first, with drift flags; exported as CSV.
#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "records/department.h"
#include "records/records.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace vt {

class TCalibrationHistoryForm : public QDialog {
public:
    explicit TCalibrationHistoryForm(QWidget *owner);

    // Reads the history of `serial` (all devices when empty) from `store`
    // (null: none to show, `problem` says why) and fills the table.
    void Load(records::RecordStore *store, const std::string &serial, const std::string &problem);
    // The department store `shown` is asked; its answer: every workstation's
    // history, or a note that this computer's alone is shown.
    void AwaitDepartment(const std::string &shown);
    void LoadDepartment(const records::DepartmentWorker::History &h, const std::string &shown);
    void ExportCsv();  // "Eksportuj CSV"

    QLabel *Label1 = nullptr;  // device and file
    QTableWidget *Grid = nullptr;
    QPushButton *Button1 = nullptr;  // "Eksportuj CSV"
    QPushButton *Button2 = nullptr;  // "Zamknij"

private:
    void FitWidth();
    void Fill(const std::string &head);

    std::string serial_, head_;                      // the dosimeter shown (empty: all); the line above the table
    std::vector<records::CalibrationEvent> events_;  // oldest first
    std::vector<std::optional<double>> drifts_;
};

}  // namespace vt
