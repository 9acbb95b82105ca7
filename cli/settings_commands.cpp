// settings show | set | save | load, clock sync.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/context.h"
#include "cli/json_output.h"
#include "cli/settings_names.h"
#include "protocol/command_exchange.h"
#include "protocol/device_ops.h"
#include "protocol/settings_rules.h"
#include "platform/platform.h"

namespace vt::cli {

namespace {

int readSettings(Context &c, DeviceSettings &record) {
    if (int rc = c.openDevice()) return rc;
    return readSettingsRecord(c.port(), record) == Ok ? 0 : c.deviceLost();
}

// The device's settings, read for a write that only an idle device takes.
int readSettingsToWrite(Context &c, DeviceSettings &record) {
    if (int rc = c.openDevice()) return rc;
    if (int rc = requireDeviceState(c, settingsWritable, "settings are programmed only when the device is idle"))
        return rc;
    return readSettingsRecord(c.port(), record) == Ok ? 0 : c.deviceLost();
}

int program(Context &c, DeviceSettings &record) {
    return programDeviceSettings(c.port(), record, localClockValue(c.now())) == Ok ? 0 : c.deviceLost();
}

struct Assignment {
    const SettingName *setting;
    std::string value;
};

// NAME=VALUE words, each checked on its own; nothing when one is wrong (its
// error line printed).
std::optional<std::vector<Assignment>> parseAssignments(Context &c) {
    std::vector<Assignment> list;
    for (const std::string &word : c.args) {
        const std::size_t eq = word.find('=');
        if (eq == std::string::npos) {
            c.fail(kExitUsage, "'" + word + "' is not NAME=VALUE", "see 'vtconf-cli settings set --help'");
            return std::nullopt;
        }
        const std::string name = word.substr(0, eq), value = word.substr(eq + 1);
        const SettingName *setting = findSettingName(name);
        if (!setting) {
            c.fail(kExitUsage, "unknown setting '" + name + "'", "see 'vtconf-cli settings set --help'");
            return std::nullopt;
        }
        DeviceSettings probe;
        if (std::optional<std::string> error = setSettingValue(*setting, value, probe)) {
            c.fail(kExitUsage, name + "=" + value + ": " + *error, "nothing was sent");
            return std::nullopt;
        }
        list.push_back({setting, value});
    }
    return list;
}

}  // namespace

int settingsShowCommand(Context &c) {
    DeviceSettings record;
    if (int rc = readSettings(c, record)) return rc;
    const uint32_t gain = record.get(SettingsField::CalibrationGain);
    if (c.has("json")) {
        Json j;
        for (const SettingName &s : settingNames())
            j[s.name] = s.kind == SettingKind::Level ? Json(record.get(s.field)) : Json(settingValueText(s, record));
        j["clock"] = clockText(record, 'T');
        j["calibration_gain"] = record.calibrationGain();
        j["calibration_gain_raw"] = gain;
        j["level_offset_db"] = double(record.levelOffset());
        std::fputs(jsonText(j).c_str(), c.out());
        return kExitDone;
    }
    std::string text;
    for (const SettingName &s : settingNames())
        text += format("%-22s %s\n", s.name, settingValueText(s, record).c_str());
    text += format("%-22s %s\n%-22s %.6f (0x%08x)\n%-22s %.2f dB\n", "clock", clockText(record, ' ').c_str(),
                   "calibration-gain", record.calibrationGain(), unsigned(gain), "level-offset",
                   double(record.levelOffset()));
    std::fputs(text.c_str(), c.out());
    return kExitDone;
}

int settingsSetCommand(Context &c) {
    // Every value is checked before the device is touched.
    const std::optional<std::vector<Assignment>> assignments = parseAssignments(c);
    if (!assignments) return kExitUsage;
    DeviceSettings record;
    if (int rc = readSettingsToWrite(c, record)) return rc;
    bool durationSet = false;
    for (const Assignment &a : *assignments) {
        setSettingValue(*a.setting, a.value, record);
        durationSet = durationSet || a.setting->kind == SettingKind::Duration;
    }
    // As the editor's duration picker does, with the history interval the
    // device will have.
    if (durationSet) {
        const MeasurementDuration duration{int32_t(record.get(SettingsField::DurationDays)), recordDuration(record)};
        if (const std::optional<MeasurementDuration> rounded =
                roundedDuration(duration, int(record.get(SettingsField::HistoryInterval)))) {
            record.set(SettingsField::DurationDays, uint32_t(rounded->days));
            record.set(SettingsField::DurationHours, uint32_t(rounded->time.hour));
            record.set(SettingsField::DurationMinutes, uint32_t(rounded->time.minute));
            record.set(SettingsField::DurationSeconds, uint32_t(rounded->time.second));
            auto seconds = [](const TimeOfDay &t) { return (t.hour * 60 + t.minute) * 60 + t.second; };
            const bool down = rounded->days == duration.days && seconds(rounded->time) < seconds(duration.time);
            c.note(std::string(down ? "duration rounded down to the last history interval of its day: "
                                    : "duration rounded up to the history interval: ") +
                   settingValueText(settingByField(SettingsField::DurationDays), record));
        }
    }
    if (int rc = program(c, record)) return rc;
    for (const SettingName &s : settingNames())
        for (const Assignment &a : *assignments)
            if (a.setting == &s) {
                std::fprintf(c.out(), "%-22s %s\n", s.name, settingValueText(s, record).c_str());
                break;
            }
    return kExitDone;
}

// Writes a whole file through platform::replaceFile: the new bytes or the old
// file intact, a link followed, a file in a read-only folder rewritten in
// place. What is not a regular file (a device, a pipe) is only ever written
// to, never replaced. 0, or the errno of what failed.
int writeWholeFile(const std::string &name, std::string_view bytes) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(platform::pathOf(name), ec);
    errno = 0;
    if (!std::filesystem::exists(st) || std::filesystem::is_regular_file(st))
        return platform::replaceFile(name, bytes) ? 0 : errno != 0 ? errno : EIO;
    std::FILE *f = platform::openFile(name, "r+b");
    if (!f) return errno;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
    const int error = errno;
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : error != 0 ? error : errno != 0 ? errno : EIO;
}

