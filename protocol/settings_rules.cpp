// Settings editor, settings file and clock-field rules (no widgets).
#include "protocol/settings_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <utility>

#include "text/plurals.h"

namespace vt {

namespace {

constexpr int kMaxHour = 23;
constexpr int kMaxMinuteOrSecond = 59;

// Step of each ComboBox3 item: "Historia wyłączona", "1s", "5s", "15s", "1min".
constexpr int kHistorySteps[] = {0, 0, 5, 15, 60};

constexpr std::size_t fieldIndex(SettingsField f) { return static_cast<std::size_t>(f); }

void setTime(DeviceSettings &r, SettingsField hour, const TimeOfDay &t) {
    const std::size_t h = fieldIndex(hour);
    r.set(hour, uint32_t(t.hour));
    r.set(static_cast<SettingsField>(h + 1), uint32_t(t.minute));
    r.set(static_cast<SettingsField>(h + 2), uint32_t(t.second));
}

TimeOfDay getTime(const DeviceSettings &r, SettingsField hour) {
    const std::size_t h = fieldIndex(hour);
    return {int(r.get(hour)), int(r.get(static_cast<SettingsField>(h + 1))),
            int(r.get(static_cast<SettingsField>(h + 2)))};
}

// Hours, minutes and seconds are consecutive entries of the field table.
static_assert(fieldIndex(SettingsField::DurationMinutes) == fieldIndex(SettingsField::DurationHours) + 1);
static_assert(fieldIndex(SettingsField::DurationSeconds) == fieldIndex(SettingsField::DurationHours) + 2);
static_assert(fieldIndex(SettingsField::StartMinute) == fieldIndex(SettingsField::StartHour) + 1);
static_assert(fieldIndex(SettingsField::StartSecond) == fieldIndex(SettingsField::StartHour) + 2);

}  // namespace

// ---- Settings file ----------------------------------------------------------

std::optional<SettingsField> fieldOutOfFileRange(const DeviceSettings &record) {
    for (std::size_t i = 0; i < std::size(kSettingsFields); ++i) {
        const uint32_t v = record.get(static_cast<SettingsField>(i));
        if (v < kSettingsFields[i].fileMin || v > kSettingsFields[i].fileMax) return static_cast<SettingsField>(i);
    }
    return std::nullopt;
}

bool ValidateSettings(DeviceSettings &record) {
    const bool ok = !fieldOutOfFileRange(record);
    record.set(SettingsField::AlwaysOne, 1);
    return ok;
}

std::optional<DeviceSettings> settingsFromFile(const uint8_t *data, std::size_t size) {
    if (size != kSettingsFileSize || !data) return std::nullopt;
    DeviceSettings record;
    std::copy(data, data + kSettingsFileSize, record.bytes.begin());
    if (!ValidateSettings(record)) return std::nullopt;
    return record;
}

std::array<uint8_t, kSettingsFileSize> settingsFileBytes(const DeviceSettings &record) {
    std::array<uint8_t, kSettingsFileSize> out{};
    std::copy(record.bytes.begin(), record.bytes.begin() + kSettingsFileSize, out.begin());
    return out;
}

bool keepSettingsFile(const DeviceSettings &record, const uint8_t *present, std::size_t size) {
    const std::array<uint8_t, kSettingsFileSize> bytes = settingsFileBytes(record);
    return !settingsFromFile(bytes.data(), bytes.size()) && settingsFromFile(present, size);
}

// ---- Times of day -------------------------------------------------------------

bool isValidTimeOfDay(const TimeOfDay &t) {
    return t.hour >= 0 && t.hour <= kMaxHour && t.minute >= 0 && t.minute <= kMaxMinuteOrSecond && t.second >= 0 &&
           t.second <= kMaxMinuteOrSecond;
}

TimeOfDay recordDuration(const DeviceSettings &record) { return getTime(record, SettingsField::DurationHours); }
TimeOfDay recordStartTime(const DeviceSettings &record) { return getTime(record, SettingsField::StartHour); }

// ---- Duration rounding -----------------------------------------------------------

int durationStepSeconds(int historyItem) {
    if (historyItem < 0 || historyItem >= int(std::size(kHistorySteps))) return 0;
    return kHistorySteps[historyItem];
}

std::optional<MeasurementDuration> roundedDuration(const MeasurementDuration &duration, int historyItem) {
    const int step = durationStepSeconds(historyItem);
    const TimeOfDay &t = duration.time;
    if (step == 0 || t.second % step == 0) return std::nullopt;
    const int down = t.second - t.second % step;
    int total = t.hour * kSecondsPerHour + t.minute * kSecondsPerMinute + down + step;
    int32_t days = duration.days;
    if (total >= kSecondsPerDay) {
        if (days >= 0 && days < kMaxDurationDays) {
            ++days;
            total %= kSecondsPerDay;
        } else {
            total -= step;  // the day's last step
        }
    }
    return MeasurementDuration{days,
                               {total / kSecondsPerHour, total % kSecondsPerHour / kSecondsPerMinute,
                                total % kSecondsPerMinute}};
}

// ---- Days -------------------------------------------------------------------------

std::optional<int32_t> parseWholeNumber(const std::string &text) {
    std::size_t i = 0, end = text.size();
    while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == end) return std::nullopt;
    int64_t value = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return int32_t(value);
}

