// Texts and numbers of the status display: level texts, battery percent,
// elapsed time, charger and cell temperature, and the device-state table.
// Plain functions; texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "text/window_texts.h"

namespace vt {

// Which linear value a level comes from; each has its own validity rule.
enum class LevelKind {
    MeanSquare,  // Leq1s: 10·log10, x must not be 0
    Minimum,     // Splmn1s, SplmnTotal: 10·log10, x not 0, level not above 150 dB
    Maximum,     // Splmx1s, SplmxTotal: 10·log10, x must exceed 1.0
    Peak,        // Peak1s, PeakTotal: 20·log10 of an unsigned count, not 0
};

inline constexpr float kMinimumLevelCeilingDb = 150.0f;

// "%3u.%02u" of a level in dB, truncated (never rounded); "___.__" when the
// whole part is 0, or the level is negative or not a number.
std::string levelTextFromDb(float db);
// The level in dB of one linear device value plus the level offset, by its
// kind's rule; NaN where the kind has no level (the text is the placeholder).
float levelDb(double x, LevelKind kind, float offsetDb);
// Whether a level in dB has a text other than the placeholder.
bool levelShown(float db);
// The level text of one linear device value plus the level offset (dB).
std::string levelText(double x, LevelKind kind, float offsetDb);

// Raw battery reading to percent (piecewise linear; may be negative).
double batteryPercent(uint16_t raw);
// Battery bar position 0..100: 0 while the run is 2 s old or younger, the
// percent truncated toward zero otherwise, a negative percent as an empty bar.
int batteryBar(uint16_t raw, uint32_t seconds);
// The charge 0..100 the bar shows once the reading has settled (an idle
// device's reading is settled).
int batteryCharge(uint16_t raw);
inline constexpr uint32_t kBatterySettleSeconds = 2;

// "%01u.%02u:%02u:%02u" of days (mod 10), hours, minutes, seconds.
std::string elapsedText(uint32_t seconds);

std::string chargerText(uint16_t charger);
// Cell temperature judged against the charging window (only with a charger).
enum class CellTemp { NoCharger, TooLow, Ok, TooHigh, Unknown };
CellTemp cellTempJudgement(uint16_t charger, uint16_t cellTemp);
std::string cellTempText(uint16_t charger, uint16_t cellTemp);

// Where a state code sends the "Kalibracja" and "Pomiar" tabs.
enum class LiveTabs { Unchanged, Show, Hide };

struct DeviceStateInfo {
    const char *label;   // Label24
    bool startEnabled;   // "Uruchom"
    bool stopEnabled;    // "Zatrzymaj"
    bool formatEnabled;  // "Formatuj" before the memory display settles it
    LiveTabs liveTabs;
};
// The entry for a code; codes above 7 share the "not known" entry.
const DeviceStateInfo &deviceStateInfo(uint8_t code);

}  // namespace vt
