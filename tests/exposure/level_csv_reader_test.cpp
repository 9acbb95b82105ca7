// The level CSV read back: what the writer wrote comes back second by second
// with its conditions; a file without the writer's metadata, or with lines
// the writer never writes, is refused with the line and the reason.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "exposure/level_csv.h"
#include "exposure/level_csv_reader.h"
#include "tests/support/report_fixture.h"

namespace vt {
namespace {

constexpr int64_t kStartMs = 1'797'238'800'000;  // 2026-12-14T09:00:00Z

SecondRecord second(int64_t i, uint8_t weighting, float leq, bool measured = true, uint32_t segment = 0) {
    SecondRecord s;
    s.timeMs = kStartMs + i * 1000;
    s.measured = measured;
    s.deviceSeconds = measured ? uint32_t(i + 1) : 0;
    s.weighting = weighting;
    s.timeConstant = weighting == kWeightingC ? kTimeConstantSlow : kTimeConstantFast;
    s.segment = segment;
    s.serial = serialTextOf("VT-0042");
    if (measured) {
        s.leq = leq;
        s.min = leq - 3;
        s.max = leq + 2;
        s.peak = leq + 20;
        s.overload = i == 3;
    }
    return s;
}

LevelCsvMetadata meta() {
    LevelCsvMetadata m = test::fixtureMetadata("VT-0042", kStartMs);
    m.firmware = "v1.23";
    m.levelOffsetDb = 0.5f;
    m.calibrationGain = 1.02f;
    return m;
}

std::string written(const std::vector<SecondRecord> &seconds, LevelCsvMetadata m = meta()) {
    LevelCsvWriter w;
    std::string out = w.begin(m);
    for (const SecondRecord &s : seconds) out += w.line(s);
    return out;
}

struct Read {
    bool ok;
    LevelCsvLog log;
    std::vector<SecondRecord> seconds;
    std::string error;
};
Read read(const std::string &text) {
    std::istringstream in(text);
    Read r;
    r.ok = readLevelCsv(
        in, r.log, [&](const SecondRecord &s) { r.seconds.push_back(s); }, r.error);
    return r;
}

std::vector<SecondRecord> aGapC() {
    std::vector<SecondRecord> v;
    for (int i = 0; i < 4; ++i) v.push_back(second(i, kWeightingA, 82.37f));
    v.push_back(second(4, kWeightingA, 0, false));
    for (int i = 5; i < 8; ++i) v.push_back(second(i, kWeightingC, 101.5f, true, 1));
    return v;
}

TEST(LevelCsvReader, ReadsBackWhatTheWriterWrote) {
    const std::vector<SecondRecord> in = aGapC();
    const Read r = read(written(in));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.log.meta.serial, "VT-0042");
    EXPECT_EQ(r.log.meta.firmware, "v1.23");
    EXPECT_EQ(r.log.meta.program, std::string("vtconf-cli ") + programVersion());
    EXPECT_FLOAT_EQ(*r.log.meta.levelOffsetDb, 0.5f);
    EXPECT_FLOAT_EQ(*r.log.meta.calibrationGain, 1.02f);
    EXPECT_EQ(r.log.meta.start, std::time_t(kStartMs / 1000));
    EXPECT_EQ(r.log.blocks, 1u);
    ASSERT_EQ(r.seconds.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        SCOPED_TRACE(i);
        const SecondRecord &a = in[i], &b = r.seconds[i];
        EXPECT_EQ(b.timeMs, a.timeMs);
        EXPECT_EQ(b.measured, a.measured);
        EXPECT_EQ(b.deviceSeconds, a.deviceSeconds);
        EXPECT_EQ(b.weighting, a.weighting);
        EXPECT_EQ(b.timeConstant, a.timeConstant);
        EXPECT_EQ(b.segment, a.segment);
        EXPECT_EQ(b.overload, a.overload);
        EXPECT_EQ(serialString(b.serial), "VT-0042");
        // Levels to the hundredth the file holds.
        for (auto [x, y] : {std::pair{a.leq, b.leq}, {a.min, b.min}, {a.max, b.max}, {a.peak, b.peak}}) {
            if (std::isnan(x))
                EXPECT_TRUE(std::isnan(y));
            else
                EXPECT_NEAR(y, x, 0.0101);
        }
    }
    // The one summary over what was read gives what the writer's running columns gave.
    const ExposureSummary s = summarizeSeconds(r.seconds);
    EXPECT_EQ(s.measuredSeconds, 7u);
    EXPECT_EQ(s.missedSeconds, 1u);
    EXPECT_EQ(s.secondsOf[kWeightingC], 3u);
}

TEST(LevelCsvReader, AppendedBlocksContinueOneAfterTheOther) {
    std::vector<SecondRecord> morning = {second(0, kWeightingA, 80), second(1, kWeightingA, 81)};
    std::vector<SecondRecord> afternoon = {second(3600, kWeightingA, 90), second(3601, kWeightingA, 91)};
    const Read r = read(written(morning) + written(afternoon));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.log.blocks, 2u);
    ASSERT_EQ(r.seconds.size(), 4u);
    EXPECT_EQ(r.seconds[2].timeMs, kStartMs + 3'600'000);
    // Each run's segments stay apart, though both number from 0.
    EXPECT_NE(r.seconds[1].segment, r.seconds[2].segment);
}

