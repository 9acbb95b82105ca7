// Settings record layout, file check, duration rounding and editor rules.
#include <gtest/gtest.h>

#include <vector>

#include "protocol/settings_rules.h"

namespace vt {
namespace {

using F = SettingsField;

// A record every field of which lies in its file range.
DeviceSettings validRecord() {
    DeviceSettings r;
    r.set(F::HistoryInterval, 1);
    r.set(F::DurationHours, 8);
    r.set(F::StartHour, 7);
    r.set(F::AlwaysOne, 1);
    r.set(F::Reserved12, 500);
    r.set(F::LoggerStartLevel, 80);
    r.set(F::LoggerStopLevel, 70);
    r.set(F::LogMinLevel, 30);
    r.set(F::MeasStartLevel, 85);
    r.set(F::MeasStopLevel, 75);
    r.set(F::ClockYear, 2024);
    r.set(F::ClockMonth, 5);
    r.set(F::ClockDay, 17);
    r.set(F::ClockHour, 13);
    r.set(F::CalibrationGain, kUnityCalibrationGain);
    return r;
}

TEST(SettingsRecord, FieldsSitAtTheirOffsetsWithTheirWidths) {
    struct Row {
        F field;
        unsigned offset, width;
    };
    const Row rows[] = {
        {F::Weighting, 0, 1},
        {F::TimeConstant, 1, 1},
        {F::HistoryInterval, 2, 1},
        {F::DurationDays, 3, 1},
        {F::DurationHours, 4, 1},
        {F::DurationMinutes, 5, 1},
        {F::DurationSeconds, 6, 1},
        {F::StartHour, 7, 1},
        {F::StartMinute, 8, 1},
        {F::StartSecond, 9, 1},
        {F::StartMode, 10, 1},
        {F::AlwaysOne, 11, 1},
        {F::Reserved12, 12, 2},
        {F::LoggerStartTrigger, 14, 1},
        {F::LoggerStopTrigger, 15, 1},
        {F::LoggerStartLevel, 16, 1},
        {F::LoggerStopLevel, 17, 1},
        {F::LogMinLevel, 18, 1},
        {F::LoggerTriggerSource, 19, 1},
        {F::MeasStartTrigger, 20, 1},
        {F::MeasStopTrigger, 21, 1},
        {F::MeasStartLevel, 22, 1},
        {F::MeasStopLevel, 23, 1},
        {F::MeasTriggerSource, 24, 1},
        {F::ClockYear, 25, 2},
        {F::ClockMonth, 27, 1},
        {F::ClockDay, 28, 1},
        {F::ClockHour, 29, 1},
        {F::ClockMinute, 30, 1},
        {F::ClockSecond, 31, 1},
        {F::CalibrationGain, 32, 4},
        {F::LevelOffsetBits, 36, 4},
    };
    ASSERT_EQ(std::size(rows), std::size(kSettingsFields));
    for (const Row &row : rows) {
        SCOPED_TRACE(kSettingsFields[std::size_t(row.field)].name);
        DeviceSettings r;
        // Distinct bytes, lowest first: 0x11, 0x22, 0x33, 0x44.
        const uint32_t value = row.width == 1 ? 0x11u : row.width == 2 ? 0x2211u : 0x44332211u;
        r.set(row.field, value);
        for (unsigned k = 0; k < kSettingsSize; ++k) {
            const bool inside = k >= row.offset && k < row.offset + row.width;
            EXPECT_EQ(r.bytes[k], inside ? 0x11 * (k - row.offset + 1) : 0) << "byte " << k;
        }
        EXPECT_EQ(r.get(row.field), value);
    }
}

TEST(SettingsRecord, MultiByteValuesAreLittleEndian) {
    DeviceSettings r;
    r.set(F::ClockYear, 2009);
    r.set(F::CalibrationGain, kUnityCalibrationGain);
    r.setLevelOffset(-1.5f);  // IEEE single 0xBFC00000
    EXPECT_EQ(r.bytes[25], 0xD9);
    EXPECT_EQ(r.bytes[26], 0x07);
    EXPECT_EQ((std::vector<uint8_t>(r.bytes.begin() + 32, r.bytes.begin() + 40)),
              (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0xC0, 0xBF}));
    EXPECT_FLOAT_EQ(r.levelOffset(), -1.5f);
}

TEST(ValidateSettings, AcceptsAndRejectsByTheFileRanges) {
    struct Case {
        F field;
        uint32_t value;
        bool accepted;
    };
    const Case cases[] = {
        {F::Weighting, 2, true},
        {F::Weighting, 3, false},
        {F::TimeConstant, 3, false},
        {F::HistoryInterval, 4, true},
        {F::HistoryInterval, 5, false},
        {F::DurationDays, 9, true},
        {F::DurationDays, 10, false},
        {F::DurationHours, 24, false},
        {F::DurationMinutes, 60, false},
        {F::DurationSeconds, 60, false},
        {F::StartHour, 24, false},
        {F::StartSecond, 60, false},
        {F::StartMode, 3, true},
        {F::StartMode, 4, false},
        {F::AlwaysOne, 0, true},
        {F::AlwaysOne, 255, true},
        {F::Reserved12, 999, true},
        {F::Reserved12, 1000, false},
        {F::LoggerStopTrigger, 3, false},
        {F::LoggerStartLevel, 10, false},
        {F::LoggerStartLevel, 19, false},
        {F::LoggerStartLevel, 20, true},
        {F::LoggerStopLevel, 140, true},
        {F::LoggerStopLevel, 141, false},
        {F::LogMinLevel, 50, true},
        {F::LogMinLevel, 51, false},
        {F::LoggerTriggerSource, 2, false},
        {F::MeasStopTrigger, 3, false},
        {F::MeasStartLevel, 141, false},
        {F::MeasTriggerSource, 2, false},
        {F::ClockYear, 2007, false},
        {F::ClockYear, 2008, true},
        {F::ClockYear, 2100, true},
        {F::ClockYear, 2101, false},
        {F::ClockMonth, 0, false},
        {F::ClockMonth, 13, false},
        {F::ClockDay, 0, false},
        {F::ClockDay, 32, true},
        {F::ClockDay, 33, false},
        {F::ClockHour, 24, true},
        {F::ClockHour, 25, false},
        {F::ClockMinute, 60, false},
        {F::ClockSecond, 60, false},
        {F::CalibrationGain, 0xFFFFFFFF, true},
        {F::LevelOffsetBits, 0xFFFFFFFF, true},
    };
    for (const Case &c : cases) {
        DeviceSettings r = validRecord();
        r.set(c.field, c.value);
        EXPECT_EQ(ValidateSettings(r), c.accepted) << kSettingsFields[std::size_t(c.field)].name << " = " << c.value;
        EXPECT_EQ(r.get(F::AlwaysOne), 1u);
    }
    DeviceSettings zero;
    EXPECT_FALSE(ValidateSettings(zero)) << "levels below 20";
}

TEST(SettingsFile, OnlyExactly40GoodBytesMakeARecord) {
    DeviceSettings r = validRecord();
    r.set(F::AlwaysOne, 0);
    std::vector<uint8_t> bytes(r.bytes.begin(), r.bytes.begin() + 41);
    bytes[40] = 0x5A;

    EXPECT_FALSE(settingsFromFile(bytes.data(), 39));
    EXPECT_FALSE(settingsFromFile(bytes.data(), 41));
    EXPECT_FALSE(settingsFromFile(bytes.data(), 0));

    const std::optional<DeviceSettings> loaded = settingsFromFile(bytes.data(), 40);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->get(F::AlwaysOne), 1u);
    for (std::size_t k = 0; k < kSettingsFileSize; ++k) {
        if (k != 11) {
            EXPECT_EQ(loaded->bytes[k], bytes[k]) << "byte " << k;
        }
    }
    for (std::size_t k = kSettingsFileSize; k < kSettingsSize; ++k) EXPECT_EQ(loaded->bytes[k], 0) << "byte " << k;

