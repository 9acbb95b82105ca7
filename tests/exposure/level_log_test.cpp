// The per-second log line: the window's level texts as numbers, and the
#include <algorithm>
// running exposure.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <cstring>

#include "exposure/level_log.h"
#include "tests/support/test_os.h"

namespace vt {
namespace {

void putF32(DeviceStatus &s, std::size_t at, float v) { std::memcpy(&s.bytes[at], &v, 4); }
void putU32(DeviceStatus &s, std::size_t at, uint32_t v) { std::memcpy(&s.bytes[at], &v, 4); }

TEST(LevelLog, LineCarriesTheLevelTextsAndTheRunningExposure) {
    DeviceStatus s;
    putF32(s, DeviceStatus::kLeq1s, float(std::pow(10.0, 9.4)));   // 94 dB
    putF32(s, DeviceStatus::kSplmn1s, float(std::pow(10.0, 9.0)));  // 90 dB
    putF32(s, DeviceStatus::kSplmx1s, 1.0f);                        // a maximum of exactly 1.0 has no level
    putU32(s, DeviceStatus::kPeak1s, 0);                            // no peak
    s.bytes[DeviceStatus::kOvr1s] = 1;
    putU32(s, DeviceStatus::kSeconds, 3600);
    putF32(s, DeviceStatus::kEnergyTotal, float(std::pow(10.0, 9.4) * 3600));
    const LevelSecond v = levelSecondOf(s, 0.0f);
    const RunningExposure e = runningExposureOf(s, 0.0f);
    EXPECT_NEAR(e.laeq, 94.0, 1e-4);
    EXPECT_NEAR(e.lex8h, 85.0, 0.05);
    EXPECT_NEAR(e.dosePercent, 100.0, 1.0);
    const std::string line = levelLogLine("T", v, e);
    // Hundredths are cut as the window cuts them: the float 94 dB may lie just below.
    EXPECT_TRUE(line.rfind("T,3600,94.00,90.00,,,1,94.00,84.97,99.2", 0) == 0 ||
                line.rfind("T,3600,93.99,89.99,,,1,94.00,84.97,99.2", 0) == 0)
        << line;
    const std::string header = levelLogHeader();
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), std::count(header.begin(), header.end(), ','));
}

TEST(LevelLog, EmptyRecordHasNoLevelsAndZeroDose) {
    const DeviceStatus s;
    EXPECT_EQ(levelLogLine("T", levelSecondOf(s, 0.0f), runningExposureOf(s, 0.0f)), "T,0,,,,,0,,,0.000");
}

TEST(LevelLog, IsoLocalTimeOffsetsEastAndWestOfUtcAcrossTheYearEnd) {
    // POSIX zone strings that the Windows C library reads the same way.
    struct Case {
        const char *tz;
        std::time_t t;
        const char *iso;
    } cases[] = {
        {"UTC0", 1797240600, "2026-12-14T09:30:00+00:00"},
        {"AAA-05:30", 1797240600, "2026-12-14T15:00:00+05:30"},
        {"BBB+03", 1797240600, "2026-12-14T06:30:00-03:00"},
        {"CCC-10", 1797240600, "2026-12-14T19:30:00+10:00"},
        {"DDD+01", 1798763400, "2026-12-31T23:30:00-01:00"},  // 2027-01-01T00:30Z
        {"EEE-02", 1798761599, "2027-01-01T01:59:59+02:00"},  // 2026-12-31T23:59:59Z
    };
    for (const Case &c : cases) {
        vt::test::SetEnv("TZ", c.tz);
        tzset();
        EXPECT_EQ(isoLocalTime(c.t), c.iso) << c.tz;
    }
    vt::test::UnsetEnv("TZ");
    tzset();
}

TEST(LevelLog, IsoLocalTimeHasTheOffsetWithAColon) {
    const std::string t = isoLocalTime(0);
    ASSERT_EQ(t.size(), 25u) << t;
    EXPECT_EQ(t[10], 'T');
    EXPECT_EQ(t[22], ':');
}

}  // namespace
}  // namespace vt
