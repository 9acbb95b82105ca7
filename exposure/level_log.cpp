// Per-second live levels and their CSV line.
#include "exposure/level_log.h"

#include <cmath>
#include <cstdio>

#include "exposure/exposure.h"
#include "status/status_rules.h"

namespace vt {

namespace {

// The number of a level text, without its padding; empty for the placeholder.
std::string levelField(float db) {
    if (!levelShown(db)) return {};
    std::string t = levelTextFromDb(db);
    return t.substr(t.find_first_not_of(' '));
}

std::string fixed(double v, int decimals) {
    if (!std::isfinite(v)) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

}  // namespace

LevelSecond levelSecondOf(const DeviceStatus &s, float offset) {
    LevelSecond v;
    v.seconds = s.seconds();
    v.leq = levelDb(s.leq1s(), LevelKind::MeanSquare, offset);
    v.min = levelDb(s.splmn1s(), LevelKind::Minimum, offset);
    v.max = levelDb(s.splmx1s(), LevelKind::Maximum, offset);
    v.peak = levelDb(s.peak1s(), LevelKind::Peak, offset);
    v.overload = s.ovr1s() != 0;
    return v;
}

RunningExposure runningExposureOf(const DeviceStatus &s, float offset) {
    return runningExposureOf(s.energyTotal(), s.seconds(), offset);
}

RunningExposure runningExposureOf(double energyTotal, uint32_t seconds, float offset) {
    RunningExposure e;
    e.laeq = equivalentLevelDb(energyTotal, seconds, offset);
    e.lex8h = lex8hDb(e.laeq, seconds);
    e.dosePercent = dailyDosePercent(e.lex8h);
    e.exposurePa2h = soundExposurePa2h(energyTotal, offset);
    return e;
}

std::string isoLocalTime(std::time_t t) {
    std::tm local{}, utc{};
    localtime_r(&t, &local);
    gmtime_r(&t, &utc);
    // The offset from the two clocks, not strftime's %z: some C libraries
    // (Windows') write the zone's name there.
    const int days = local.tm_year != utc.tm_year ? (local.tm_year > utc.tm_year ? 1 : -1) : local.tm_yday - utc.tm_yday;
    const long offset = days * 86400L + (local.tm_hour - utc.tm_hour) * 3600L + (local.tm_min - utc.tm_min) * 60L;
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return std::string(text) + zone;
}

std::string levelLogHeader() {
    return "time,seconds,leq_db,min_db,max_db,peak_db,overload,laeq_db,lex8h_db,dose_percent";
}

std::string levelLogLine(const std::string &time, const LevelSecond &v, const RunningExposure &e) {
    return time + "," + std::to_string(v.seconds) + "," + levelField(v.leq) + "," + levelField(v.min) + "," +
           levelField(v.max) + "," + levelField(v.peak) + "," + (v.overload ? "1" : "0") + "," + fixed(e.laeq, 2) +
           "," + fixed(e.lex8h, 2) + "," + fixed(e.dosePercent, 3);
}

}  // namespace vt
