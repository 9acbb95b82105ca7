// Live view and calibration rules.
#include "calibration/calibration_rules.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "exposure/exposure.h"
#include "exposure/level_record.h"
#include "protocol/DeviceSettings.h"
#include "text/window_texts.h"
#include "status/status_rules.h"

namespace vt {

namespace {

constexpr double kLargestU32 = 4294967295.0;

// Whole part and a fraction scaled by `scale`, both truncated, as printf "%3u.%0Nu".
std::string fixedText(double v, double scale, const char *format) {
    const uint32_t whole = uint32_t(v);
    const uint32_t part = uint32_t((v - double(whole)) * scale);
    char text[32];
    std::snprintf(text, sizeof text, format, unsigned(whole), unsigned(part));
    return text;
}

bool printable(double v) { return v >= 0.0 && v < 4294967296.0; }  // false for NaN too

}  // namespace

int liveWindowOf(int liveWindow) {
    return liveWindow == LiveWindow2 || liveWindow == LiveWindow3 ? liveWindow : LiveWindow1;
}

char weightingLetter(int index) {
    // One letter table: the records' own (an unknown index reads as A).
    return weightingLetterOf(index >= 0 && index < 256 ? uint8_t(index) : uint8_t(0));
}

char timeConstantLetter(int index) {
    static constexpr char kLetters[] = {'F', 'S', 'I'};
    return index >= 0 && index < 3 ? kLetters[index] : kLetters[0];
}

LiveCaptions liveCaptions(int liveWindow, int weightingIndex, int timeConstantIndex) {
    const int window = liveWindowOf(liveWindow);
    LiveCaptions c;
    if (window == LiveWindow1) {
        c.level = "AFeq1";
        c.second = "Ref";
        return c;
    }
    const std::string wt{weightingLetter(weightingIndex), timeConstantLetter(timeConstantIndex)};
    c.level = wt + (window == LiveWindow2 ? "eq1" : "eq");
    c.second = wt + "mn";
    c.maximum = wt + "mx";
    // A has no peak of its own: A and C both show the C-weighted peak.
    c.peak = weightingLetter(weightingIndex) == 'Z' ? "ZPk" : "CPk";
    if (window == LiveWindow2) {
        c.rowFive = "O";
        c.rowFiveSub = "vr";
        c.unit = "";
    } else {
        c.rowFive = "E";
        c.rowFiveSub = "";
        c.unit = kExposureUnit;
    }
    return c;
}

std::string windowThreeLeqText(float energyTotal, uint32_t seconds, float levelOffsetDb) {
    if (energyTotal == 0.0f || seconds == 0) return kLevelPlaceholder;
    const float meanSquare = energyTotal / float(seconds);
    return levelText(meanSquare, LevelKind::MeanSquare, levelOffsetDb);
}

std::string doseText(double energyTotal, float levelOffsetDb) {
    const double e = soundExposurePa2h(energyTotal, levelOffsetDb);
    if (!printable(e)) return kExposurePlaceholder;
    return fixedText(e, 1000.0, "%3u.%03u");
}

std::string auxTotalText(uint32_t auxTotal, uint32_t seconds) {
    if (seconds == 0) return kExposurePlaceholder;
    const float v = float(auxTotal) / float(seconds);
    const uint32_t whole = uint32_t(v);
    const uint32_t hundredths = uint32_t((v - float(whole)) * 100.0f);
    char text[32];
    std::snprintf(text, sizeof text, "%3u.%02u", unsigned(whole), unsigned(hundredths));
    return text;
}

LiveValues liveValues(const DeviceStatus &s, int liveWindow, float offset) {
    LiveValues v;
    const int window = liveWindowOf(liveWindow);
    if (window == LiveWindow3) {
        v.level = windowThreeLeqText(s.energyTotal(), s.seconds(), offset);
        v.minimum = levelText(s.splmnTotal(), LevelKind::Minimum, offset);
        v.maximum = levelText(s.splmxTotal(), LevelKind::Maximum, offset);
        v.peak = levelText(s.peakTotal(), LevelKind::Peak, offset);
        v.exposure = doseText(s.energyTotal(), offset);
    } else {
        v.level = levelText(s.leq1s(), LevelKind::MeanSquare, offset);
        if (window == LiveWindow2) {
            v.minimum = levelText(s.splmn1s(), LevelKind::Minimum, offset);
            v.maximum = levelText(s.splmx1s(), LevelKind::Maximum, offset);
            v.peak = levelText(s.peak1s(), LevelKind::Peak, offset);
            v.overloadSecond = s.ovr1s() != 0;
            v.overloadTotal = s.ovrTotal() != 0;
        }
    }
    v.levelIsValue = v.level != kLevelPlaceholder;
    return v;
}

uint32_t calibrationAmplitude(double db) {
    const double a = std::pow(10.0, 0.05 * db);
    if (!(a >= 0.0)) return 0;
    return a >= kLargestU32 ? std::numeric_limits<uint32_t>::max() : uint32_t(a);
}

double calibrationRatio(double measuredDb, double targetDb) {
    const uint32_t e = calibrationAmplitude(measuredDb);
    if (e == 0) return 0.0;
    return double(calibrationAmplitude(targetDb)) / double(e);
}

bool calibrationAccepted(double ratio) { return ratio > kCalibrationRatioLow && ratio < kCalibrationRatioHigh; }

uint32_t calibrationGainFixed(double ratio) {
    const double g = ratio * double(kUnityCalibrationGain);
    if (!(g >= 0.0)) return 0;
    return g >= kLargestU32 ? std::numeric_limits<uint32_t>::max() : uint32_t(g);
}

bool calibrationLevelReady(const DeviceStatus &s) {
    return s.seconds() >= kCalibrationSettleSeconds && s.leq1s() != 0.0f;
}

}  // namespace vt
