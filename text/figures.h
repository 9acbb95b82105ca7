// The texts of every figure the programs show or write (the window's
// summaries and result boxes, vtconf-cli, the CSV files, the report): one
// rounding rule, one precision per kind of figure, the decimal point of the
// medium. The same figure shows the same digits wherever it appears at the
// same precision. The live labels of the main window are not figures of this
// kind: they keep levelText's cut hundredths. No Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vt::figures {

enum class Figure : uint8_t {
    ExposureLevel,  // LAeq,T, LCeq,T, LZeq,T, LEX,8h, the peak maxima
    SecondLevel,    // a level of one second (Leq, min, max, peak)
    CheckLevel,     // a calibrator's level, Lref, a check's deviation, a drift
    DosePercent,    // the daily dose and the OSHA dose, %
    ExposurePa2h,   // the sound exposure E, Pa²h
    Gain,           // the calibration gain (1.0: unity)
    LevelOffset,    // the device's level offset, dB
    Uncertainty,    // an ISO 9612 uncertainty or its part (U, u, u1, u2, u3, c1·u1), dB
    Coefficient,    // an ISO 9612 sensitivity coefficient (c1a, c1b per hour)
};

// Who reads it: a person (window, vtconf-cli, report) or a program (a file's
// column, read back). A file keeps a place more of the exposure figures.
enum class Medium : uint8_t { Shown, Data };

// Decimal places: exposure levels 0.1 dB as ISO 9612:2009 reports them
// (clause 15 e)) and 0.01 dB in files; every other level 0.01 dB; doses
// 0.01 % (0.001 % in files); E 0.001 Pa²h; the gain 0.000001; an
// uncertainty 0.1 dB as ISO 9612 reports U (0.01 dB in files and workings);
// a coefficient 0.01.
int decimalsOf(Figure figure, Medium medium = Medium::Shown);

// The figure in units of its last place, rounded half away from zero: what
// every text of it shows and what a rule judges (a check's 50 hundredths).
// Nothing for a value that is not finite or too large to count.
std::optional<int64_t> unitsOf(Figure figure, double value, Medium medium = Medium::Shown);
// The figure as its text shows it (NaN where there is no text).
double shownValue(Figure figure, double value, Medium medium = Medium::Shown);

struct Style {
    Medium medium = Medium::Shown;
    char point = '.';       // ',' in Polish texts that use it (the report)
    bool sign = false;      // "+0.50": a sign on every value, none on a rounded zero's minus
    const char *none = "";  // the text of a value that is not finite
};

// "94.1", "-0.40", "+0.50", "1.012"; never "-0.00".
std::string text(Figure figure, double value, const Style &style = {});

// A time span as H:MM:SS, hours not limited ("25:01:01").
std::string duration(uint64_t seconds);

}  // namespace vt::figures
