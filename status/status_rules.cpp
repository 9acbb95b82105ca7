// Status display rules.
#include "status/status_rules.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "results/ResultsTable.h"
#include "status/DeviceStatus.h"

namespace vt {

DeviceStatus StatusBuffer;

namespace {
constexpr float kLargestPrintable = 4294967040.0f;  // largest float below 2^32
}

bool levelShown(float db) { return db >= 1.0f && db <= kLargestPrintable; }

std::string levelTextFromDb(float db) {
    // Truncation of a negative or huge value would print unsigned garbage.
    if (!levelShown(db)) return kLevelPlaceholder;
    const uint32_t whole = uint32_t(db);
    const uint32_t hundredths = uint32_t((db - float(whole)) * 100.0f);
    char text[32];
    std::snprintf(text, sizeof text, "%3u.%02u", unsigned(whole), unsigned(hundredths));
    return text;
}

float levelDb(double x, LevelKind kind, float offsetDb) {
    constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
    switch (kind) {
    case LevelKind::MeanSquare:
        if (x == 0.0) return kNone;
        return float(10.0 * std::log10(x) + offsetDb);
    case LevelKind::Minimum: {
        if (x == 0.0) return kNone;
        const float db = float(10.0 * std::log10(x) + offsetDb);
        return db > kMinimumLevelCeilingDb ? kNone : db;
    }
    case LevelKind::Maximum:
        if (!(x > 1.0)) return kNone;
        return float(10.0 * std::log10(x) + offsetDb);
    case LevelKind::Peak:
        if (x == 0.0) return kNone;
        return float(20.0 * std::log10(x) + offsetDb);
    }
    return kNone;
}

std::string levelText(double x, LevelKind kind, float offsetDb) { return levelTextFromDb(levelDb(x, kind, offsetDb)); }

double batteryPercent(uint16_t raw) {
    // Breakpoints and multipliers are the stored values of single-precision
    // constants of the device's calibration curve.
    struct Piece {
        double upTo, slope, addend;
    };
    static constexpr Piece kPieces[] = {
        {625.0, 0.07058400280475616, -40.117},
        {660.8333129882812, 0.16744080665349959, -100.6511},
        {681.6666259765625, 0.48000001907348633, -307.2},
        {720.0, 1.1738400466442107, -780.217},
        {753.3333129882812, 0.6000000238418579, -367.0},
        {796.6666259765625, 0.36000001430511475, -186.2},
    };
    for (const Piece &p : kPieces)
        if (raw <= p.upTo) return p.slope * raw + p.addend;
    return 100.0;
}

int batteryCharge(uint16_t raw) {
    const double percent = batteryPercent(raw);
    if (percent <= 0.0) return 0;
    return percent >= 100.0 ? 100 : int(percent);
}

int batteryBar(uint16_t raw, uint32_t seconds) { return seconds <= kBatterySettleSeconds ? 0 : batteryCharge(raw); }

std::string elapsedText(uint32_t seconds) {
    constexpr uint32_t kDay = 86400, kHour = 3600, kMinute = 60, kDayWrap = 10;
    char text[32];
    std::snprintf(text, sizeof text, "%01u.%02u:%02u:%02u", unsigned(seconds / kDay % kDayWrap),
                  unsigned(seconds / kHour % 24), unsigned(seconds / kMinute % 60), unsigned(seconds % 60));
    return text;
}

std::string chargerText(uint16_t charger) {
    return charger ? "Ładowarka podłączona i sprawna" : "Brak podłączonej ładowarki";
}

CellTemp cellTempJudgement(uint16_t charger, uint16_t cellTemp) {
    // Charging window of the raw cell-temperature reading; 312 and 725 lie on
    // the edges and are not judged.
    constexpr uint16_t kTooCold = 311, kOkLow = 313, kOkHigh = 724, kTooHot = 726;
    if (!charger) return CellTemp::NoCharger;
    if (cellTemp <= kTooCold) return CellTemp::TooLow;
    if (cellTemp >= kTooHot) return CellTemp::TooHigh;
    if (cellTemp >= kOkLow && cellTemp <= kOkHigh) return CellTemp::Ok;
    return CellTemp::Unknown;
}

std::string cellTempText(uint16_t charger, uint16_t cellTemp) {
    switch (cellTempJudgement(charger, cellTemp)) {
    case CellTemp::NoCharger: return "Pomiar możliwy przy podłączonej ładow.";
    case CellTemp::TooLow: return "Za niska na ładowanie";
    case CellTemp::TooHigh: return "Za wysoka na ładowanie";
    case CellTemp::Ok: return "Poprawna";
    case CellTemp::Unknown: break;
    }
    return kUnknownText;
}

const DeviceStateInfo &deviceStateInfo(uint8_t code) {
    static constexpr DeviceStateInfo kStates[] = {
        {"Urządzenie w trybie power off", false, false, false, LiveTabs::Unchanged},
        {"Pomiar zakończony", true, false, true, LiveTabs::Show},
        {"Pomiar uruchomiony", false, true, false, LiveTabs::Hide},
        {"Urządzenie w trybie rozgrzewania", false, false, false, LiveTabs::Unchanged},
        {"Urządzenie w trybie kalibracji", false, false, false, LiveTabs::Unchanged},
        {"Urządzenie w trybie streaming", false, false, false, LiveTabs::Unchanged},
        {"Wyzwalacz startu pomiaru", false, false, false, LiveTabs::Unchanged},
        {"Wyzwalacz zatrzymania pomiaru", false, false, false, LiveTabs::Unchanged},
    };
    static constexpr DeviceStateInfo kUnknown{kUnknownText, false, false, false, LiveTabs::Unchanged};
    return code < std::size(kStates) ? kStates[code] : kUnknown;
}

}  // namespace vt