    bytes[0] = 3;  // Weighting out of range
    EXPECT_FALSE(settingsFromFile(bytes.data(), 40));
}

TEST(SettingsFile, KeepsTheFirst40BytesOfTheRecord) {
    DeviceSettings r;
    for (std::size_t k = 0; k < kSettingsSize; ++k) r.bytes[k] = uint8_t(k + 1);
    const auto bytes = settingsFileBytes(r);
    for (std::size_t k = 0; k < kSettingsFileSize; ++k) EXPECT_EQ(bytes[k], k + 1);
}

TEST(SettingsFile, AGoodFileIsKeptOnlyAgainstARecordThatFailsTheCheck) {
    const DeviceSettings good = validRecord();
    DeviceSettings bad = good;
    bad.set(F::LoggerStartLevel, 10);
    DeviceSettings other = good;
    other.set(F::Weighting, 2);
    const auto goodFile = settingsFileBytes(good);
    const auto badFile = settingsFileBytes(bad);
    struct Case {
        const char *what;
        const DeviceSettings &record;
        const uint8_t *present;
        std::size_t size;
        bool keep;
    };
    const Case cases[] = {
        {"failing record over a good file", bad, goodFile.data(), goodFile.size(), true},
        {"zero record over a good file", DeviceSettings{}, goodFile.data(), goodFile.size(), true},
        {"good record over a good file", other, goodFile.data(), goodFile.size(), false},
        {"failing record over a failing file", bad, badFile.data(), badFile.size(), false},
        {"failing record, no file", bad, nullptr, 0, false},
        {"failing record over a file of 39 bytes", bad, goodFile.data(), 39, false},
    };
    for (const Case &c : cases) EXPECT_EQ(keepSettingsFile(c.record, c.present, c.size), c.keep) << c.what;
}

