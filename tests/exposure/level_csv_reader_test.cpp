// The level CSV read back: what the writer wrote comes back second by second
// with its conditions; a file without the writer's metadata, or with lines
// the writer never writes, is refused with the line and the reason.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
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

// Every malformed input a file can carry is refused with its line number:
// values that are no finite number or outside what a dosimeter reports, Te
// out of its range, lines beyond the bound, seconds that do not advance.
TEST(LevelCsvReader, RefusesImplausibleAndRepeatedInputWithItsLineNumber) {
    std::vector<SecondRecord> seconds;
    for (int i = 0; i < 3; ++i) {
        seconds.push_back(second(i, kWeightingA, float(80 + i)));
        seconds.back().calibrationGain = 1.02f;
        seconds.back().levelOffsetDb = 0.5f;
    }
    const std::string good = written(seconds);
    // Line 1 the magic, 2 to 9 the metadata, 10 the header, 11 to 13 the seconds.
    auto lineOf = [&](int n) {
        std::size_t at = 0;
        for (int i = 1; i < n; ++i) at = good.find('\n', at) + 1;
        return good.substr(at, good.find('\n', at) + 1 - at);
    };
    ASSERT_EQ(lineOf(10).rfind("time,", 0), 0u) << good;
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string t = good;
        const std::size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    auto withLine = [&](int after, const std::string &line) {
        std::size_t at = 0;
        for (int i = 0; i < after; ++i) at = good.find('\n', at) + 1;
        return std::string(good).insert(at, line);
    };
    std::string doubled;
    for (int n = 1; n <= 13; ++n) doubled += n <= 10 ? lineOf(n) : lineOf(n) + lineOf(n);
    std::string manyMetadata = good;
    for (int i = 0; i < 70; ++i)
        manyMetadata.insert(manyMetadata.find("# start:"), "# note" + std::to_string(i) + ": x\n");
    struct Case {
        const char *name;
        std::string text;
        const char *error;
    } cases[] = {
        {"a peak of 1e9 dB", replaced("100.00,C", "1000000000,C"),
         "line 11: a level is not a number from -20 to 200 dB"},
        {"an infinite level", replaced("80.00,77.00", "inf,77.00"), "line 11: a level"},
        {"a level that is not a number", replaced("80.00,77.00", "nan,77.00"), "line 11: a level"},
        {"a level below -20 dB", replaced("80.00,77.00", "-21,77.00"), "line 11: a level"},
        {"Te of 1e300 s", withLine(9, "# shift_seconds: 1e300\n"), "line 11: the shift length (Te)"},
        {"Te infinite", withLine(9, "# shift_seconds: inf\n"), "line 11: the shift length (Te)"},
        {"Te not a number", withLine(9, "# shift_seconds: nan\n"), "line 11: the shift length (Te)"},
        {"Te above a day", withLine(9, "# shift_seconds: 86401\n"), "line 11: the shift length (Te)"},
        {"Te 0", withLine(9, "# shift_seconds: 0\n"), "line 11: the shift length (Te)"},
        {"a gain that is not a number", replaced("# calibration_gain: 1.020000", "# calibration_gain: nan"),
         "line 10: the calibration gain"},
        {"an infinite gain", replaced("# calibration_gain: 1.020000", "# calibration_gain: inf"),
         "line 10: the calibration gain"},
        {"a gain of 4", replaced("# calibration_gain: 1.020000", "# calibration_gain: 4"),
         "line 10: the calibration gain"},
        {"an offset of 1e9 dB", replaced("# level_offset_db: 0.50", "# level_offset_db: 1e9"),
         "line 10: the level offset"},
        {"an offset that is not a number", replaced("# level_offset_db: 0.50", "# level_offset_db: -nan"),
         "line 10: the level offset"},
        {"a line's gain infinite", replaced(",exposure,1.020000,", ",exposure,inf,"), "line 11: the calibration gain"},
        {"a line's offset beyond 100 dB", replaced(",exposure,1.020000,0.50", ",exposure,1.020000,101"),
         "line 11: the level offset"},
        {"a kind that is neither", replaced(",exposure,", ",break,"), "line 11: 'kind'"},
        {"a line of 5000 bytes", withLine(11, std::string(5000, '7') + "\n"), "line 12: longer than 4096 bytes"},
        {"a metadata line of 5000 bytes", withLine(2, "# firmware: " + std::string(5000, 'v') + "\n"),
         "line 3: longer than 4096 bytes"},
        {"more than 64 metadata lines", manyMetadata, "more than 64 metadata lines"},
        {"a line given twice", withLine(11, lineOf(11)), "line 12: 'seconds' does not advance"},
        {"every line given twice", doubled, "line 12: 'seconds' does not advance"},
        {"the whole block given twice", good + good, "line 24: the seconds go back in time"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = read(c.text);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        EXPECT_EQ(r.error.rfind("line ", 0), 0u) << r.error;
    }
    // The device's own count must advance within a segment, whatever `seconds` says.
    std::string recount = good;
    const std::string line12 = lineOf(12);
    std::string repeated = line12;
    repeated.replace(repeated.find(",2,2,1,"), 7, ",3,1,1,");
    recount.replace(recount.find(line12), line12.size(), repeated);
    recount.erase(recount.find(lineOf(13)));
    const Read r = read(recount);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("line 12: the device's seconds do not advance"), std::string::npos) << r.error;
}

