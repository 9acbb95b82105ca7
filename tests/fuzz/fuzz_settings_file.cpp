// Any bytes as the settings file, and as a settings record from the device,
// through the file check, the file load and the editor comparison.
//
// What must hold: a file is accepted only at 40 bytes with every field in its
// range; an accepted record has AlwaysOne 1 and zeros after byte 39, gives back
// the file's bytes, passes its own check again unchanged and loads again to the
// same record; the editor showing it matches it (so "Programuj" starts off);
// the check of any record only ever changes AlwaysOne and answers the same twice;
// the editor comparison never fails on times the editor cannot show.
#include <algorithm>
#include <cstring>
#include <string>

#include "protocol/settings_rules.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool fieldsInRange(const vt::DeviceSettings &r) {
    for (std::size_t i = 0; i < std::size(vt::kSettingsFields); ++i) {
        const uint32_t v = r.get(static_cast<vt::SettingsField>(i));
        if (v < vt::kSettingsFields[i].fileMin || v > vt::kSettingsFields[i].fileMax) return false;
    }
    return true;
}

// What the editor shows for a record (as ShowSettings puts it there): each
// list has as many items as its field has values in a file.
vt::EditorValues editorShowing(const vt::DeviceSettings &r) {
    vt::EditorValues e;
    for (std::size_t i = 0; i < vt::kEditorListCount; ++i) {
        const auto &info = vt::kSettingsFields[std::size_t(vt::kEditorListFields[i])];
        e.lists[i] = vt::listItemFor(r.get(vt::kEditorListFields[i]), int(info.fileMax) + 1);
    }
    e.daysText = std::to_string(r.get(vt::SettingsField::DurationDays));
    e.duration = vt::recordDuration(r);
    e.start = vt::recordStartTime(r);
    return e;
}

void checkFile(const uint8_t *data, std::size_t size) {
    const std::optional<vt::DeviceSettings> loaded = vt::settingsFromFile(data, size);
    vt::DeviceSettings padded;
    if (size == vt::kSettingsFileSize) std::memcpy(padded.bytes.data(), data, size);
    const bool wantAccepted = size == vt::kSettingsFileSize && fieldsInRange([&] {
                                  vt::DeviceSettings r = padded;
                                  r.set(vt::SettingsField::AlwaysOne, 1);
                                  return r;
                              }());
    FUZZ_CHECK(loaded.has_value() == wantAccepted);
    if (!loaded) {
        if (size == vt::kSettingsFileSize) FUZZ_CHECK(!vt::ValidateSettings(padded));
        return;
    }
    const vt::DeviceSettings &r = *loaded;
    FUZZ_CHECK(r.get(vt::SettingsField::AlwaysOne) == 1);
    for (std::size_t i = vt::kSettingsFileSize; i < vt::kSettingsSize; ++i) FUZZ_CHECK(r.bytes[i] == 0);

    const auto bytes = vt::settingsFileBytes(r);
    for (std::size_t i = 0; i < vt::kSettingsFileSize; ++i) FUZZ_CHECK(bytes[i] == (i == 11 ? 1 : data[i]));

    vt::DeviceSettings again = r;
    FUZZ_CHECK(vt::ValidateSettings(again));
    FUZZ_CHECK(again == r);
    const auto reloaded = vt::settingsFromFile(bytes.data(), bytes.size());
    FUZZ_CHECK(reloaded && *reloaded == r);

    // Loaded into the editor, the editor equals the record.
    const vt::EditorValues shown = editorShowing(r);
    FUZZ_CHECK(vt::isValidTimeOfDay(shown.duration) && vt::isValidTimeOfDay(shown.start));
    FUZZ_CHECK(vt::editorMatchesRecord(shown, r) == std::optional<bool>(true));
    vt::DeviceSettings taken = r;
    FUZZ_CHECK(vt::takeEditorValues(shown, taken) && taken == r);
}

void checkRecord(vt::fuzz::Input &in) {
    vt::DeviceSettings r;
    const std::string_view b = in.bytes(vt::kSettingsSize);
    std::memcpy(r.bytes.data(), b.data(), b.size());
    vt::DeviceSettings first = r;
    const bool ok = vt::ValidateSettings(first);
    vt::DeviceSettings expected = r;
    expected.set(vt::SettingsField::AlwaysOne, 1);
    FUZZ_CHECK(first == expected);
    vt::DeviceSettings second = first;
    FUZZ_CHECK(vt::ValidateSettings(second) == ok && second == first);
    FUZZ_CHECK(ok == fieldsInRange(expected));

    // Any record against any editor: an answer, never a failure.
    vt::EditorValues e;
    for (auto &item : e.lists) item = int(in.u8() % 7) - 1;  // kNoItem .. 5
    e.duration = {in.u8() % 24, in.u8() % 60, in.u8() % 60};
    e.start = {in.u8() % 24, in.u8() % 60, in.u8() % 60};
    e.daysText = std::string(in.bytes(in.u8() % 16));
    const std::optional<bool> match = vt::editorMatchesRecord(e, r);
    const std::optional<int32_t> days = vt::parseWholeNumber(e.daysText);
    FUZZ_CHECK(match.has_value() == days.has_value());
    vt::DeviceSettings taken = r;
    FUZZ_CHECK(vt::takeEditorValues(e, taken) == days.has_value());
    if (!days) {
        FUZZ_CHECK(taken == r);
        return;
    }
    // Taken into the record, the editor equals it, unless a list had no item
    // or the days do not fit a byte.
    const bool allItems = std::none_of(e.lists.begin(), e.lists.end(), [](int i) { return i == vt::kNoItem; });
    if (allItems && *days >= 0 && *days <= 255)
        FUZZ_CHECK(vt::editorMatchesRecord(e, taken) == std::optional<bool>(true));
    // Levels, bytes 12 and 13, the clock and bytes 32 to 255 stay as they were.
    for (std::size_t i : {12u, 13u, 16u, 17u, 18u, 22u, 23u}) FUZZ_CHECK(taken.bytes[i] == r.bytes[i]);
    for (std::size_t i = 25; i < vt::kSettingsSize; ++i) FUZZ_CHECK(taken.bytes[i] == r.bytes[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    checkFile(data, size);
    vt::fuzz::Input in(data, size);
    checkRecord(in);
    return 0;
}