TEST(DurationRounding, RoundsUpToTheHistoryStepAndNeverLosesADay) {
    struct Case {
        MeasurementDuration in;
        int historyItem;
        std::optional<MeasurementDuration> out;  // nothing: the editor is left alone
    };
    const int32_t max = kMaxDurationDays;
    ASSERT_EQ(max, 9);
    const Case cases[] = {
        {{0, {10, 59, 58}}, 2, MeasurementDuration{0, {11, 0, 0}}},
        // Past midnight the days take the carry ...
        {{0, {23, 59, 58}}, 2, MeasurementDuration{1, {0, 0, 0}}},
        {{8, {23, 59, 59}}, 4, MeasurementDuration{9, {0, 0, 0}}},
        // ... unless they are at their maximum (or beyond it): the day's last step.
        {{max, {23, 59, 58}}, 2, MeasurementDuration{max, {23, 59, 55}}},
        {{max, {23, 59, 30}}, 4, MeasurementDuration{max, {23, 59, 0}}},
        {{max, {23, 59, 50}}, 3, MeasurementDuration{max, {23, 59, 45}}},
        {{200, {23, 59, 58}}, 2, MeasurementDuration{200, {23, 59, 55}}},
        {{max, {10, 59, 58}}, 2, MeasurementDuration{max, {11, 0, 0}}},
        {{3, {1, 0, 2}}, 2, MeasurementDuration{3, {1, 0, 5}}},
        {{0, {1, 0, 2}}, 4, MeasurementDuration{0, {1, 1, 0}}},
        {{0, {20, 30, 58}}, 3, MeasurementDuration{0, {20, 31, 0}}},
        {{0, {0, 0, 1}}, 3, MeasurementDuration{0, {0, 0, 15}}},
        {{0, {10, 58, 59}}, 4, MeasurementDuration{0, {10, 59, 0}}},
        {{0, {1, 0, 5}}, 2, std::nullopt},
        {{0, {1, 0, 45}}, 3, std::nullopt},
        {{max, {23, 59, 0}}, 4, std::nullopt},
        {{0, {1, 0, 2}}, 1, std::nullopt},   // "1s"
        {{0, {1, 0, 2}}, 0, std::nullopt},   // history off
        {{0, {1, 0, 2}}, -1, std::nullopt},  // no item selected
    };
    for (const Case &c : cases) {
        const std::optional<MeasurementDuration> got = roundedDuration(c.in, c.historyItem);
        SCOPED_TRACE(::testing::Message() << c.in.days << " days " << c.in.time.hour << ":" << c.in.time.minute << ":"
                                          << c.in.time.second << " item " << c.historyItem);
        ASSERT_EQ(got.has_value(), c.out.has_value());
        if (got) {
            EXPECT_EQ(got->days, c.out->days);
            EXPECT_EQ(got->time.hour, c.out->time.hour);
            EXPECT_EQ(got->time.minute, c.out->time.minute);
            EXPECT_EQ(got->time.second, c.out->time.second);
        }
    }
}

