// Readable names and values of the editor's fields.
#include "cli/settings_names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "protocol/settings_rules.h"

namespace vt::cli {

namespace {

constexpr const char *kWeightings[] = {"A", "C", "Z"};
constexpr const char *kTimeConstants[] = {"fast", "slow", "impulse"};
constexpr const char *kHistory[] = {"off", "1s", "5s", "15s", "1min"};
constexpr const char *kStartModes[] = {"off", "once", "trigger", "button"};
constexpr const char *kTriggers[] = {"off", "level+", "level-"};
constexpr const char *kSources[] = {"rms", "peak"};

using F = SettingsField;
using K = SettingKind;

// In the editor's order.
constexpr SettingName kSettings[] = {
    {"weighting", F::Weighting, K::List, kWeightings, "frequency weighting"},
    {"time-constant", F::TimeConstant, K::List, kTimeConstants, "time constant"},
    {"history", F::HistoryInterval, K::List, kHistory, "history interval"},
    {"duration", F::DurationDays, K::Duration, {}, "measurement duration, rounded up to the history interval"},
    {"start-time", F::StartHour, K::TimeOfDay, {}, "time of day a measurement starts"},
    {"start-mode", F::StartMode, K::List, kStartModes,
     "how a measurement starts: never, once at start-time, by the level trigger, by the button"},
    {"logger-start-trigger", F::LoggerStartTrigger, K::List, kTriggers, "logger start trigger"},
    {"logger-stop-trigger", F::LoggerStopTrigger, K::List, kTriggers, "logger stop trigger"},
    {"logger-trigger-source", F::LoggerTriggerSource, K::List, kSources, "source of the logger triggers"},
    {"logger-start-level", F::LoggerStartLevel, K::Level, {}, "logger start level, dB"},
    {"logger-stop-level", F::LoggerStopLevel, K::Level, {}, "logger stop level, dB"},
    {"log-min-level", F::LogMinLevel, K::Level, {}, "minimum level in the logs, dB"},
    {"meas-start-trigger", F::MeasStartTrigger, K::List, kTriggers, "measurement start trigger"},
    {"meas-stop-trigger", F::MeasStopTrigger, K::List, kTriggers, "measurement stop trigger"},
    {"meas-trigger-source", F::MeasTriggerSource, K::List, kSources, "source of the measurement triggers"},
    {"meas-start-level", F::MeasStartLevel, K::Level, {}, "measurement start level, dB"},
    {"meas-stop-level", F::MeasStopLevel, K::Level, {}, "measurement stop level, dB"},
};

bool sameWord(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

const SettingsFieldInfo &info(SettingsField f) { return kSettingsFields[std::size_t(f)]; }
SettingsField next(SettingsField f, int by) { return static_cast<SettingsField>(std::size_t(f) + by); }

// A whole number of at most six digits; nothing for anything else.
std::optional<long> number(const std::string &text) {
    if (text.empty() || text.size() > 6) return std::nullopt;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::string rangeText(SettingsField f) {
    return std::to_string(info(f).fileMin) + " to " + std::to_string(info(f).fileMax);
}

// Stores v into f when it lies in the field's file range.
std::optional<std::string> store(DeviceSettings &r, SettingsField f, long v, const char *what) {
    if (v < long(info(f).fileMin) || v > long(info(f).fileMax))
        return std::string(what) + " " + std::to_string(v) + " is out of range (" + rangeText(f) + ")";
    r.set(f, uint32_t(v));
    return std::nullopt;
}

// "HH:MM:SS" into three consecutive fields.
std::optional<std::string> storeTime(DeviceSettings &r, SettingsField hour, const std::string &text) {
    std::optional<long> parts[3];
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t colon = i < 2 ? text.find(':', start) : text.size();
        if (colon == std::string::npos) return "must be HH:MM:SS";
        parts[i] = number(text.substr(start, colon - start));
        if (!parts[i]) return "must be HH:MM:SS";
        start = colon + 1;
    }
    if (start != text.size() + 1) return "must be HH:MM:SS";
    DeviceSettings copy = r;
    static constexpr const char *kParts[] = {"hour", "minute", "second"};
    for (int i = 0; i < 3; ++i)
        if (auto error = store(copy, next(hour, i), *parts[i], kParts[i])) return error;
    r = copy;
    return std::nullopt;
}

}  // namespace

std::span<const SettingName> settingNames() { return kSettings; }

const SettingName *findSettingName(const std::string &name) {
    for (const SettingName &s : kSettings)
        if (name == s.name) return &s;
    return nullptr;
}

const SettingName &settingByField(SettingsField field) {
    for (const SettingName &s : kSettings)
        if (s.field == field) return s;
    return kSettings[0];
}

std::optional<int> listItemIndex(const SettingName &setting, const std::string &word) {
    for (std::size_t i = 0; i < setting.items.size(); ++i)
        if (sameWord(word, setting.items[i])) return int(i);
    return std::nullopt;
}

std::string listItems(const SettingName &setting) {
    std::string text;
    for (const char *item : setting.items) text += (text.empty() ? "" : ", ") + std::string(item);
    return text;
}

std::string settingValueText(const SettingName &s, const DeviceSettings &r) {
    char text[32];
    switch (s.kind) {
    case SettingKind::List: {
        const uint32_t v = r.get(s.field);
        return v < s.items.size() ? s.items[v] : "unknown (" + std::to_string(v) + ")";
    }
    case SettingKind::Level: return std::to_string(r.get(s.field));
    case SettingKind::Duration: {
        const TimeOfDay t = recordDuration(r);
        std::snprintf(text, sizeof text, "%u.%02d:%02d:%02d", unsigned(r.get(SettingsField::DurationDays)), t.hour,
                      t.minute, t.second);
        return text;
    }
    case SettingKind::TimeOfDay: {
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(r.get(s.field)), unsigned(r.get(next(s.field, 1))),
                      unsigned(r.get(next(s.field, 2))));
        return text;
    }
    }
    return {};
}

std::optional<std::string> setSettingValue(const SettingName &s, const std::string &value, DeviceSettings &r) {
    switch (s.kind) {
    case SettingKind::List: {
        const std::optional<int> item = listItemIndex(s, value);
        if (!item) return "must be one of " + listItems(s);
        return store(r, s.field, *item, "value");
    }
    case SettingKind::Level: {
        std::string digits = value;
        if (digits.size() > 2 && sameWord(digits.substr(digits.size() - 2), "dB")) digits.resize(digits.size() - 2);
        const std::optional<long> v = number(digits);
        if (!v) return "must be a whole number of dB (" + rangeText(s.field) + ")";
        return store(r, s.field, *v, "level");
    }
    case SettingKind::Duration: {
        DeviceSettings copy = r;
        std::string time = value;
        long days = 0;
        if (const std::size_t dot = value.find('.'); dot != std::string::npos) {
            const std::optional<long> d = number(value.substr(0, dot));
            if (!d) return "must be [D.]HH:MM:SS";
            days = *d;
            time = value.substr(dot + 1);
        }
        if (auto error = store(copy, SettingsField::DurationDays, days, "days")) return error;
        if (auto error = storeTime(copy, SettingsField::DurationHours, time)) return error;
        r = copy;
        return std::nullopt;
    }
    case SettingKind::TimeOfDay: return storeTime(r, s.field, value);
    }
    return "cannot be set";
}

}  // namespace vt::cli