uint8_t daysByte(int32_t days) { return uint8_t(uint32_t(days) & 0xFFu); }

std::string notAWholeNumberText(const std::string &text) {
    return "'" + text + "' nie jest poprawną liczbą całkowitą. Wpisz liczbę dni czasu pomiaru.";
}

// ---- Editor values -------------------------------------------------------------------

int listItemFor(uint32_t value, int itemCount) {
    return value < uint32_t(std::max(itemCount, 0)) ? int(value) : kNoItem;
}

std::optional<bool> editorMatchesRecord(const EditorValues &editor, const DeviceSettings &record) {
    const std::optional<int32_t> days = parseWholeNumber(editor.daysText);
    if (!days) return std::nullopt;
    for (std::size_t i = 0; i < kEditorListCount; ++i)
        if (editor.lists[i] == kNoItem || uint32_t(editor.lists[i]) != record.get(kEditorListFields[i])) return false;
    if (int64_t(*days) != int64_t(record.get(SettingsField::DurationDays))) return false;
    // A record time that the editor cannot show never equals the editor.
    const TimeOfDay duration = recordDuration(record), start = recordStartTime(record);
    if (!isValidTimeOfDay(duration) || !(duration == editor.duration)) return false;
    if (!isValidTimeOfDay(start) || !(start == editor.start)) return false;
    return true;
}

bool takeEditorValues(const EditorValues &editor, DeviceSettings &record) {
    const std::optional<int32_t> days = parseWholeNumber(editor.daysText);
    if (!days) return false;
    for (std::size_t i = 0; i < kEditorListCount; ++i)
        record.set(kEditorListFields[i], editor.lists[i] == kNoItem ? 0u : uint32_t(editor.lists[i]));
    record.set(SettingsField::DurationDays, daysByte(*days));
    setTime(record, SettingsField::DurationHours, editor.duration);
    setTime(record, SettingsField::StartHour, editor.start);
    record.set(SettingsField::AlwaysOne, 1);
    return true;
}

bool programButtonEnabled(bool editorMatches, bool levelsEdited, bool linkOpen, uint8_t deviceState) {
    constexpr uint8_t kHighestIdleState = 1;  // 0 before the first poll, 1 Finished
    if (editorMatches && !levelsEdited) return false;
    return linkOpen && deviceState <= kHighestIdleState;
}

// ---- Level selector ----------------------------------------------------------------------

const LevelSelectorItem &selectedLevel(int item) {
    if (item < 0 || item >= int(std::size(kLevelSelector))) item = 0;
    return kLevelSelector[item];
}

int levelThumbPosition(const LevelSelectorItem &item, const DeviceSettings &record) {
    return std::clamp(int(record.get(item.field)), kLevelMinimum, item.maximum);
}

std::string levelPositionText(int position) { return std::to_string(position) + " dB"; }

// ---- Typed list texts ------------------------------------------------------------------

