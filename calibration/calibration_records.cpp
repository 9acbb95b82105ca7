// Calibration and check records and their result texts.
#include "calibration/calibration_records.h"

#include <cstdio>

#include "calibration/calibration_rules.h"
#include "records/check_rules.h"
#include "records/history.h"

namespace vt {

namespace {

std::string db(double v) { return records::numberOr("%.2f dB", v, ""); }
std::string signedDb(double v) { return records::numberOr("%+.2f dB", v, ""); }
std::string gainWithHex(uint32_t fixed) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", unsigned(fixed));
    return records::gainOr(fixed, "") + " (" + hex + ")";
}

}  // namespace

std::string shownMinute(const records::Timestamp &t) {
    std::string iso = records::isoText(t);
    iso[10] = ' ';
    return iso.substr(0, 16);
}

records::CalibrationEvent calibrationRunEvent(const std::string &serial, const std::string &firmware, double lrefDb,
                                              double measuredDb, float levelOffsetDb, uint32_t gainBefore,
                                              CalibrationOutcome outcome, uint32_t gainAfter) {
    records::CalibrationEvent e;
    e.serial = serial;
    e.firmware = firmware;
    e.kind = records::EventKind::Calibration;
    e.lrefDb = lrefDb;
    e.levelBeforeDb = measuredDb;
    e.deviationDb = measuredDb - lrefDb;
    e.gainBefore = gainBefore;
    e.accepted = outcome == CalibrationOutcome::Written;
    e.gainAfter = e.accepted ? gainAfter : gainBefore;
    e.levelOffsetDb = levelOffsetDb;
    if (!e.accepted) e.reason = records::kReasonCalibrationOutside;
    return e;
}

records::CalibrationEvent checkEvent(const std::string &serial, const std::string &firmware,
                                     const CalibrationCheck &check) {
    records::CalibrationEvent e;
    e.serial = serial;
    e.firmware = firmware;
    e.kind = records::EventKind::Check;
    e.lrefDb = check.lrefDb;
    e.levelBeforeDb = check.levelDb;
    e.deviationDb = check.deviationDb;
    e.gainBefore = e.gainAfter = check.gain;
    e.levelOffsetDb = check.levelOffsetDb;
    e.accepted = check.passed;
    if (!e.accepted) e.reason = records::kReasonCheckOutside;
    return e;
}

records::CalibrationEvent levelAfterEvent(const records::CalibrationEvent &calibration, double levelDb) {
    records::CalibrationEvent e;
    e.serial = calibration.serial;
    e.firmware = calibration.firmware;
    e.kind = records::EventKind::Check;
    e.lrefDb = calibration.lrefDb;
    e.levelBeforeDb = levelDb;
    e.deviationDb = levelDb - calibration.lrefDb;
    e.gainBefore = e.gainAfter = calibration.gainAfter;
    e.levelOffsetDb = calibration.levelOffsetDb;
    e.accepted = records::checkPassed(*e.deviationDb);
    if (!e.accepted) e.reason = records::kReasonCheckOutside;
    e.follows = calibration.uuid;
    return e;
}

std::optional<CheckDrift> driftOf(const records::CalibrationEvent &check,
                                  const std::optional<records::CalibrationEvent> &reference) {
    if (!reference || !check.deviationDb) return std::nullopt;
    if (records::isAdjustment(*reference)) return CheckDrift{0, false, true, reference->at};
    const std::optional<double> previous = records::referenceDeviation(*reference);
    if (!previous) return std::nullopt;
    return CheckDrift{records::driftDb(*previous, *check.deviationDb),
                      records::driftBetween(*previous, *check.deviationDb), false, reference->at};
}

std::optional<CheckDrift> driftFromRecords(records::RecordStore *store, const records::CalibrationEvent &check) {
    std::vector<records::CalibrationEvent> events;
    if (!store || !store->events(events, {check.serial})) return std::nullopt;
    return driftOf(check, records::lastReference(events, check.serial));
}

std::string calibrationResultTextPl(const records::CalibrationEvent &e) {
    std::string t = "Kalibracja zakończona.\n";
    t += "Poziom przed kalibracją (wzmocnienie 1): " + db(e.levelBeforeDb.value_or(0)) + "\n";
    t += "Poziom odniesienia Lref: " + db(e.lrefDb) + "\n";
    if (auto c = records::correctionDb(e.gainBefore.value_or(0), e.gainAfter.value_or(0)))
        t += "Korekta wzmocnienia: " + signedDb(*c) + "\n";
    t += "Nowe wzmocnienie: " + gainTextPl(e.gainAfter.value_or(0)) + "\n";
    t += "Poprzednie wzmocnienie: " + gainTextPl(e.gainBefore.value_or(0));
    return t;
}

std::string rejectionLinePl(const records::CalibrationEvent &e) {
    return "Zmierzony poziom: " + db(e.levelBeforeDb.value_or(0)) +
           ", odchyłka od Lref: " + signedDb(e.deviationDb.value_or(0)) + ".";
}

