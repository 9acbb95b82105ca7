// The readable settings names: every editor field has one, list words match the
// record's ranges, and every value shown reads back to the same record.
#include <gtest/gtest.h>

#include <set>

#include "cli/settings_names.h"
#include "protocol/settings_rules.h"

namespace vt::cli {
namespace {

TEST(SettingNames, CoverEveryEditorFieldAndLevelWithTheRecordsRanges) {
    std::set<SettingsField> covered;
    for (const SettingName &s : settingNames()) {
        covered.insert(s.field);
        if (s.kind == SettingKind::List) {
            EXPECT_EQ(s.items.size(), kSettingsFields[std::size_t(s.field)].fileMax + 1) << s.name;
        }
    }
    for (SettingsField f : kEditorListFields) EXPECT_TRUE(covered.count(f)) << kSettingsFields[std::size_t(f)].name;
    for (const LevelSelectorItem &l : kLevelSelector) EXPECT_TRUE(covered.count(l.field));
    EXPECT_TRUE(covered.count(SettingsField::DurationDays));
    EXPECT_TRUE(covered.count(SettingsField::StartHour));
}

TEST(SettingNames, ValuesShownReadBackAndWrongOnesLeaveTheRecordAlone) {
    DeviceSettings r;
    struct Case {
        const char *name, *value, *shown;
    } cases[] = {
        {"weighting", "z", "Z"},
        {"time-constant", "IMPULSE", "impulse"},
        {"history", "1min", "1min"},
        {"duration", "9.23:59:59", "9.23:59:59"},
        {"duration", "00:00:01", "0.00:00:01"},
        {"start-time", "07:05:09", "07:05:09"},
        {"logger-stop-level", "140", "140"},
        {"log-min-level", "20dB", "20"},
        {"meas-start-trigger", "level+", "level+"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        const SettingName *s = findSettingName(c.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(setSettingValue(*s, c.value, r), std::nullopt);
        EXPECT_EQ(settingValueText(*s, r), c.shown);
        DeviceSettings again;
        EXPECT_EQ(setSettingValue(*s, settingValueText(*s, r), again), std::nullopt);
        EXPECT_EQ(settingValueText(*s, again), c.shown);
    }
    const DeviceSettings before = r;
    for (const char *wrong : {"10.00:00:00", "1.24:00:00", "00:60:00", "1:2", "a.01:00:00", ""})
        EXPECT_NE(setSettingValue(*findSettingName("duration"), wrong, r), std::nullopt) << wrong;
    EXPECT_NE(setSettingValue(*findSettingName("log-min-level"), "51", r), std::nullopt);
    EXPECT_NE(setSettingValue(*findSettingName("logger-start-level"), "19", r), std::nullopt);
    EXPECT_EQ(r, before);
}

}  // namespace
}  // namespace vt::cli