int settingsSaveCommand(Context &c) {
    DeviceSettings record;
    if (int rc = readSettings(c, record)) return rc;
    const std::string &path = c.args[0];
    const std::array<uint8_t, kSettingsFileSize> bytes = settingsFileBytes(record);
    if (const int error = writeWholeFile(path,
                                         std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size())))
        return c.fail(kExitUsage, "cannot write " + path + " (" + std::strerror(error) + ")", "check the path");
    std::fprintf(c.out(), "saved %s\n", path.c_str());
    return kExitDone;
}

std::string clockText(const DeviceSettings &r, char separator) {
    using F = SettingsField;
    return format("%04u-%02u-%02u%c%02u:%02u:%02u", unsigned(r.get(F::ClockYear)), unsigned(r.get(F::ClockMonth)),
                  unsigned(r.get(F::ClockDay)), separator, unsigned(r.get(F::ClockHour)),
                  unsigned(r.get(F::ClockMinute)), unsigned(r.get(F::ClockSecond)));
}

std::optional<DeviceSettings> readSettingsFile(const Context &c, const std::string &path) {
    std::FILE *in = platform::openFile(path, "rb");  // a UTF-8 name on every system
    if (!in) {
        c.fail(kExitUsage, "cannot read " + path, "check the path");
        return std::nullopt;
    }
    // One byte more than a settings file holds, so a longer file is seen.
    std::vector<char> data(kSettingsFileSize + 1);
    data.resize(std::fread(data.data(), 1, data.size(), in));
    std::fclose(in);
    const std::optional<DeviceSettings> fromFile = settingsFromFile(reinterpret_cast<const uint8_t *>(data.data()),
                                                                    data.size());
    if (fromFile) return fromFile;
    if (data.size() != kSettingsFileSize) {
        c.fail(kExitUsage, path + " is not a settings file (a settings file has exactly 40 bytes)",
               "nothing was written to the device");
        return std::nullopt;
    }
    DeviceSettings raw;
    std::copy(data.begin(), data.end(), raw.bytes.begin());
    const SettingsField bad = fieldOutOfFileRange(raw).value_or(SettingsField::Weighting);
    const SettingsFieldInfo &info = kSettingsFields[std::size_t(bad)];
    c.fail(kExitUsage,
           format("%s fails the settings check: %s is %u, allowed %u to %u", path.c_str(), info.name,
                  unsigned(raw.get(bad)), unsigned(info.fileMin), unsigned(info.fileMax)),
           "nothing was written to the device");
    return std::nullopt;
}

int settingsLoadCommand(Context &c) {
    const std::string &path = c.args[0];
    const std::optional<DeviceSettings> fromFile = readSettingsFile(c, path);
    if (!fromFile) return kExitUsage;
    DeviceSettings record;
    if (int rc = readSettingsToWrite(c, record)) return rc;
    takeMeasurementSettings(*fromFile, record);
    if (int rc = program(c, record)) return rc;
    std::fprintf(c.out(), "programmed the settings of %s\n", path.c_str());
    return kExitDone;
}

int clockSyncCommand(Context &c) {
    DeviceSettings record;
    if (int rc = readSettingsToWrite(c, record)) return rc;
    if (int rc = program(c, record)) return rc;
    std::fprintf(c.out(), "clock        %s\n", clockText(record, ' ').c_str());
    return kExitDone;
}

}  // namespace vt::cli