TEST(DaysText, WholeNumbersOnlyStoredModulo256) {
    struct Case {
        const char *text;
        std::optional<int32_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"12", 12},
        {" 7 ", 7},
        {"+3", 3},
        {"-1", -1},
        {"2147483647", 2147483647},
        {"-2147483648", int32_t(-2147483647 - 1)},
        {"", {}},
        {"   ", {}},
        {"abc", {}},
        {"1.5", {}},
        {"12a", {}},
        {"-", {}},
        {"2147483648", {}},
        {"1 2", {}},
    };
    for (const Case &c : cases) EXPECT_EQ(parseWholeNumber(c.text), c.value) << "'" << c.text << "'";
    EXPECT_EQ(daysByte(100), 100);
    EXPECT_EQ(daysByte(256), 0);
    EXPECT_EQ(daysByte(300), 44);
    EXPECT_EQ(daysByte(-1), 255);
    EXPECT_NE(notAWholeNumberText("abc").find("'abc'"), std::string::npos);
}

EditorValues editorShowing(const DeviceSettings &r) {
    EditorValues v;
    for (std::size_t i = 0; i < kEditorListCount; ++i) v.lists[i] = int(r.get(kEditorListFields[i]));
    v.daysText = std::to_string(r.get(F::DurationDays));
    v.duration = recordDuration(r);
    v.start = recordStartTime(r);
    return v;
}

TEST(EditorComparison, EqualOnlyWhenEveryEditedFieldMatches) {
    DeviceSettings r = validRecord();
    r.set(F::Weighting, 1);
    r.set(F::StartMode, 3);
    r.set(F::MeasTriggerSource, 1);
    r.set(F::DurationDays, 4);
    const EditorValues same = editorShowing(r);
    EXPECT_EQ(editorMatchesRecord(same, r), true);

    for (std::size_t i = 0; i < kEditorListCount; ++i) {
        EditorValues v = same;
        v.lists[i] = v.lists[i] == 0 ? 1 : 0;
        EXPECT_EQ(editorMatchesRecord(v, r), false) << kSettingsFields[std::size_t(kEditorListFields[i])].name;
        v.lists[i] = kNoItem;
        EXPECT_EQ(editorMatchesRecord(v, r), false) << "no item, " << i;
    }
    // No item selected differs also from a record value of 0.
    EditorValues none = same;
    none.lists[1] = kNoItem;
    ASSERT_EQ(r.get(F::TimeConstant), 0u);
    EXPECT_EQ(editorMatchesRecord(none, r), false);

    EditorValues v = same;
    v.daysText = "260";  // stored as 4, but the text's value is compared
    EXPECT_EQ(editorMatchesRecord(v, r), false);
    v.daysText = " 4";
    EXPECT_EQ(editorMatchesRecord(v, r), true);
    v.daysText = "abc";
    EXPECT_EQ(editorMatchesRecord(v, r), std::nullopt);

    v = same;
    v.duration.second = 1;
    EXPECT_EQ(editorMatchesRecord(v, r), false);
    v = same;
    v.start.minute = 30;
    EXPECT_EQ(editorMatchesRecord(v, r), false);

    // Levels, clock and device bytes are not the editor's.
    DeviceSettings other = r;
    other.set(F::LoggerStartLevel, 120);
    other.set(F::ClockYear, 2030);
    other.bytes[100] = 7;
    EXPECT_EQ(editorMatchesRecord(same, other), true);
}

TEST(EditorComparison, RecordTimesTheEditorCannotShowCountAsDifferent) {
    struct Case {
        F field;
        uint32_t value;
    };
    const Case cases[] = {{F::DurationHours, 24}, {F::DurationMinutes, 60}, {F::DurationSeconds, 255},
                          {F::StartHour, 200},    {F::StartMinute, 60},     {F::StartSecond, 61}};
    for (const Case &c : cases) {
        DeviceSettings r = validRecord();
        r.set(c.field, c.value);
        EditorValues v = editorShowing(validRecord());
        // Even an editor "showing" the same impossible numbers is not equal.
        EditorValues copy = editorShowing(r);
        EXPECT_EQ(editorMatchesRecord(v, r), false) << kSettingsFields[std::size_t(c.field)].name;
        EXPECT_EQ(editorMatchesRecord(copy, r), false) << kSettingsFields[std::size_t(c.field)].name;
    }
}

