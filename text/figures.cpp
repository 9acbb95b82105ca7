// Figure texts.
#include "text/figures.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

namespace vt::figures {

namespace {

struct Precision {
    Figure figure;
    int shown, data;
};
// In the order of Figure, checked below.
constexpr Precision kPrecisions[] = {
    {Figure::ExposureLevel, 1, 2}, {Figure::SecondLevel, 2, 2},  {Figure::CheckLevel, 2, 2},
    {Figure::DosePercent, 2, 3},   {Figure::ExposurePa2h, 3, 3}, {Figure::Gain, 6, 6},
    {Figure::LevelOffset, 2, 2},   {Figure::Uncertainty, 1, 2},  {Figure::Coefficient, 2, 2},
};
constexpr bool inOrder() {
    for (std::size_t i = 0; i < std::size(kPrecisions); ++i)
        if (kPrecisions[i].figure != Figure(i)) return false;
    return true;
}
static_assert(inOrder(), "one precision per figure, in the order of Figure");

constexpr int64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
// Beyond this many units a double no longer holds every unit exactly.
constexpr double kMostUnits = 9.0e15;

}  // namespace

int decimalsOf(Figure figure, Medium medium) {
    const Precision &p = kPrecisions[std::size_t(figure)];
    return medium == Medium::Data ? p.data : p.shown;
}

std::optional<int64_t> unitsOf(Figure figure, double value, Medium medium) {
    const double scaled = value * double(kPowers[decimalsOf(figure, medium)]);
    if (!std::isfinite(scaled) || std::fabs(scaled) >= kMostUnits) return std::nullopt;
    return int64_t(std::llround(scaled));  // halves away from zero
}

double shownValue(Figure figure, double value, Medium medium) {
    const std::optional<int64_t> units = unitsOf(figure, value, medium);
    if (!units) return std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN();
    return double(*units) / double(kPowers[decimalsOf(figure, medium)]);
}

std::string text(Figure figure, double value, const Style &style) {
    if (!std::isfinite(value)) return style.none;
    const int decimals = decimalsOf(figure, style.medium);
    const std::optional<int64_t> units = unitsOf(figure, value, style.medium);
    char out[64];
    if (!units) {
        // Too large to count in units: the C library rounds what is left.
        std::snprintf(out, sizeof out, style.sign ? "%+.*f" : "%.*f", decimals, value);
    } else {
        const uint64_t magnitude = uint64_t(*units < 0 ? -*units : *units);
        const uint64_t scale = uint64_t(kPowers[decimals]);
        const char *sign = *units < 0 ? "-" : style.sign ? "+" : "";
        if (decimals == 0)
            std::snprintf(out, sizeof out, "%s%llu", sign, static_cast<unsigned long long>(magnitude));
        else
            std::snprintf(out, sizeof out, "%s%llu.%0*llu", sign, static_cast<unsigned long long>(magnitude / scale),
                          decimals, static_cast<unsigned long long>(magnitude % scale));
    }
    std::string t = out;
    if (style.point != '.')
        for (char &c : t)
            if (c == '.') c = style.point;
    return t;
}

std::string duration(uint64_t s) {
    char out[48];
    std::snprintf(out, sizeof out, "%llu:%02u:%02u", static_cast<unsigned long long>(s / 3600), unsigned(s / 60 % 60),
                  unsigned(s % 60));
    return out;
}

}  // namespace vt::figures
