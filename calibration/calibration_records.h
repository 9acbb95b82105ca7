// What a calibration run or a check leaves in the records, and the texts that
// tell the user the result (Polish for the window, English for vtconf-cli).
// One place for both programs. No Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calibration/calibration_check.h"
#include "calibration/live_ops.h"
#include "records/records.h"

namespace vt {

// A calibration run: `measuredDb` is the level read at gain 1 with the level
// offset added; gainAfter is the new gain (Written) or the old one.
records::CalibrationEvent calibrationRunEvent(const std::string &serial, const std::string &firmware, double lrefDb,
                                              double measuredDb, float levelOffsetDb, uint32_t gainBefore,
                                              CalibrationOutcome outcome, uint32_t gainAfter);
// A check that measured a level.
records::CalibrationEvent checkEvent(const std::string &serial, const std::string &firmware,
                                     const CalibrationCheck &check);
// The first settled level once a calibration's new gain is in force, as a
// check of its own against the same Lref that names the calibration.
records::CalibrationEvent levelAfterEvent(const records::CalibrationEvent &calibration, double levelDb);

// The drift of a new check against its device's last reference (the rule of
// records/check_rules.h): the previous check, or an accepted calibration
// after which it is the first check and shows no drift; nothing when there is
// neither.
struct CheckDrift {
    double driftDb = 0;
    bool flagged = false;
    bool afterCalibration = false;  // the reference is a calibration: a new chain begins
    records::Timestamp previousAt;
};
std::optional<CheckDrift> driftOf(const records::CalibrationEvent &check,
                                  const std::optional<records::CalibrationEvent> &reference);
// The same against the device's events in the store, read before the check
// is appended (null store: nothing).
std::optional<CheckDrift> driftFromRecords(records::RecordStore *store, const records::CalibrationEvent &check);

// ---- window texts (Polish) ----

// Local time to the minute without the offset, as a user reads it.
std::string shownMinute(const records::Timestamp &t);
// What a drift between two checks means for the measurements between them.
inline constexpr const char *kDriftDoubtPl = "ISO 9612: wyniki pomiarów między tymi sprawdzeniami są wątpliwe";
inline constexpr const char *kCalibrationDoneTitle = "Kalibracja";
inline constexpr const char *kCheckTitle = "Sprawdzenie kalibracji";
inline constexpr const char *kRecordsWarningTitle = "Historia kalibracji";
// The accepted run: level before, Lref, correction, new gain.
std::string calibrationResultTextPl(const records::CalibrationEvent &e);
// The line a rejected run adds under the fixed error text.
std::string rejectionLinePl(const records::CalibrationEvent &e);
std::string checkResultTextPl(const records::CalibrationEvent &e, const std::optional<CheckDrift> &drift);
// Where the record went: the file, or that it was not kept.
std::string recordWhereTextPl(bool recorded, const std::string &path);
inline constexpr const char *kCheckNoLevelText =
    "Dozymetr nie zmierzył poziomu. Sprawdź czy kalibrator został włączony oraz czy został poprawnie nasunięty "
    "na mikrofon.";
std::string recordsProblemTextPl(const std::string &problem);
// A gain as the window shows it: the number and what it does in dB, e.g.
// "0.8610 (-1.30 dB)".
std::string gainTextPl(uint32_t fixed);
// The stored reason of an event that was not accepted, in Polish where it is
// one of ours; another program's reason as it stands.
std::string reasonTextPl(const std::string &reason);

// ---- the check's controls on "Kalibracja" (Polish) ----
// While a check waits: the seconds left of its settling time, then the level
// so far (as the result shows it, at the device's own gain).
std::string checkProgressTextPl(const CheckSetup &setup, const DeviceStatus &status);
// The device's last check: when, passed or failed; nothing recorded, or no
// history to ask (`historyAvailable` false).
std::string lastCheckTextPl(const std::optional<records::CalibrationEvent> &lastCheck, bool historyAvailable);
// The lines the calibration instructions gain for the check.
std::vector<std::string> checkInstructionLinesPl();

// ---- vtconf-cli texts (English) ----
std::string calibrationResultTextEn(const records::CalibrationEvent &e);
std::string checkResultTextEn(const records::CalibrationEvent &e, const std::optional<CheckDrift> &drift);
std::string recordWhereTextEn(bool recorded, const std::string &path);

}  // namespace vt
