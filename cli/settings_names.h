// Readable names and values of every field the settings editor edits, for
// "settings show" and "settings set". The ranges are the record's own field
// table; only the English words live here.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "protocol/DeviceSettings.h"

namespace vt::cli {

enum class SettingKind {
    List,       // one of `items`, stored as its index
    Level,      // whole dB within the field's range
    Duration,   // [D.]HH:MM:SS over DurationDays and the three duration fields
    TimeOfDay,  // HH:MM:SS over three consecutive fields
};

struct SettingName {
    const char *name;
    SettingsField field;  // the (first) field
    SettingKind kind;
    std::span<const char *const> items;  // List only
    const char *help;
};

std::span<const SettingName> settingNames();
const SettingName *findSettingName(const std::string &name);

// The value as "settings show" prints it and "settings set" reads it back.
std::string settingValueText(const SettingName &setting, const DeviceSettings &record);

// Parses `value` into `record` (only this setting's fields). Nothing on
// success, else what is wrong, e.g. "must be one of A, C, Z".
std::optional<std::string> setSettingValue(const SettingName &setting, const std::string &value,
                                           DeviceSettings &record);

// The words of a list setting, e.g. weighting A C Z; used by the log options too.
const SettingName &settingByField(SettingsField field);
std::optional<int> listItemIndex(const SettingName &setting, const std::string &word);
std::string listItems(const SettingName &setting);  // "A, C, Z"

}  // namespace vt::cli