TEST(EditorTaking, WritesTheEditedFieldsOnly) {
    DeviceSettings r = validRecord();
    for (std::size_t k = 40; k < kSettingsSize; ++k) r.bytes[k] = uint8_t(k);
    r.set(F::AlwaysOne, 0);
    const DeviceSettings before = r;

    EditorValues v;
    for (std::size_t i = 0; i < kEditorListCount; ++i) v.lists[i] = 1;
    v.lists[0] = kNoItem;  // counts as item 0
    v.lists[2] = 4;
    v.daysText = "300";
    v.duration = {1, 2, 3};
    v.start = {22, 33, 44};
    ASSERT_TRUE(takeEditorValues(v, r));

    EXPECT_EQ(r.get(F::Weighting), 0u);
    EXPECT_EQ(r.get(F::HistoryInterval), 4u);
    for (std::size_t i = 1; i < kEditorListCount; ++i) {
        if (i != 2) {
            EXPECT_EQ(r.get(kEditorListFields[i]), 1u) << i;
        }
    }
    EXPECT_EQ(r.get(F::DurationDays), 44u);
    EXPECT_EQ(recordDuration(r), (TimeOfDay{1, 2, 3}));
    EXPECT_EQ(recordStartTime(r), (TimeOfDay{22, 33, 44}));
    EXPECT_EQ(r.get(F::AlwaysOne), 1u);
    // Reserved12, levels, clock, calibration and the device's own bytes stay.
    for (std::size_t k : {12, 13, 16, 17, 18, 22, 23}) EXPECT_EQ(r.bytes[k], before.bytes[k]) << "byte " << k;
    for (std::size_t k = 25; k < kSettingsSize; ++k) EXPECT_EQ(r.bytes[k], before.bytes[k]) << "byte " << k;
}

TEST(EditorTaking, ADaysTextThatIsNoNumberLeavesTheRecordAlone) {
    DeviceSettings r = validRecord();
    const DeviceSettings before = r;
    EditorValues v;
    v.lists.fill(2);
    for (const char *text : {"", "abc", "3,5"}) {
        v.daysText = text;
        EXPECT_FALSE(takeEditorValues(v, r)) << "'" << text << "'";
        EXPECT_EQ(r, before);
    }
}