std::string checkResultTextPl(const records::CalibrationEvent &e, const std::optional<CheckDrift> &drift) {
    std::string t = e.accepted ? "Sprawdzenie zaliczone."
                               : "Sprawdzenie niezaliczone: poziom różni się od Lref o "
                                 "więcej niż 0.5 dB.";
    t += "\nZmierzony poziom: " + db(e.levelBeforeDb.value_or(0)) + "\nPoziom odniesienia Lref: " + db(e.lrefDb) +
         "\nOdchyłka: " + signedDb(e.deviationDb.value_or(0));
    if (drift && drift->afterCalibration) {
        t += "\nPierwsze sprawdzenie po kalibracji (" + shownMinute(drift->previousAt) +
             "): porównane z Lref, bez porównania z wcześniejszymi sprawdzeniami.";
    } else if (drift) {
        t += "\nZmiana od poprzedniego sprawdzenia (" + shownMinute(drift->previousAt) +
             "): " + signedDb(drift->driftDb);
        if (drift->flagged) t += "\nDRYF: " + std::string(kDriftDoubtPl) + ".";
    }
    return t;
}

std::string recordWhereTextPl(bool recorded, const std::string &path) {
    return recorded ? "Zapisano w historii kalibracji: " + path : "Nie zapisano w historii kalibracji.";
}

std::string recordsProblemTextPl(const std::string &problem) {
    return "Historia kalibracji jest niedostępna; praca z dozymetrem trwa dalej.\n" + problem;
}

std::string gainTextPl(uint32_t fixed) {
    const std::string number = records::gainOr(fixed, "");
    const std::optional<double> dB = records::correctionDb(kUnityCalibrationGain, fixed);
    return dB ? number + " (" + signedDb(*dB) + ")" : number;
}

std::string reasonTextPl(const std::string &reason) {
    if (reason == records::kReasonCalibrationOutside) return "poziom różni się od Lref o więcej niż 2.5 dB";
    if (reason == records::kReasonCheckOutside) return "poziom różni się od Lref o więcej niż 0.5 dB";
    return reason;
}

std::string checkProgressTextPl(const CheckSetup &setup, const DeviceStatus &status) {
    const uint32_t seconds = status.seconds();
    std::string t = "Sprawdzanie: ";
    t += seconds < kCalibrationSettleSeconds ? "do końca " + std::to_string(kCalibrationSettleSeconds - seconds) + " s"
                                             : std::string("czekam na poziom");
    if (status.leq1s() > 0.0f) t += ", poziom " + db(checkResultOf(setup, status, CheckEnd::Measured).levelDb);
    return t;
}

std::string lastCheckTextPl(const std::optional<records::CalibrationEvent> &lastCheck, bool historyAvailable) {
    std::string t = "Ostatnie sprawdzenie: ";
    if (!historyAvailable) return t + "historia niedostępna";
    if (!lastCheck) return t + "brak w historii";
    const bool passed = lastCheck->deviationDb ? records::checkPassed(*lastCheck->deviationDb) : lastCheck->accepted;
    return t + shownMinute(lastCheck->at) + ", " + (passed ? "zaliczone" : "niezaliczone");
}

std::vector<std::string> checkInstructionLinesPl() {
    const std::string tolerance = records::numberOr("%.2f", records::kCheckToleranceDb, "");
    return {
        "Sprawdzenie kalibracji (ramka poniżej)",
        "nie zmienia ustawień dozymetru:",
        "1. Nałóż kalibrator na mikrofon i włącz go.",
        "2. Wpisz jego poziom w pole Lref w ramce.",
        "3. Naciśnij przycisk \"Sprawdź\". Po " + std::to_string(kCalibrationSettleSeconds) + " s",
        "   pomiaru wynik pokaże, czy poziom różni się",
        "   od Lref o nie więcej niż " + tolerance + " dB.",
        "4. Wynik trafia do historii kalibracji",
        "   (przycisk \"Historia\").",
    };
}

std::string calibrationResultTextEn(const records::CalibrationEvent &e) {
    std::string t = "level before " + db(e.levelBeforeDb.value_or(0)) + " (at gain 1)\n";
    t += "reference    " + db(e.lrefDb) + "\n";
    t += "deviation    " + signedDb(e.deviationDb.value_or(0)) + "\n";
    if (auto c = records::correctionDb(e.gainBefore.value_or(0), e.gainAfter.value_or(0)))
        t += "correction   " + signedDb(*c) + "\n";
    if (e.levelAfterDb) t += "level after  " + db(*e.levelAfterDb) + " (with the new gain)\n";
    t += "old gain     " + gainWithHex(e.gainBefore.value_or(0)) + "\n";
    t += "new gain     " + gainWithHex(e.gainAfter.value_or(0)) + "\n";
    return t;
}

std::string checkResultTextEn(const records::CalibrationEvent &e, const std::optional<CheckDrift> &drift) {
    std::string t = std::string("check        ") +
                    (e.accepted ? "passed" : "FAILED (more than 0.5 dB from the reference)") + "\n";
    t += "level        " + db(e.levelBeforeDb.value_or(0)) + "\n";
    t += "reference    " + db(e.lrefDb) + "\n";
    t += "deviation    " + signedDb(e.deviationDb.value_or(0)) + "\n";
    t += "gain         " + gainWithHex(e.gainBefore.value_or(0)) + "\n";
    if (drift && drift->afterCalibration) {
        t += "drift        none: the first check since the calibration of " + records::isoText(drift->previousAt) +
             ", compared with the reference\n";
    } else if (drift) {
        t += "drift        " + signedDb(drift->driftDb) + " since the check of " + records::isoText(drift->previousAt) +
             "\n";
        if (drift->flagged) t += "DRIFT: ISO 9612: results between these checks are in doubt\n";
    }
    return t;
}

std::string recordWhereTextEn(bool recorded, const std::string &path) {
    return recorded ? "recorded in " + path : "not recorded";
}

}  // namespace vt