// A stream that yields `size` bytes of one character without holding them,
// counting what the reader took: the bound on a line is a bound on the work.
class EndlessLine : public std::streambuf {
public:
    EndlessLine(std::string head, std::size_t size) : head_(std::move(head)), size_(size) {}
    std::size_t taken() const { return taken_; }

protected:
    int_type underflow() override {
        if (taken_ >= size_) return traits_type::eof();
        return traits_type::to_int_type(taken_ < head_.size() ? head_[taken_] : 'x');
    }
    int_type uflow() override {
        const int_type c = underflow();
        if (c != traits_type::eof()) ++taken_;
        return c;
    }

private:
    std::string head_;
    std::size_t size_, taken_ = 0;
};

TEST(LevelCsvReader, AnEndlessLineIsRefusedAfterTheBoundNotReadToItsEnd) {
    // 800 MB in the file; the reader takes one line's bound of it and stops.
    for (const std::string &head : {std::string(), std::string(kLevelCsvMagic) + "\n# firmware: "}) {
        EndlessLine endless(head, std::size_t(800) << 20);
        std::istream in(&endless);
        LevelCsvLog log;
        std::string error;
        std::size_t seconds = 0;
        EXPECT_FALSE(readLevelCsv(
            in, log, [&](const SecondRecord &) { ++seconds; }, error));
        EXPECT_NE(error.find("longer than 4096 bytes"), std::string::npos) << error;
        EXPECT_LE(endless.taken(), head.size() + kLevelCsvLineLimit + 1);
        EXPECT_EQ(seconds, 0u);
    }
}

TEST(LevelCsvReader, AFileWithoutTheNewerColumnsIsReadAsExposureWithTheMetadatasGain) {
    // The columns up to osha_dose_percent, as an earlier version wrote them.
    std::string old;
    std::istringstream lines(written({second(0, kWeightingA, 80), second(1, kWeightingA, 81)}));
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("#", 0) != 0) l = l.substr(0, l.rfind(',', l.rfind(',', l.rfind(',') - 1) - 1));
        old += l + "\n";
    }
    ASSERT_EQ(old.find("kind"), std::string::npos) << old;
    const Read r = read(old);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.seconds.size(), 2u);
    EXPECT_EQ(r.seconds[0].kind, SecondKind::Exposure);
    EXPECT_FLOAT_EQ(r.seconds[0].calibrationGain, 1.02f);
    EXPECT_FLOAT_EQ(r.seconds[0].levelOffsetDb, 0.5f);
}

// A log of the window with a check at its start: the calibration seconds come
// back as such, with the gain each second was measured with.
TEST(LevelCsvReader, CalibrationSecondsAndTheirGainComeBack) {
    std::vector<SecondRecord> in;
    for (int i = 0; i < 3; ++i) {
        SecondRecord c = second(i, kWeightingA, 94.0f);
        c.kind = SecondKind::Calibration;
        c.calibrationGain = 1.0f;
        in.push_back(c);
    }
    for (int i = 3; i < 6; ++i) {
        SecondRecord e = second(i, kWeightingA, 80.0f, true, 1);
        e.calibrationGain = 0.86f;
        in.push_back(e);
    }
    const Read r = read(written(in));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.seconds.size(), 6u);
    EXPECT_EQ(r.seconds[0].kind, SecondKind::Calibration);
    EXPECT_EQ(r.seconds[5].kind, SecondKind::Exposure);
    EXPECT_FLOAT_EQ(r.seconds[0].calibrationGain, 1.0f);
    EXPECT_FLOAT_EQ(r.seconds[5].calibrationGain, 0.86f);
    const ExposureSummary s = summarizeSeconds(r.seconds);
    EXPECT_EQ(s.calibrationSeconds, 3u);
    EXPECT_NEAR(s.leqDb[kWeightingA], 80.0, 0.01);
}

}  // namespace
}  // namespace vt
