// Rules of the settings editor, the settings file and the clock fields, on
// plain values: the window only moves these values in and out of its widgets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "protocol/DeviceSettings.h"

namespace vt {

// ---- Settings file ----------------------------------------------------------

inline constexpr const char *kSettingsFileName = "ustawienia.vtu";
inline constexpr const char *kSettingsFilePattern = "*.vtu";

// The file check: every field with a file range lies in it (bytes 32 to 39 are
// not tested). Sets AlwaysOne to 1 whatever the outcome.
bool ValidateSettings(DeviceSettings &record);
// The first field outside its file range, in table order; nothing when all
// lie in theirs (the file check's verdict, naming the culprit).
std::optional<SettingsField> fieldOutOfFileRange(const DeviceSettings &record);

// The record a settings file stands for: its 40 bytes, AlwaysOne set, zeros
// after them. Nothing when the content is not exactly 40 bytes or fails the check.
std::optional<DeviceSettings> settingsFromFile(const uint8_t *data, std::size_t size);
// The 40 bytes of a record that the settings file keeps.
std::array<uint8_t, kSettingsFileSize> settingsFileBytes(const DeviceSettings &record);
// A save of `record` leaves the present file as it is: the record would fail
// the file's check while the present content (`size` bytes) passes it, so the
// next start would lose good settings for none.
bool keepSettingsFile(const DeviceSettings &record, const uint8_t *present, std::size_t size);

// ---- Times of day -------------------------------------------------------------

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0;
    bool operator==(const TimeOfDay &) const = default;
};
inline constexpr int kSecondsPerMinute = 60;
inline constexpr int kSecondsPerHour = 3600;
inline constexpr int kSecondsPerDay = 86400;

bool isValidTimeOfDay(const TimeOfDay &t);
TimeOfDay recordDuration(const DeviceSettings &record);   // bytes 4 to 6
TimeOfDay recordStartTime(const DeviceSettings &record);  // bytes 7 to 9

// ---- Duration rounding by the history interval ----------------------------------

// Seconds the duration is rounded up to for a ComboBox3 item (-1: none
// selected); 0 means no rounding.
int durationStepSeconds(int historyItem);
// A measurement duration: whole days and a time of day (bytes 3 to 6).
struct MeasurementDuration {
    int32_t days = 0;
    TimeOfDay time;
    bool operator==(const MeasurementDuration &) const = default;
};
// The most days a duration has (the settings file takes no more).
inline constexpr int32_t kMaxDurationDays = int32_t(kSettingsFields[std::size_t(SettingsField::DurationDays)].fileMax);
// The duration rounded up to the next whole step; nothing when it already is
// a whole step (the editor is then left alone). Rounding past midnight
// carries into the days while they stay within kMaxDurationDays; at the
// maximum (or beyond it) the time is rounded down to the day's last step
// instead, so that a duration never shrinks by a day.
std::optional<MeasurementDuration> roundedDuration(const MeasurementDuration &duration, int historyItem);

// ---- Days of the measurement duration (Edit7) -----------------------------------

// The integer value of a text: optional blanks, optional sign, decimal digits,
// within 32 bits. Nothing for anything else (empty, letters, fractions).
std::optional<int32_t> parseWholeNumber(const std::string &text);
// The byte stored for a days value: its low 8 bits (256 stores 0).
uint8_t daysByte(int32_t days);

inline constexpr const char *kConversionErrorTitle = "Błąd";
// The message shown when the days field does not hold a whole number.
std::string notAWholeNumberText(const std::string &text);

// ---- Items of the editor's lists (the window's texts; item index = value) -----------

inline constexpr const char *kWeightingItems[] = {"A", "C", "Z"};
inline constexpr const char *kTimeConstantItems[] = {"Fast", "Slow", "Impuls"};
inline constexpr const char *kHistoryItems[] = {"Historia wyłączona", "1s", "5s", "15s", "1min"};
inline constexpr const char *kStartModeItems[] = {"Wyłączony", "Jeden raz (data-czas)", "Wyzwalacz auto startu",
                                                  "Przycisk"};
inline constexpr const char *kTriggerItems[] = {"Wyłączony", "Poziom+", "Poziom-"};
inline constexpr const char *kSourceItems[] = {"RMS", "Pik"};
inline constexpr const char *kLevelItems[] = {"Poziom startu logera", "Poziom zatrzymania logera",
                                              "Minimalny poziom w logach", "Poziom startu pomiaru",
                                              "Poziom zatrzymania pomiaru"};

// A text typed into a list: the item it names (letter case aside, Polish
// letters too, blanks around it ignored), or kNoItem when it names none.
int listItemOfText(std::string_view typed, std::span<const std::string> items);
// The item a list shows once its typing is over: the item the text names,
// else the one selected before the typing (nothing is ever programmed as
// another value than the list shows).
int settledListItem(std::string_view typed, std::span<const std::string> items, int selectedBefore);
// The hint when a typed text went back: "„B” nie ma na liście; pozostaje „A”."
std::string typedTextRejectedPl(const std::string &typed, const std::string &kept);