namespace {

// Lower case for comparing: ASCII letters and the Polish capitals (UTF-8).
std::string folded(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> kPolish[] = {
        {"Ą", "ą"}, {"Ć", "ć"}, {"Ę", "ę"}, {"Ł", "ł"}, {"Ń", "ń"}, {"Ó", "ó"}, {"Ś", "ś"}, {"Ź", "ź"}, {"Ż", "ż"},
    };
    const std::size_t first = text.find_first_not_of(' ');
    text = first == std::string_view::npos ? std::string_view()
                                           : text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto &[upper, lower] : kPolish)
            if (text.substr(i, upper.size()) == upper) {
                out += lower;
                i += upper.size();
                replaced = true;
                break;
            }
        if (!replaced) out += char(std::tolower(static_cast<unsigned char>(text[i++])));
    }
    return out;
}

}  // namespace

int listItemOfText(std::string_view typed, std::span<const std::string> items) {
    const std::string t = folded(typed);
    if (t.empty()) return kNoItem;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (folded(items[i]) == t) return int(i);
    return kNoItem;
}

int settledListItem(std::string_view typed, std::span<const std::string> items, int selectedBefore) {
    const int named = listItemOfText(typed, items);
    return named != kNoItem ? named : selectedBefore;
}

std::string typedTextRejectedPl(const std::string &typed, const std::string &kept) {
    return "„" + typed + "” nie ma na liście; pozostaje „" + kept + "”.";
}

// ---- What a connect programmed ----------------------------------------------------------

namespace {

template <std::size_t N>
const char *itemOr(const char *const (&items)[N], uint32_t value) {
    return value < N ? items[value] : "?";
}

}  // namespace

std::string programmedOnConnectTextPl(EditorOrigin origin, const DeviceSettings &programmed) {
    static constexpr PolishForms kDays{"dzień", "dni", "dni"};
    const char *from = "";
    switch (origin) {
    case EditorOrigin::StartValues: from = "wartościami początkowymi"; break;
    case EditorOrigin::SettingsFile: from = "z pliku ustawienia.vtu"; break;
    case EditorOrigin::Device: from = "ustawieniami odczytanymi z dozymetru"; break;
    case EditorOrigin::Edited: from = "ustawieniami z edytora"; break;
    }
    const TimeOfDay d = recordDuration(programmed);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", d.hour, d.minute, d.second);
    const uint32_t days = programmed.get(SettingsField::DurationDays);
    const uint32_t interval = programmed.get(SettingsField::HistoryInterval);
    const std::string history = interval ? std::string("historia ") + itemOr(kHistoryItems, interval)
                                         : std::string("historia wyłączona");
    const std::string duration = days ? countPl(days, kDays) + " " + time : std::string(time);
    return std::string("Zaprogramowano ") + from + ": " +
           itemOr(kWeightingItems, programmed.get(SettingsField::Weighting)) + ", " +
           itemOr(kTimeConstantItems, programmed.get(SettingsField::TimeConstant)) + ", " + history + ", czas " +
           duration + ", start: " + itemOr(kStartModeItems, programmed.get(SettingsField::StartMode)) + ".";
}

// ---- Clock fields -----------------------------------------------------------------------

void setClockFields(DeviceSettings &record, const ClockValue &clock) {
    record.set(SettingsField::ClockYear, uint32_t(clock.year));
    record.set(SettingsField::ClockMonth, uint32_t(clock.month));
    record.set(SettingsField::ClockDay, uint32_t(clock.day));
    record.set(SettingsField::ClockHour, uint32_t(clock.hour));
    record.set(SettingsField::ClockMinute, uint32_t(clock.minute));
    record.set(SettingsField::ClockSecond, uint32_t(clock.second));
}

// ---- Clock from the PC -------------------------------------------------------------------

ClockValue localClockValue(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

// ---- Measurement settings from another record -----------------------------------

void takeMeasurementSettings(const DeviceSettings &from, DeviceSettings &to) {
    for (SettingsField f : kEditorListFields) to.set(f, from.get(f));
    to.set(SettingsField::DurationDays, from.get(SettingsField::DurationDays));
    setTime(to, SettingsField::DurationHours, recordDuration(from));
    setTime(to, SettingsField::StartHour, recordStartTime(from));
    for (const LevelSelectorItem &level : kLevelSelector) to.set(level.field, from.get(level.field));
    to.set(SettingsField::AlwaysOne, 1);
}

}  // namespace vt