TEST(ProgramButton, EnabledForAChangedEditorOnAnIdleConnectedDevice) {
    struct Case {
        bool matches, levelsEdited, linkOpen;
        uint8_t state;
        bool enabled;
    };
    const Case cases[] = {
        {true, false, true, 1, false},   {false, false, true, 1, true},  {true, true, true, 1, true},
        {false, false, true, 0, true},   {false, false, true, 2, false}, {false, false, true, 7, false},
        {false, false, false, 1, false}, {true, true, false, 0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(programButtonEnabled(c.matches, c.levelsEdited, c.linkOpen, c.state), c.enabled)
            << c.matches << c.levelsEdited << c.linkOpen << int(c.state);
}

TEST(LevelSelector, ItemsFieldsAndRanges) {
    EXPECT_EQ(selectedLevel(kNoItem).field, F::LoggerStartLevel);
    EXPECT_EQ(selectedLevel(5).field, F::LoggerStartLevel);
    EXPECT_EQ(selectedLevel(1).field, F::LoggerStopLevel);
    EXPECT_EQ(selectedLevel(2).field, F::LogMinLevel);
    EXPECT_EQ(selectedLevel(2).maximum, 50);
    EXPECT_EQ(selectedLevel(3).field, F::MeasStartLevel);
    EXPECT_EQ(selectedLevel(4).field, F::MeasStopLevel);
    EXPECT_EQ(selectedLevel(4).maximum, 140);

    DeviceSettings r;
    r.set(F::LogMinLevel, 100);
    EXPECT_EQ(levelThumbPosition(selectedLevel(2), r), 50);
    r.set(F::LogMinLevel, 35);
    EXPECT_EQ(levelThumbPosition(selectedLevel(2), r), 35);
    r.set(F::LoggerStartLevel, 10);
    EXPECT_EQ(levelThumbPosition(selectedLevel(0), r), 20);
    r.set(F::LoggerStartLevel, 255);
    EXPECT_EQ(levelThumbPosition(selectedLevel(0), r), 140);
    EXPECT_EQ(levelPositionText(20), "20 dB");
    EXPECT_EQ(levelPositionText(140), "140 dB");
}

TEST(ListItems, AValueBeyondTheListSelectsNothing) {
    EXPECT_EQ(listItemFor(0, 3), 0);
    EXPECT_EQ(listItemFor(2, 3), 2);
    EXPECT_EQ(listItemFor(3, 3), kNoItem);
    EXPECT_EQ(listItemFor(0, 0), kNoItem);
}

TEST(ClockFields, DateAndTimeGoIntoBytes25To31) {
    DeviceSettings r;
    r.bytes[24] = 0xEE;
    r.bytes[32] = 0xEE;
    setClockFields(r, {2031, 12, 31, 23, 58, 59});
    EXPECT_EQ((std::vector<uint8_t>(r.bytes.begin() + 24, r.bytes.begin() + 33)),
              (std::vector<uint8_t>{0xEE, 0xEF, 0x07, 12, 31, 23, 58, 59, 0xEE}));
}

TEST(TypedListText, NamesAnItemOrGoesBackToTheSelectionBefore) {
    const std::vector<std::string> weighting(std::begin(kWeightingItems), std::end(kWeightingItems));
    const std::vector<std::string> history(std::begin(kHistoryItems), std::end(kHistoryItems));
    const std::vector<std::string> trigger(std::begin(kTriggerItems), std::end(kTriggerItems));
    struct Case {
        const std::vector<std::string> *items;
        const char *typed;
        int names, before, settled;
    } cases[] = {
        {&weighting, "C", 1, 0, 1},
        {&weighting, "c", 1, 0, 1},
        {&weighting, "  z ", 2, 1, 2},
        {&weighting, "B", kNoItem, 1, 1},  // no item: the selection before
        {&weighting, "B", kNoItem, kNoItem, kNoItem},
        {&weighting, "", kNoItem, 2, 2},
        {&weighting, "AC", kNoItem, 0, 0},
        {&history, "HISTORIA WYŁĄCZONA", 0, 3, 0},  // Polish capitals too
        {&history, "1S", 1, 0, 1},
        {&history, "1", kNoItem, 0, 0},
        {&trigger, "poziom-", 2, 0, 2},
        {&trigger, "poziom", kNoItem, 1, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(listItemOfText(c.typed, *c.items), c.names) << c.typed;
        EXPECT_EQ(settledListItem(c.typed, *c.items, c.before), c.settled) << c.typed;
    }
    EXPECT_EQ(typedTextRejectedPl("B", "C"), "„B” nie ma na liście; pozostaje „C”.");
}

TEST(ProgrammedOnConnect, SaysFromWhereAndTheMainValues) {
    DeviceSettings r;
    r.set(SettingsField::Weighting, 1);
    r.set(SettingsField::TimeConstant, 1);
    r.set(SettingsField::HistoryInterval, 0);
    r.set(SettingsField::DurationHours, 8);
    r.set(SettingsField::StartMode, 3);
    struct Case {
        EditorOrigin origin;
        uint32_t days;
        const char *text;
    } cases[] = {
        {EditorOrigin::SettingsFile, 0,
         "Zaprogramowano z pliku ustawienia.vtu: C, Slow, historia wyłączona, czas 08:00:00, start: Przycisk."},
        {EditorOrigin::StartValues, 1,
         "Zaprogramowano wartościami początkowymi: C, Slow, historia wyłączona, czas 1 dzień 08:00:00, start: "
         "Przycisk."},
        {EditorOrigin::Device, 2,
         "Zaprogramowano ustawieniami odczytanymi z dozymetru: C, Slow, historia wyłączona, czas 2 dni 08:00:00, "
         "start: Przycisk."},
        {EditorOrigin::Edited, 5,
         "Zaprogramowano ustawieniami z edytora: C, Slow, historia wyłączona, czas 5 dni 08:00:00, start: "
         "Przycisk."},
    };
    for (const Case &c : cases) {
        r.set(SettingsField::DurationDays, c.days);
        EXPECT_EQ(programmedOnConnectTextPl(c.origin, r), c.text);
    }
    r.set(SettingsField::HistoryInterval, 4);
    r.set(SettingsField::Weighting, 7);  // no item of the list
    EXPECT_EQ(programmedOnConnectTextPl(EditorOrigin::Edited, r),
              "Zaprogramowano ustawieniami z edytora: ?, Slow, historia 1min, czas 5 dni 08:00:00, start: Przycisk.");
}

}  // namespace
}  // namespace vt