// ---- Editor values ----------------------------------------------------------------

// The fields edited by a drop-down list (item index = value), in the order
// their values are taken into the record.
inline constexpr SettingsField kEditorListFields[] = {
    SettingsField::Weighting,           SettingsField::TimeConstant,       SettingsField::HistoryInterval,
    SettingsField::StartMode,           SettingsField::LoggerStartTrigger, SettingsField::LoggerStopTrigger,
    SettingsField::LoggerTriggerSource, SettingsField::MeasStartTrigger,   SettingsField::MeasStopTrigger,
    SettingsField::MeasTriggerSource,
};
inline constexpr std::size_t kEditorListCount = std::size(kEditorListFields);
inline constexpr int kNoItem = -1;  // a list with no selected item

// What the settings editor shows, without its widgets.
struct EditorValues {
    std::array<int, kEditorListCount> lists{};  // selected item per kEditorListFields entry, kNoItem for none
    std::string daysText = "0";
    TimeOfDay duration{8, 0, 0};
    TimeOfDay start{7, 0, 0};
    bool operator==(const EditorValues &) const = default;
};

// The item a list selects for a field value: the value itself, or no item when
// the list has fewer items.
int listItemFor(uint32_t value, int itemCount);

// Whether the editor shows the record: a list with no item selected, and a
// record time that is no valid time of day, count as different. Nothing when
// the days text is not a whole number.
std::optional<bool> editorMatchesRecord(const EditorValues &editor, const DeviceSettings &record);

// Takes the editor into the record: lists (no item counts as 0), days (low 8
// bits), duration and start time, AlwaysOne := 1. Levels, bytes 12, 13 and 32
// to 255 are left alone. False, with the record untouched, when the days text
// is not a whole number.
bool takeEditorValues(const EditorValues &editor, DeviceSettings &record);

// "Programuj" is enabled when the editor differs from the record (or a level
// was moved) and the device is connected and idle (state 0 or 1).
bool programButtonEnabled(bool editorMatches, bool levelsEdited, bool linkOpen, uint8_t deviceState);

// Where the editor's values came from, for the line that says what a connect
// programmed.
enum class EditorOrigin {
    StartValues,   // no acceptable settings file at start-up
    SettingsFile,  // loaded from ustawienia.vtu at start-up
    Device,        // read from a dosimeter ("Odczytaj", or the last connect)
    Edited,        // changed by the user since
};
// "Zaprogramowano z pliku ustawienia.vtu: A, Fast, historia 1s, czas
// 08:00:00, start: Wyłączony." (shown right after the connect)
std::string programmedOnConnectTextPl(EditorOrigin origin, const DeviceSettings &programmed);

// ---- Level selector (ComboBox12, ScrollBar1, Label16) ----------------------------

// Item i of ComboBox12 ("Poziom startu logera", ...) edits kLevelSelector[i].
struct LevelSelectorItem {
    SettingsField field;
    int maximum;  // the scroll bar's upper bound, dB
};
// The scroll range of a level is the range a settings file accepts for it.
constexpr LevelSelectorItem levelItem(SettingsField field) {
    return {field, int(kSettingsFields[std::size_t(field)].fileMax)};
}
inline constexpr int kLevelMinimum = int(kSettingsFields[std::size_t(SettingsField::LoggerStartLevel)].fileMin);
inline constexpr LevelSelectorItem kLevelSelector[] = {
    levelItem(SettingsField::LoggerStartLevel), levelItem(SettingsField::LoggerStopLevel),
    levelItem(SettingsField::LogMinLevel),      levelItem(SettingsField::MeasStartLevel),
    levelItem(SettingsField::MeasStopLevel),
};

// The selector entry of a ComboBox12 item; no item (or an unknown one) is item 0.
const LevelSelectorItem &selectedLevel(int item);
// Where the thumb stands for the record's value: clamped into the item's range.
int levelThumbPosition(const LevelSelectorItem &item, const DeviceSettings &record);
// Label16's text, e.g. "20 dB".
std::string levelPositionText(int position);

// ---- Clock fields ----------------------------------------------------------------------

struct ClockValue {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// Writes a date and time into bytes 25 to 31.
void setClockFields(DeviceSettings &record, const ClockValue &clock);
// The local date and time of a moment, as the PC clock shows it.
ClockValue localClockValue(std::time_t t);

// ---- Measurement settings from another record -----------------------------------

// Copies what a settings file programs into a device: the editor's fields and
// the five trigger levels, AlwaysOne := 1. The device's own Reserved12, clock,
// CalibrationGain, LevelOffset and bytes 40 to 255 stay.
void takeMeasurementSettings(const DeviceSettings &from, DeviceSettings &to);

}  // namespace vt
