// Times, the writer, where the store lives.
#include "records/records.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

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

std::optional<int64_t> parseTime(const std::string &text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, n = 0;
    const char *p = text.c_str();
    if (std::sscanf(p, "%4d-%2d-%2d%n", &y, &mo, &d, &n) != 3 || n != 10) return std::nullopt;
    p += n;
    bool withTime = false;
    if (*p == 'T' || *p == ' ') {
        int k = 0;
        if (std::sscanf(p + 1, "%2d:%2d%n", &h, &mi, &k) != 2 || k != 5) return std::nullopt;
        p += 1 + k;
        if (*p == ':') {
            if (std::sscanf(p + 1, "%2d%n", &s, &k) != 1 || k != 2) return std::nullopt;
            p += 1 + k;
        }
        withTime = true;
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
    const int64_t wall = daysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + s;
    std::optional<int64_t> offset;
    if (withTime && *p == 'Z') {
        offset = 0;
        ++p;
    } else if (withTime && (*p == '+' || *p == '-')) {
        int oh = 0, om = 0, k = 0;
        if (std::sscanf(p + 1, "%2d:%2d%n", &oh, &om, &k) != 2 || k != 5) return std::nullopt;
        offset = (oh * 3600 + om * 60) * (*p == '-' ? -1 : 1);
        p += 1 + k;
    }
    if (*p) return std::nullopt;
    // Local time: the offset in force at that moment (taken at the wall time
    // read as UTC, then once more at the corrected moment).
    if (!offset) offset = localOffset(std::time_t(wall - localOffset(std::time_t(wall))));
    return (wall - *offset) * 1000;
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
    return {program, version, user};
}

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
