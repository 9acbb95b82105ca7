// Status display rules: level texts, battery, elapsed time, charger and cell
// temperature, state table, device texts and memory texts.
#include <gtest/gtest.h>

#include <vector>

#include <cmath>
#include <string>

#include "results/MemoryInfo.h"
#include "status/DeviceStatus.h"
#include "status/device_text.h"
#include "status/status_rules.h"

namespace vt {
namespace {

struct LevelCase {
    const char *what;
    double x;
    LevelKind kind;
    float offset;
    const char *text;
};

// x = 1 (0 dB) lets the offset set the level exactly.
const LevelCase kLevelCases[] = {
    {"mean square 0 dB + 94.567", 1.0, LevelKind::MeanSquare, 94.567f, " 94.56"},
    {"mean square a thousandth below 95 is not rounded up", 1.0, LevelKind::MeanSquare, 94.999f, " 94.99"},
    {"mean square 100.999", 1.0, LevelKind::MeanSquare, 100.999f, "100.99"},
    {"mean square 40 dB", 1e4, LevelKind::MeanSquare, 0.0f, " 40.00"},
    {"mean square offset added", 1e4, LevelKind::MeanSquare, 2.5f, " 42.50"},
    {"mean square zero", 0.0, LevelKind::MeanSquare, 94.0f, "___.__"},
    {"whole part 0", 1.0, LevelKind::MeanSquare, 0.7f, "___.__"},
    {"negative level", 1e-3, LevelKind::MeanSquare, 0.0f, "___.__"},
    {"negative level with offset", 1.0, LevelKind::MeanSquare, -12.0f, "___.__"},
    {"negative linear value", -5.0, LevelKind::MeanSquare, 0.0f, "___.__"},
    {"minimum 150 dB", 1.0, LevelKind::Minimum, 150.0f, "150.00"},
    {"minimum above 150 dB", 1.0, LevelKind::Minimum, 150.5f, "___.__"},
    {"minimum zero", 0.0, LevelKind::Minimum, 50.0f, "___.__"},
    {"minimum 60 dB", 1e6, LevelKind::Minimum, 0.0f, " 60.00"},
    {"maximum exactly 1.0", 1.0, LevelKind::Maximum, 94.0f, "___.__"},
    {"maximum below 1.0", 0.5, LevelKind::Maximum, 94.0f, "___.__"},
    {"maximum 10 dB + offset", 10.0, LevelKind::Maximum, 84.25f, " 94.25"},
    {"maximum above 150 dB is shown", 1e16, LevelKind::Maximum, 0.0f, "160.00"},
    {"peak zero", 0.0, LevelKind::Peak, 94.0f, "___.__"},
    {"peak 20·log10", 1000.0, LevelKind::Peak, 0.0f, " 60.00"},
    {"peak of 1 is the offset", 1.0, LevelKind::Peak, 113.125f, "113.12"},
    {"peak largest count", 4294967295.0, LevelKind::Peak, 0.0f, "192.65"},
};

TEST(LevelText, TableOfCases) {
    for (const auto &c : kLevelCases) EXPECT_EQ(levelText(c.x, c.kind, c.offset), c.text) << c.what;
}

TEST(LevelText, HugeOrNotANumberShowsThePlaceholder) {
    EXPECT_EQ(levelTextFromDb(std::nanf("")), "___.__");
    EXPECT_EQ(levelTextFromDb(INFINITY), "___.__");
    EXPECT_EQ(levelTextFromDb(5e9f), "___.__");
    EXPECT_EQ(levelTextFromDb(1.0f), "  1.00");
}

TEST(BatteryPercent, BarAtTheBreakpoints) {
    struct Case {
        uint16_t raw;
        int bar;
    };
    const Case cases[] = {{0, 0},    {500, 0},  {625, 3},  {626, 4},   {661, 10},  {682, 20},
                          {720, 64}, {721, 65}, {754, 85}, {796, 100}, {797, 100}, {65535, 100}};
    for (const auto &c : cases) EXPECT_EQ(batteryBar(c.raw, 3), c.bar) << c.raw;
    EXPECT_LT(batteryPercent(500), 0.0);
    EXPECT_NEAR(batteryPercent(625), 3.998, 1e-3);
    EXPECT_NEAR(batteryPercent(796), 100.36, 1e-2);
    EXPECT_EQ(batteryPercent(797), 100.0);
}

TEST(BatteryPercent, EmptyBarWhileTheRunIsYoung) {
    for (uint32_t s : {0u, 1u, 2u}) EXPECT_EQ(batteryBar(760, s), 0) << s;
    EXPECT_GT(batteryBar(760, 3), 0);
}

TEST(ElapsedText, DaysWrapAtTen) {
    struct Case {
        uint32_t seconds;
        const char *text;
    };
    const Case cases[] = {{0, "0.00:00:00"},          {59, "0.00:00:59"},     {86399, "0.23:59:59"},
                          {90061, "1.01:01:01"},      {863999, "9.23:59:59"}, {864000, "0.00:00:00"},
                          {4294967295u, "0.06:28:15"}};
    for (const auto &c : cases) EXPECT_EQ(elapsedText(c.seconds), c.text) << c.seconds;
}

TEST(ChargerTexts, ChargingWindow) {
    struct Case {
        uint16_t charger, temp;
        const char *chargerText, *tempText;
    };
    const Case cases[] = {
        {1, 0, "Ładowarka podłączona i sprawna", "Za niska na ładowanie"},
        {1, 311, "Ładowarka podłączona i sprawna", "Za niska na ładowanie"},
        {1, 312, "Ładowarka podłączona i sprawna", "Trwa pobieranie informacji ..."},
        {1, 313, "Ładowarka podłączona i sprawna", "Poprawna"},
        {1, 724, "Ładowarka podłączona i sprawna", "Poprawna"},
        {1, 725, "Ładowarka podłączona i sprawna", "Trwa pobieranie informacji ..."},
        {1, 726, "Ładowarka podłączona i sprawna", "Za wysoka na ładowanie"},
        {0x100, 500, "Ładowarka podłączona i sprawna", "Poprawna"},
        {0, 311, "Brak podłączonej ładowarki", "Pomiar możliwy przy podłączonej ładow."},
        {0, 500, "Brak podłączonej ładowarki", "Pomiar możliwy przy podłączonej ładow."},
        {0, 726, "Brak podłączonej ładowarki", "Pomiar możliwy przy podłączonej ładow."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(chargerText(c.charger), c.chargerText) << c.charger << "/" << c.temp;
        EXPECT_EQ(cellTempText(c.charger, c.temp), c.tempText) << c.charger << "/" << c.temp;
    }
}

TEST(DeviceStateTable, AllNineRows) {
    constexpr auto U = LiveTabs::Unchanged;
    struct Row {
        std::vector<int> codes;
        const char *label;
        bool start, stop, format;
        LiveTabs tabs;
    };
    const Row rows[] = {
        {{0}, "Urządzenie w trybie power off", false, false, false, U},
        {{1}, "Pomiar zakończony", true, false, true, LiveTabs::Show},
        {{2}, "Pomiar uruchomiony", false, true, false, LiveTabs::Hide},
        {{3}, "Urządzenie w trybie rozgrzewania", false, false, false, U},
        {{4}, "Urządzenie w trybie kalibracji", false, false, false, U},
        {{5}, "Urządzenie w trybie streaming", false, false, false, U},
        {{6}, "Wyzwalacz startu pomiaru", false, false, false, U},
        {{7}, "Wyzwalacz zatrzymania pomiaru", false, false, false, U},
        {{8, 9, 127, 255}, "Trwa pobieranie informacji ...", false, false, false, U},
    };
    for (const Row &r : rows)
        for (int code : r.codes) {
            SCOPED_TRACE(code);
            const DeviceStateInfo &s = deviceStateInfo(uint8_t(code));
            EXPECT_STREQ(s.label, r.label);
            EXPECT_EQ(s.startEnabled, r.start);
            EXPECT_EQ(s.stopEnabled, r.stop);
            EXPECT_EQ(s.formatEnabled, r.format);
            EXPECT_EQ(s.liveTabs, r.tabs);
        }
    EXPECT_EQ(int(Finished), 1);
    EXPECT_EQ(int(Running), 2);
    EXPECT_EQ(int(StopTrigger), 7);
}

TEST(DeviceStatusRecord, LittleEndianFieldsAtOddOffsets) {
    DeviceStatus s;
    const float leq = 123.5f;
    uint32_t bits;
    std::memcpy(&bits, &leq, 4);
    for (int i = 0; i < 4; ++i) s.bytes[DeviceStatus::kLeq1s + i] = uint8_t(bits >> (8 * i));
    s.bytes[35] = 0x01;
    s.bytes[36] = 0x02;
    s.bytes[37] = 0x03;
    s.bytes[38] = 0x04;
    s.bytes[60] = 0xF8;
    s.bytes[61] = 0x02;
    s.bytes[66] = 2;
    EXPECT_EQ(s.leq1s(), 123.5f);
    EXPECT_EQ(s.seconds(), 0x04030201u);
    EXPECT_EQ(s.battery(), 760);
    EXPECT_EQ(s.state(), Running);
}

TEST(DeviceStatusRecord, ShortReplyKeepsTheRest) {
    DeviceStatus s;
    s.bytes.fill(7);
    const uint8_t reply[10] = {};
    s.take(reply, sizeof reply);
    EXPECT_EQ(s.bytes[9], 0);
    EXPECT_EQ(s.bytes[10], 7);
    EXPECT_EQ(s.state(), 7);
}

TEST(DeviceTexts, FirmwareStopsAtZeroOrAtTheLastByteThatArrived) {
    const uint8_t withZero[] = {'v', '1', 0, 'x', 'y'};
    EXPECT_EQ(firmwareText(withZero, sizeof withZero), "v1");
    const uint8_t noZero[] = {'v', '1', '.', '0', '7', 'J', 'U', 'N', 'K'};
    EXPECT_EQ(firmwareText(noZero, 5), "v1.07");
    EXPECT_EQ(firmwareText(noZero, 0), "");
}

TEST(DeviceTexts, CaptionDropsTheSerialsFirstCharacter) {
    EXPECT_EQ(connectedCaption("Dozymetr VT-40", "S01234"), "VtConf : Dozymetr VT-40 01234");
    EXPECT_EQ(connectedCaption("Dozymetr VT-40", ""), "VtConf : Dozymetr VT-40 ");
    EXPECT_EQ(connectedCaption("Dozymetr VT-40", "S"), "VtConf : Dozymetr VT-40 ");
    EXPECT_EQ(connectedCaption("Mi\xEA"
                               "dzy",
                               "X\xA3"),
              "VtConf : Między Ł");
}

TEST(DeviceTexts, AHeldDeviceNamesItsHolderAndTheSerialAsShown) {
    struct Case {
        const char *serial, *holder, *text;
    } cases[] = {
        {"S012345", "vtconf-cli (pid 4242)",
         "Dozymetr 012345 jest zajęty przez vtconf-cli (pid 4242); połączenie nastąpi po jego zwolnieniu."},
        {"S012345", "", "Dozymetr 012345 jest zajęty przez inny program; połączenie nastąpi po jego zwolnieniu."},
        {"", "VtConf (pid 7)", "Dozymetr jest zajęty przez VtConf (pid 7); połączenie nastąpi po jego zwolnieniu."},
    };
    for (const Case &c : cases) EXPECT_EQ(deviceHeldTextPl(c.serial, c.holder), c.text) << c.serial << c.holder;
}

TEST(MemoryTexts, ByFatTypeAndCapacity) {
    struct Case {
        uint8_t fat;
        uint32_t sectors;
        const char *status, *fs, *size;
        bool format;
    };
    const Case cases[] = {
        {16, 3906250, "Pamięć zainicjowana poprawnie.", "FAT16", "1907MB", true},
        {32, 3862528, "Pamięć zainicjowana poprawnie.", "FAT32", "1886MB", true},
        {12, 2047, "Pamięć zainicjowana poprawnie.", "FAT12", "0MB", true},
        {0, 4096, "Błędny system plków FAT !", "Brak", "2MB", true},
        {0, 0, "Pamięć jest fizycznie uszkodzona!", "Brak", "0MB", false},
    };
    for (const auto &c : cases) {
        MemoryInfo info;
        const uint8_t reply[5] = {c.fat, uint8_t(c.sectors), uint8_t(c.sectors >> 8), uint8_t(c.sectors >> 16),
                                  uint8_t(c.sectors >> 24)};
        info.take(reply);
        const MemoryTexts t = memoryTexts(info);
        EXPECT_EQ(t.status, c.status) << int(c.fat) << "/" << c.sectors;
        EXPECT_EQ(t.fileSystem, c.fs) << int(c.fat) << "/" << c.sectors;
        EXPECT_EQ(t.size, c.size) << int(c.fat) << "/" << c.sectors;
        EXPECT_EQ(t.formatAllowed, c.format) << int(c.fat) << "/" << c.sectors;
    }
}

}  // namespace
}  // namespace vt
