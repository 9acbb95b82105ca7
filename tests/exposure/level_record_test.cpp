// Missed seconds found from the device's seconds count, and the segments the
// recorder numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exposure/level_record.h"

namespace vt {
namespace {

constexpr int64_t kT0 = 1'800'000'000'000;

struct Reading {
    uint32_t count;
    int64_t atS;        // clock time, seconds after kT0
    bool newRunBefore;  // a live restart or reconnect before this reading
    bool fresh, restarted;
    uint32_t missed, bridged;
};

TEST(SecondCounter, FindsMissedSecondsFromTheDevicesCount) {
    struct Case {
        const char *what;
        std::vector<Reading> readings;
    } cases[] = {
        {"one a second",
         {{1, 1, false, true, false, 0, 0}, {2, 2, false, true, false, 0, 0}, {3, 3, false, true, false, 0, 0}}},
        {"first reading late: what came before is not ours",
         {{5, 5, false, true, false, 0, 0}, {6, 6, false, true, false, 0, 0}}},
        {"polled twice in a second, and before the first second",
         {{0, 0, false, false, false, 0, 0},
          {1, 1, false, true, false, 0, 0},
          {1, 1, false, false, false, 0, 0},
          {2, 2, false, true, false, 0, 0}}},
        {"process held for 3 s",
         {{1, 1, false, true, false, 0, 0}, {2, 2, false, true, false, 0, 0}, {6, 6, false, true, false, 3, 0}}},
        {"totals reset: the count starts again",
         {{10, 10, false, true, false, 0, 0}, {11, 11, false, true, false, 0, 0}, {2, 14, false, true, true, 1, 1}}},
        {"reset seen while the count is still 0",
         {{10, 10, false, true, false, 0, 0}, {0, 11, false, false, false, 0, 0}, {1, 12, false, true, true, 0, 1}}},
        {"reconnect after a minute away",
         {{30, 30, false, true, false, 0, 0}, {1, 92, true, true, true, 0, 61}, {2, 93, false, true, false, 0, 0}}},
        {"new run whose count is higher than before",
         {{3, 3, false, true, false, 0, 0}, {4, 10, true, true, true, 3, 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SecondCounter counter;
        int n = 0;
        for (const Reading &r : c.readings) {
            SCOPED_TRACE(n++);
            if (r.newRunBefore) counter.newRun();
            const CounterStep step = counter.next(r.count, kT0 + r.atS * 1000);
            EXPECT_EQ(step.fresh, r.fresh);
            EXPECT_EQ(step.restarted, r.restarted);
            EXPECT_EQ(step.missed, r.missed);
            EXPECT_EQ(step.bridged, r.bridged);
        }
    }
}

SecondRecord reading(uint32_t count, int64_t atS, uint8_t weighting = kWeightingA, const char *serial = "S1") {
    SecondRecord r;
    r.measured = true;
    r.deviceSeconds = count;
    r.timeMs = kT0 + atS * 1000;
    r.leq = 80.0f;
    r.weighting = weighting;
    r.serial = serialTextOf(serial);
    return r;
}

// "m" for a measured second, "-" for a missed one, then the segment number.
std::string shape(const std::vector<SecondRecord> &seconds) {
    std::string out;
    for (const SecondRecord &s : seconds) out += (s.measured ? "m" : "-") + std::to_string(s.segment) + " ";
    return out;
}

TEST(SecondRecorder, MissedSecondsFillTheTimeBaseAndSegmentsFollowTheConditions) {
    SecondRecorder rec;
    std::vector<SecondRecord> all;
    auto take = [&](const SecondRecord &r) {
        for (const SecondRecord &s : rec.take(r)) all.push_back(s);
    };
    take(reading(1, 1));
    take(reading(3, 3));               // one missed
    take(reading(3, 3));               // the same second again: nothing
    take(reading(1, 5, kWeightingC));  // weighting changed, totals reset: new segment, 1 s between
    take(reading(2, 6, kWeightingC));
    rec.newRun(false);  // live mode left and entered again: a gap, not missed
    take(reading(1, 60, kWeightingC));
    take(reading(2, 61, kWeightingC, "S2"));  // another dosimeter: another segment
    EXPECT_EQ(shape(all), "m1 -1 m1 -2 m2 m2 m3 m4 ");
    // Missed seconds stand at their own times, under the conditions around them.
    EXPECT_EQ(all[1].timeMs, kT0 + 2000);
    EXPECT_EQ(all[3].timeMs, kT0 + 4000);
    EXPECT_EQ(all[3].weighting, kWeightingC);
    EXPECT_EQ(serialString(all[1].serial), "S1");
    // A run that counts its gap (the CLI across a reconnect) writes it as missed.
    SecondRecorder cli;
    (void)cli.take(reading(5, 5));
    cli.newRun(true);
    EXPECT_EQ(shape(cli.take(reading(1, 9))), "-2 -2 -2 m2 ");
}

// The kind of a second and the instrument it was measured with start a new
// segment when they change, so that each segment carries one gain.
TEST(SecondRecorder, AChangeOfKindGainOrOffsetStartsANewSegment) {
    SecondRecorder rec;
    std::vector<SecondRecord> all;
    auto take = [&](SecondRecord r, SecondKind kind, float gain, float offset) {
        r.kind = kind;
        r.calibrationGain = gain;
        r.levelOffsetDb = offset;
        for (const SecondRecord &s : rec.take(r)) all.push_back(s);
    };
    take(reading(1, 1), SecondKind::Calibration, 1.0f, 0.0f);
    take(reading(2, 2), SecondKind::Calibration, 1.0f, 0.0f);
    take(reading(3, 3), SecondKind::Exposure, 1.0f, 0.0f);   // the check is over
    take(reading(5, 5), SecondKind::Exposure, 0.86f, 0.0f);  // a new gain; one second missed before it
    take(reading(6, 6), SecondKind::Exposure, 0.86f, 0.5f);  // a new level offset
    take(reading(7, 7), SecondKind::Exposure, 0.86f, 0.5f);
    EXPECT_EQ(shape(all), "m1 m1 m2 -3 m3 m4 m4 ");
    EXPECT_FLOAT_EQ(all[3].calibrationGain, 0.86f) << "a missed second takes the conditions after it";
    EXPECT_TRUE(isExposureSecond(all[2]));
    EXPECT_FALSE(isExposureSecond(all[0]));
    EXPECT_FALSE(isExposureSecond(all[3])) << "missed";
}

TEST(SecondRecord, SerialIsKeptAndCutToItsRoom) {
    EXPECT_EQ(serialString(serialTextOf("S012345")), "S012345");
    EXPECT_EQ(serialString(serialTextOf(std::string(100, 'x'))), std::string(31, 'x'));
    EXPECT_EQ(serialString(serialTextOf("")), "");
}

}  // namespace
}  // namespace vt
