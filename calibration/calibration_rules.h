// Rules of the live view and the calibration run on plain values: texts of the
// three live windows, the exposure (dose) text, and the numbers of a
// calibration (amplitudes, ratio, acceptance, fixed-point gain). No Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "status/DeviceStatus.h"

namespace vt {

// ---- Live windows ----------------------------------------------------------------

// LiveWindow as the views use it: -1 (nothing chosen yet) and anything unknown
// count as window 1 (index 0).
enum LiveWindowIndex : int { LiveWindow1 = 0, LiveWindow2 = 1, LiveWindow3 = 2 };
int liveWindowOf(int liveWindow);

// Letters of the weighting (A, C, Z) and time constant (F, S, I) for a
// selector index; no selection (-1) and unknown indexes count as the first.
char weightingLetter(int index);
char timeConstantLetter(int index);

// The unit of window 3's exposure: pascal squared hours (UTF-8, with a real
// superscript two).
inline constexpr const char *kExposureUnit = "Pa\u00B2h";

// Captions a window sets; nothing where the window leaves a label as it is.
struct LiveCaptions {
    std::string level;                      // Label5: "AFeq1", W T "eq1", W T "eq"
    std::string second;                     // Label11: "Ref" or W T "mn"
    std::optional<std::string> maximum;     // Label58: W T "mx"
    std::optional<std::string> peak;        // Label62: "CPk" / "ZPk"
    std::optional<std::string> rowFive;     // Label61: "O" / "E"
    std::optional<std::string> rowFiveSub;  // Label66: "vr" / empty
    std::optional<std::string> unit;        // Label68: empty / Pa²h
};
LiveCaptions liveCaptions(int liveWindow, int weightingIndex, int timeConstantIndex);

// ---- Live values -------------------------------------------------------------------

// The window-3 Leq: the mean square EnergyTotal / Seconds in single precision,
// "___.__" when the sum or the seconds are 0.
std::string windowThreeLeqText(float energyTotal, uint32_t seconds, float levelOffsetDb);

// The dose of window 3 in Pa²h, "%3u.%03u", truncated; no placeholder (a zero
// sum is "  0.000"). An exposure that cannot be printed (negative, not a
// number, beyond 32 bits) shows "___.___".
std::string doseText(double energyTotal, float levelOffsetDb);

// Label67 on entering window 3: AuxTotal / Seconds in single precision,
// "%3u.%02u" truncated, no zero placeholder; "___.___" when Seconds is 0.
std::string auxTotalText(uint32_t auxTotal, uint32_t seconds);

// What one status reply shows in the live view, for a window.
struct LiveValues {
    std::string level;                    // Label1
    bool levelIsValue = false;            // Label1 holds a real level (window 1 enables "Start")
    std::optional<std::string> minimum;   // Label56 (windows 2, 3)
    std::optional<std::string> maximum;   // Label59
    std::optional<std::string> peak;      // Label63
    std::optional<std::string> exposure;  // Label67 (window 3)
    std::optional<bool> overloadSecond;   // JvLED16 (window 2)
    std::optional<bool> overloadTotal;    // JvLED17 (window 2)
};
LiveValues liveValues(const DeviceStatus &status, int liveWindow, float levelOffsetDb);

// ---- Calibration -----------------------------------------------------------------------

// Acceptance window of the amplitude ratio: the ratios of -2.5 dB and +2.5 dB,
// both excluded.
inline constexpr double kCalibrationRatioLow = 0.74989;
inline constexpr double kCalibrationRatioHigh = 1.3335;
inline constexpr uint32_t kCalibrationSettleSeconds = 5;  // the run reads a level from this second on
// The calibrator's reference level Lref may be set within these (dB).
inline constexpr double kLrefMinimumDb = 93.5, kLrefMaximumDb = 94.5;

// 10^(0.05·db) truncated to a whole unsigned number (clamped to 32 bits; 0 for
// a level that is not a number).
uint32_t calibrationAmplitude(double db);
// Ratio of the truncated amplitudes of the target and the measured level; 0
// when the measured amplitude is 0.
double calibrationRatio(double measuredDb, double targetDb);
bool calibrationAccepted(double ratio);
// ratio · 2^30 truncated to the device's 2.30 fixed-point gain (clamped to 32 bits).
uint32_t calibrationGainFixed(double ratio);

// The calibration wait is over once the status has counted enough seconds and
// holds a level.
bool calibrationLevelReady(const DeviceStatus &status);

inline constexpr const char *kCalibrationErrorTitle = "Błąd kalibracji";
inline constexpr const char *kCalibrationErrorText =
    "Sprawdź czy kalibrator został włączony oraz czy został poprawnie nasunięty na mikrofon.";

}  // namespace vt
