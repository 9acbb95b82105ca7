// Times, the writer, where the store lives.
#include "records/records.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <utility>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace vt::records {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// A broken-down time read as UTC, in seconds since 1970.
int64_t secondsOf(const std::tm &t) {
    return daysFromCivil(t.tm_year + 1900, unsigned(t.tm_mon + 1), unsigned(t.tm_mday)) * 86400 + t.tm_hour * 3600 +
           t.tm_min * 60 + t.tm_sec;
}

// Seconds east of UTC of the local time at `t`.
int32_t localOffset(std::time_t t) {
    std::tm local{}, utc{};
#ifdef _WIN32
    localtime_s(&local, &t);
    gmtime_s(&utc, &t);
#else
    localtime_r(&t, &local);
    gmtime_r(&t, &utc);
#endif
    return int32_t(secondsOf(local) - secondsOf(utc));
}

std::string env(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

namespace {
int64_t (*g_clock)() = nullptr;
}  // namespace

void setRecordsClock(int64_t (*nowUtcMs)()) { g_clock = nowUtcMs; }

Timestamp timestampAt(int64_t ms) { return {ms, localOffset(std::time_t(ms / 1000))}; }

Timestamp timestampNow() {
    if (g_clock) return timestampAt(g_clock());
    const auto now = std::chrono::system_clock::now();
    return timestampAt(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
}

std::string isoText(const Timestamp &t) {
    const int64_t local = (t.utcMs >= 0 ? t.utcMs / 1000 : (t.utcMs - 999) / 1000) + t.offsetSeconds;
    int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const int64_t secs = local - days * 86400;
    // civil from days
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = unsigned(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = int64_t(yoe) + era * 400 + (m <= 2);
    const int32_t off = t.offsetSeconds;
    const unsigned aoff = unsigned(off < 0 ? -off : off);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02u%c%02u:%02u", (long long)y, m, d,
                  unsigned(secs / 3600), unsigned(secs / 60 % 60), unsigned(secs % 60), off < 0 ? '-' : '+',
                  aoff / 3600, aoff / 60 % 60);
    return text;
}

namespace {

// Exactly `n` decimal digits at p (no sign, no space); moves p past them.
bool digits(const char *&p, int n, int &out) {
    out = 0;
    for (int i = 0; i < n; ++i, ++p) {
        if (*p < '0' || *p > '9') return false;
        out = out * 10 + (*p - '0');
    }
    return true;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::optional<int64_t> parseTime(const std::string &text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const char *p = text.c_str();
    if (!digits(p, 4, y) || *p++ != '-' || !digits(p, 2, mo) || *p++ != '-' || !digits(p, 2, d)) return std::nullopt;
    bool withTime = false;
    if (*p == 'T' || *p == ' ') {
        ++p;
        if (!digits(p, 2, h) || *p++ != ':' || !digits(p, 2, mi)) return std::nullopt;
        if (*p == ':') {
            ++p;
            if (!digits(p, 2, s)) return std::nullopt;
        }
        withTime = true;
    }
    // A leap second (:60) is taken as the next second's start.
    if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || s > 60) return std::nullopt;
    const int64_t wall = daysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + s;
    std::optional<int64_t> offset;
    if (withTime && *p == 'Z') {
        offset = 0;
        ++p;
    } else if (withTime && (*p == '+' || *p == '-')) {
        const int sign = *p++ == '-' ? -1 : 1;
        int oh = 0, om = 0;
        if (!digits(p, 2, oh) || *p++ != ':' || !digits(p, 2, om) || om > 59) return std::nullopt;
        offset = (oh * 3600 + om * 60) * sign;
        if (*offset > kMaxUtcOffsetSeconds || *offset < -kMaxUtcOffsetSeconds) return std::nullopt;
    }
    if (*p) return std::nullopt;
    // Local time: the offset in force at that moment (taken at the wall time
    // read as UTC, then once more at the corrected moment).
    if (!offset) offset = localOffset(std::time_t(wall - localOffset(std::time_t(wall))));
    return (wall - *offset) * 1000;
}

std::string newUuid() {
    // Drawn afresh each time, never from a generator's state that a fork()
    // would copy into two processes.
    std::random_device device;
    uint8_t b[16];
    for (int i = 0; i < 16; i += 4) {
        const uint32_t v = device();
        for (int k = 0; k < 4; ++k) b[i + k] = uint8_t(v >> (8 * k));
    }
    b[6] = uint8_t((b[6] & 0x0f) | 0x40);  // version 4
    b[8] = uint8_t((b[8] & 0x3f) | 0x80);  // the RFC 9562 variant
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

bool isUuid(const std::string &text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

namespace {

// A figure a dosimeter can have written, in dB (levels with the level offset
// added, the offset itself, a deviation from Lref).
struct Range {
    const char *what;
    double low, high;
};
constexpr Range kLevelRange{"level", -50, 200};
constexpr Range kLrefRange{"Lref", 0, 200};
constexpr Range kDeviationRange{"deviation", -150, 150};
constexpr Range kOffsetRange{"level offset", -100, 100};
// 1970 to the end of 9999, the years an ISO text can show.
constexpr int64_t kLastUtcMs = 253402300799999;

std::string outside(const Range &r, double v) {
    if (std::isfinite(v) && v >= r.low && v <= r.high) return {};
    char text[96];
    std::snprintf(text, sizeof text, "%s %g dB is impossible", r.what, v);
    return text;
}

}  // namespace

std::string implausibility(const CalibrationEvent &e) {
    if (e.at.utcMs < 0 || e.at.utcMs > kLastUtcMs) return "the time " + std::to_string(e.at.utcMs) + " is impossible";
    if (e.at.offsetSeconds > kMaxUtcOffsetSeconds || e.at.offsetSeconds < -kMaxUtcOffsetSeconds)
        return "the UTC offset " + std::to_string(e.at.offsetSeconds) + " s is impossible";
    const std::pair<const Range &, std::optional<double>> figures[] = {
        {kLrefRange, e.lrefDb},           {kLevelRange, e.levelBeforeDb},          {kLevelRange, e.levelAfterDb},
        {kDeviationRange, e.deviationDb}, {kOffsetRange, double(e.levelOffsetDb)},
    };
    for (const auto &[range, value] : figures)
        if (value)
            if (std::string why = outside(range, *value); !why.empty()) return why;
    return {};
}

void markDamaged(CalibrationEvent &e, const std::string &why) {
    e.damage = why;
    e.lrefDb = 0;
    e.levelBeforeDb.reset();
    e.levelAfterDb.reset();
    e.deviationDb.reset();
    e.gainBefore.reset();
    e.gainAfter.reset();
    e.levelOffsetDb = 0;
    e.accepted = false;
}

void foldSighting(std::vector<Device> &devices, const std::string &serial, const std::string &description,
                  const std::string &firmware, const Timestamp &at) {
    if (devices.empty() || devices.back().serial != serial) devices.push_back({serial, {}, {}, at, at});
    Device &d = devices.back();
    d.lastSeen = at;
    if (!description.empty()) d.description = description;
    if (!firmware.empty()) d.firmware = firmware;
}

const char *kindName(EventKind kind) { return kind == EventKind::Calibration ? "calibration" : "check"; }

Writer thisWriter(const std::string &program, const std::string &version) {
    std::string user = env("USER");
#ifdef _WIN32
    if (user.empty()) user = env("USERNAME");
#else
    if (user.empty()) user = env("LOGNAME");
    if (user.empty())
        if (const passwd *pw = getpwuid(getuid())) user = pw->pw_name;
#endif
    return {program, version, user, workstationName()};
}

std::string workstationName() {
#ifdef _WIN32
    return env("COMPUTERNAME");
#else
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
#endif
}

bool isDepartmentName(const std::string &name) {
    return name.rfind("postgresql://", 0) == 0 || name.rfind("postgres://", 0) == 0;
}

std::string localRecordsPath(const std::string &name) { return isDepartmentName(name) ? defaultRecordsPath() : name; }

std::string noRecordsAt(const std::string &path) { return "no records at " + path; }

std::string defaultRecordsPath() {
#ifdef _WIN32
    std::string base = env("LOCALAPPDATA");
    if (base.empty()) return {};
    return base + "\\vtconf\\records.sqlite";
#else
    std::string base = env("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is to be ignored.
    if (base.empty() || base[0] != '/') {
        const std::string home = env("HOME");
        if (home.empty()) return {};
        base = home + "/.local/share";
    }
    return base + "/vtconf/records.sqlite";
#endif
}

std::string recordsPath(const std::string &explicitPath) {
    if (!explicitPath.empty()) return explicitPath;
    if (std::string fromEnv = env(kRecordsEnv); !fromEnv.empty()) return fromEnv;
    return defaultRecordsPath();
}

}  // namespace vt::records
