// Any 67-byte status record (and any level offset, NaN and infinities too)
// through every text and figure the window makes from it.
//
// What must hold: every text is valid UTF-8; a level text is the placeholder or
// "%3u.%02u" of the level truncated (never rounded up); the elapsed time is
// d.hh:mm:ss of the counter; the battery bar stays within 0..100; state texts
// come from the state table; the level-log line keeps its ten columns.
#include <cmath>
#include <cstring>
#include <string>

#include "exposure/level_csv.h"
#include "status/DeviceStatus.h"
#include "status/status_rules.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using vt::fuzz::validUtf8;

void checkLevelText(double x, vt::LevelKind kind, float offset) {
    const std::string text = vt::levelText(x, kind, offset);
    const float db = vt::levelDb(x, kind, offset);
    FUZZ_CHECK(validUtf8(text));
    // Each kind's own precondition leaves no level.
    if (kind == vt::LevelKind::Maximum && !(x > 1.0)) FUZZ_CHECK(std::isnan(db));
    if (x == 0.0) FUZZ_CHECK(std::isnan(db));
    if (kind == vt::LevelKind::Minimum && db > vt::kMinimumLevelCeilingDb) FUZZ_CHECK(false);
    if (!vt::levelShown(db)) {
        FUZZ_CHECK(text == vt::kLevelPlaceholder);
        return;
    }
    FUZZ_CHECK(db >= 1.0f);
    // "%3u.%02u": at least three places before the point, exactly two after.
    const std::size_t dot = text.find('.');
    FUZZ_CHECK(dot != std::string::npos && dot >= 3 && text.size() == dot + 3);
    unsigned whole = 0, hundredths = 0;
    bool digits = false;
    for (std::size_t i = 0; i < dot; ++i) {
        if (text[i] == ' ') {
            FUZZ_CHECK(!digits);  // padding only in front
            continue;
        }
        FUZZ_CHECK(text[i] >= '0' && text[i] <= '9');
        digits = true;
        whole = whole * 10 + unsigned(text[i] - '0');
    }
    FUZZ_CHECK(digits);
    for (std::size_t i = dot + 1; i < text.size(); ++i) {
        FUZZ_CHECK(text[i] >= '0' && text[i] <= '9');
        hundredths = hundredths * 10 + unsigned(text[i] - '0');
    }
    // Truncated, not rounded: the text never shows more than the level.
    FUZZ_CHECK(whole == uint32_t(db));
    FUZZ_CHECK(double(whole) + hundredths / 100.0 <= double(db) * (1 + 1e-7) + 1e-9);
    FUZZ_CHECK(double(db) < double(whole) + (hundredths + 1) / 100.0 + 1e-4);
}

void checkElapsed(uint32_t seconds) {
    const std::string t = vt::elapsedText(seconds);
    char want[16];
    std::snprintf(want, sizeof want, "%u.%02u:%02u:%02u", seconds / 86400 % 10, seconds / 3600 % 24, seconds / 60 % 60,
                  seconds % 60);
    FUZZ_CHECK(t == want);
    FUZZ_CHECK(t.size() == 10);
}

bool oneOf(const std::string &t, std::initializer_list<const char *> texts) {
    for (const char *s : texts)
        if (t == s) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vt::fuzz::Input in(data, size);
    vt::DeviceStatus s;
    const std::string_view record = in.bytes(vt::kDeviceStatusSize);
    s.take(reinterpret_cast<const uint8_t *>(record.data()), record.size());
    uint32_t offsetBits = in.u32();
    float offset;
    std::memcpy(&offset, &offsetBits, sizeof offset);

    using K = vt::LevelKind;
    checkLevelText(s.leq1s(), K::MeanSquare, offset);
    checkLevelText(s.splmn1s(), K::Minimum, offset);
    checkLevelText(s.splmx1s(), K::Maximum, offset);
    checkLevelText(s.peak1s(), K::Peak, offset);
    checkLevelText(s.energyTotal(), K::MeanSquare, offset);
    checkLevelText(s.splmnTotal(), K::Minimum, offset);
    checkLevelText(s.splmxTotal(), K::Maximum, offset);
    checkLevelText(s.peakTotal(), K::Peak, offset);
    {
        float db;
        std::memcpy(&db, &offsetBits, sizeof db);  // any float as a level
        const std::string t = vt::levelTextFromDb(db);
        FUZZ_CHECK(validUtf8(t) && (t == vt::kLevelPlaceholder) != vt::levelShown(db));
    }

    checkElapsed(s.seconds());

    const int bar = vt::batteryBar(s.battery(), s.seconds());
    FUZZ_CHECK(bar >= 0 && bar <= 100);
    if (s.seconds() <= vt::kBatterySettleSeconds) FUZZ_CHECK(bar == 0);
    FUZZ_CHECK(std::isfinite(vt::batteryPercent(s.battery())));

    const std::string charger = vt::chargerText(s.charger());
    const std::string cell = vt::cellTempText(s.charger(), s.cellTemp());
    FUZZ_CHECK(validUtf8(charger) && validUtf8(cell));
    FUZZ_CHECK(oneOf(charger, {"Ładowarka podłączona i sprawna", "Brak podłączonej ładowarki"}));
    FUZZ_CHECK(oneOf(cell, {"Pomiar możliwy przy podłączonej ładow.", "Za niska na ładowanie", "Za wysoka na ładowanie",
                            "Poprawna", vt::kUnknownText}));

    const vt::DeviceStateInfo &state = vt::deviceStateInfo(s.state());
    FUZZ_CHECK(state.label && validUtf8(state.label));
    FUZZ_CHECK(!(state.startEnabled && state.stopEnabled));
    if (s.state() > vt::StopTrigger) FUZZ_CHECK(std::string(state.label) == vt::kUnknownText);

    // The per-second CSV line: every column, one line, plain text.
    vt::SecondRecord second = vt::measuredSecondOf(s, offset, 1'781'000'000'000);
    second.weighting = uint8_t(s.ovr1s() % 4);  // an unknown code too
    vt::LevelCsvWriter writer;
    (void)writer.begin({});
    std::string line = writer.line(second);
    FUZZ_CHECK(!line.empty() && line.back() == '\n');
    line.pop_back();
    FUZZ_CHECK(validUtf8(line));
    std::size_t commas = 0;
    for (char c : line) {
        FUZZ_CHECK(c != '\n' && c != '\r');
        commas += c == ',';
    }
    FUZZ_CHECK(commas == vt::kLevelCsvColumnCount - 1);
    const vt::ExposureSummary sum = writer.summary();
    FUZZ_CHECK(!(sum.oshaDosePercent < 0) && !(sum.dailyDosePercent < 0));
    return 0;
}