TEST(LevelCsvReader, RefusesWhatTheWriterNeverWrites) {
    const std::string good = written({second(0, kWeightingA, 80), second(1, kWeightingA, 81)});
    auto without = [&](const std::string &line) {
        std::string t = good;
        const std::size_t at = t.find(line);
        return t.erase(at, t.find('\n', at) - at + 1);
    };
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string t = good;
        return t.replace(t.rfind(from), from.size(), to);
    };
    const std::size_t data = good.find('\n', good.find("\ntime,") + 1) + 1;
    const std::string firstLine = good.substr(data, good.find('\n', data) + 1 - data);
    struct Case {
        const char *name;
        std::string text;
        const char *error;  // a part of the reason
    } cases[] = {
        {"empty file", "", "empty"},
        {"the old header without metadata",
         "time,seconds,leq_db,min_db,max_db,peak_db,overload,laeq_db,lex8h_db,dose_percent\n"
         "2026-12-14T09:20:00+01:00,1,80.00,77.00,82.00,100.00,0,80.00,59.19,0.26\n",
         "no metadata"},
        {"no serial line", without("# serial:"), "serial"},
        {"no weighting line", without("# weighting:"), "weighting"},
        {"no level offset line", without("# level_offset_db:"), "level_offset_db"},
        {"no calibration gain line", without("# calibration_gain:"), "calibration_gain"},
        {"an empty serial", replaced("# serial: VT-0042", "# serial: "), "serial"},
        {"metadata without header", good.substr(0, good.find("\ntime,") + 1), "header"},
        {"header without a column", replaced("leq_1s_db", "laeq"), "leq_1s_db"},
        {"a short line", good + "2026-12-14T08:20:05Z,3\n", "fields"},
        {"measured neither 0 nor 1", replaced(",2,2,1,VT-0042", ",2,2,7,VT-0042"), "measured"},
        {"a level that is no number", replaced("81.00", "8l.00"), "not a number"},
        {"another dosimeter's second", replaced("VT-0042,0,A", "VT-0043,0,A"), "one report per dosimeter"},
        {"a malformed time", replaced("2026-12-14T", "2026-13-14T"), "ISO 8601"},
        {"a day February does not have", replaced("2026-12-14T", "2026-02-31T"), "ISO 8601"},
        {"seconds going back", good + firstLine, "back in time"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = read(c.text);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        EXPECT_TRUE(c.text.empty() || r.error.rfind("line ", 0) == 0 || r.error.find("empty") != std::string::npos)
            << r.error;
    }
}

}  // namespace
}  // namespace vt
