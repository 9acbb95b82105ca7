// The per-second CSV: one column list, '#' metadata, levels as the window's
// texts, figures only where they are defined.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

#include "exposure/level_csv.h"
#include "tests/support/test_os.h"

namespace vt {
namespace {

void putF32(DeviceStatus &s, std::size_t at, float v) { std::memcpy(&s.bytes[at], &v, 4); }
void putU32(DeviceStatus &s, std::size_t at, uint32_t v) { std::memcpy(&s.bytes[at], &v, 4); }

std::vector<std::string> fields(const std::string &line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == ',')
            out.emplace_back();
        else if (c != '\n')
            out.back() += c;
    }
    return out;
}

std::string field(const std::string &line, LevelCsvColumn col) {
    const std::vector<std::string> f = fields(line);
    for (std::size_t i = 0; i < kLevelCsvColumnCount; ++i)
        if (kLevelCsvColumns[i].column == col) return f.at(i);
    return "?";
}

SecondRecord second(uint8_t weighting, float leq, bool measured = true) {
    SecondRecord r;
    r.timeMs = 1'781'000'000'000;
    r.measured = measured;
    r.deviceSeconds = measured ? 7 : 0;
    r.weighting = weighting;
    if (measured) r.leq = r.min = r.max = r.peak = leq;
    r.serial = serialTextOf("S012345");
    return r;
}

TEST(LevelCsv, ColumnsAreListedOnceInTheirOrderAndNamedUniquely) {
    for (std::size_t i = 0; i < kLevelCsvColumnCount; ++i) {
        EXPECT_EQ(std::size_t(kLevelCsvColumns[i].column), i) << kLevelCsvColumns[i].name;
        for (std::size_t j = 0; j < i; ++j) EXPECT_STRNE(kLevelCsvColumns[i].name, kLevelCsvColumns[j].name);
    }
    EXPECT_EQ(fields(levelCsvHeader()).size(), kLevelCsvColumnCount);
}

TEST(LevelCsv, MeasuredSecondCarriesTheLevelTextsAndItsConditions) {
    DeviceStatus s;
    putF32(s, DeviceStatus::kLeq1s, float(std::pow(10.0, 9.4)));    // 94 dB
    putF32(s, DeviceStatus::kSplmn1s, float(std::pow(10.0, 9.0)));  // 90 dB
    putF32(s, DeviceStatus::kSplmx1s, 1.0f);                        // a maximum of exactly 1.0 has no level
    putU32(s, DeviceStatus::kPeak1s, 0);                            // no peak
    s.bytes[DeviceStatus::kOvr1s] = 1;
    putU32(s, DeviceStatus::kSeconds, 3600);
    SecondRecord r = measuredSecondOf(s, 0.0f, 1'781'000'000'000);
    r.weighting = kWeightingC;
    r.timeConstant = kTimeConstantSlow;
    r.serial = serialTextOf("S012345");
    r.calibrationGain = 0.86f;
    LevelCsvWriter w;
    (void)w.begin({});
    const std::string line = w.line(r);
    // Rounded to the hundredth: the float 94 dB that lies just below is 94.00.
    EXPECT_EQ(field(line, LevelCsvColumn::Leq1s), "94.00") << line;
    EXPECT_EQ(field(line, LevelCsvColumn::Kind), "exposure");
    EXPECT_EQ(field(line, LevelCsvColumn::CalibrationGain), "0.860000");
    EXPECT_EQ(field(line, LevelCsvColumn::LevelOffset), "0.00");
    EXPECT_EQ(field(line, LevelCsvColumn::Max), "");
    EXPECT_EQ(field(line, LevelCsvColumn::Peak), "");
    EXPECT_EQ(field(line, LevelCsvColumn::Overload), "1");
    EXPECT_EQ(field(line, LevelCsvColumn::Weighting), "C");
    EXPECT_EQ(field(line, LevelCsvColumn::TimeConstant), "Slow");
    EXPECT_EQ(field(line, LevelCsvColumn::PeakWeighting), "C");
    EXPECT_EQ(field(line, LevelCsvColumn::DeviceSeconds), "3600");
    EXPECT_EQ(field(line, LevelCsvColumn::Serial), "S012345");
    // A serial with a separator or a quote is quoted as CSV quotes text.
    r.serial = serialTextOf("S0,1\"2");
    EXPECT_NE(w.line(r).find(",\"S0,1\"\"2\","), std::string::npos);
}

TEST(LevelCsv, FiguresStandOnlyWhereDefined) {
    struct Case {
        const char *what;
        SecondRecord second;
        bool leq, aFigures;
    } cases[] = {
        {"A second", second(kWeightingA, 85.0f), true, true},
        {"C second", second(kWeightingC, 85.0f), true, false},
        {"Z second", second(kWeightingZ, 85.0f), true, false},
        {"missed second", second(kWeightingA, 0, false), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LevelCsvWriter w;
        (void)w.begin({});
        // One A second first, so that a missed A second has running A figures.
        if (!c.second.measured) (void)w.line(second(kWeightingA, 85.0f));
        const std::string line = w.line(c.second);
        EXPECT_EQ(field(line, LevelCsvColumn::Measured), c.second.measured ? "1" : "0");
        EXPECT_EQ(field(line, LevelCsvColumn::Leq1s).empty(), !c.leq);
        EXPECT_EQ(field(line, LevelCsvColumn::Lex8h).empty(), !c.aFigures);
        EXPECT_EQ(field(line, LevelCsvColumn::DailyDose).empty(), !c.aFigures);
        EXPECT_EQ(field(line, LevelCsvColumn::OshaDose).empty(), !c.aFigures);
        EXPECT_FALSE(field(line, LevelCsvColumn::LeqRunning).empty());
        if (!c.second.measured) {
            EXPECT_EQ(field(line, LevelCsvColumn::DeviceSeconds), "");
            EXPECT_EQ(field(line, LevelCsvColumn::Overload), "");
        }
    }
}

// A calibration second is written as such, and no running figure takes it.
TEST(LevelCsv, CalibrationSecondsAreMarkedAndLeftOutOfTheRunningFigures) {
    LevelCsvWriter w;
    (void)w.begin({});
    const std::string a = w.line(second(kWeightingA, 80.0f));
    SecondRecord c = second(kWeightingA, 94.0f);
    c.kind = SecondKind::Calibration;
    const std::string calibration = w.line(c);
    EXPECT_EQ(field(calibration, LevelCsvColumn::Kind), "calibration");
    EXPECT_EQ(field(calibration, LevelCsvColumn::Leq1s), "94.00");
    EXPECT_EQ(field(calibration, LevelCsvColumn::LeqRunning), "80.00");
    EXPECT_EQ(field(calibration, LevelCsvColumn::Lex8h), field(a, LevelCsvColumn::Lex8h));
    EXPECT_EQ(field(calibration, LevelCsvColumn::CalibrationGain), "") << "a gain not known";
    EXPECT_EQ(w.summary().calibrationSeconds, 1u);
}

TEST(LevelCsv, SecondsCountOnThroughMissedOnesAndRunningLevelsKeepTheirWeighting) {
    LevelCsvWriter w;
    (void)w.begin({});
    const std::string a = w.line(second(kWeightingA, 80.0f));
    const std::string missed = w.line(second(kWeightingA, 0, false));
    const std::string c = w.line(second(kWeightingC, 100.0f));
    EXPECT_EQ(field(a, LevelCsvColumn::Seconds), "1");
    EXPECT_EQ(field(missed, LevelCsvColumn::Seconds), "2");
    EXPECT_EQ(field(c, LevelCsvColumn::Seconds), "3");
    // The C second's running level is LCeq of the C seconds, not mixed with A.
    EXPECT_EQ(field(c, LevelCsvColumn::LeqRunning), "100.00");
    EXPECT_EQ(w.summary().missedSeconds, 1u);
}

TEST(LevelCsv, MetadataBlockNamesWhatTheFileHolds) {
    LevelCsvMetadata m;
    m.program = "vtconf-cli";
    m.serial = "S012345";
    m.firmware = "VT-40 1.2\nx";  // a line end must not start a data line
    m.weighting = "A";
    m.timeConstant = "Fast";
    m.levelOffsetDb = 1.25f;
    m.calibrationGain = 1.0f;
    m.shiftSeconds = 8 * 3600.0;
    LevelCsvWriter w;
    std::istringstream block(w.begin(m));
    std::vector<std::string> lines;
    for (std::string l; std::getline(block, l);) lines.push_back(l);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), kLevelCsvMagic);
    EXPECT_EQ(lines.back(), levelCsvHeader());
    std::string meta;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines[i][0], '#') << lines[i];
        meta += lines[i] + "\n";
    }
    for (const char *expected : {"# program: vtconf-cli ", "# serial: S012345\n", "# firmware: VT-40 1.2 x\n",
                                 "# weighting: A\n", "# time_constant: Fast\n", "# level_offset_db: 1.25\n",
                                 "# calibration_gain: 1.000000\n", "# start: ", "# shift_seconds: 28800\n"})
        EXPECT_NE(meta.find(expected), std::string::npos) << expected;
    // Without Te the key is left out.
    m.shiftSeconds.reset();
    EXPECT_EQ(w.begin(m).find(kMetaShift), std::string::npos);
}

// The one builder the window's CSV, its report and `vtconf-cli log` take their
// metadata from: the source as given, conditions in the order of first use.
TEST(LevelCsv, MetadataOfEveryWriterComesFromOneBuilder) {
    const LevelLogSource source{"vtconf", "S012345", "VT-40 v1.07", -0.5f, 1.0f};
    const std::time_t start = 1'800'000'000;
    struct Case {
        const char *what;
        std::vector<std::pair<uint8_t, uint8_t>> seconds;  // weighting, time constant
        const char *weighting, *timeConstant;
    } cases[] = {
        {"no seconds", {}, "", ""},
        {"one condition throughout", {{0, 0}, {0, 0}, {0, 0}}, "A", "Fast"},
        {"changes, each named once in order", {{1, 1}, {0, 1}, {1, 2}, {0, 0}, {2, 1}}, "C A Z", "Slow Impuls Fast"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LevelCsvMetadata m = levelCsvMetadata(source, start, 8 * 3600.0);
        for (const auto &[w, tc] : c.seconds) noteConditions(m, w, tc);
        EXPECT_EQ(m.program, "vtconf");
        EXPECT_EQ(m.serial, "S012345");
        EXPECT_EQ(m.firmware, "VT-40 v1.07");
        EXPECT_EQ(m.levelOffsetDb, -0.5f);
        EXPECT_EQ(m.calibrationGain, 1.0f);
        EXPECT_EQ(m.start, start);
        EXPECT_EQ(m.shiftSeconds, 8 * 3600.0);
        EXPECT_EQ(m.weighting, c.weighting);
        EXPECT_EQ(m.timeConstant, c.timeConstant);
    }
    // The block it gives: a gain of 0 is the device's and is stated; Te only when given.
    LevelCsvWriter w;
    const std::string block = w.begin(levelCsvMetadata({"vtconf-cli", "S1", "fw", 0.0f, 0.0f}, start));
    for (const char *expected :
         {"# program: vtconf-cli ", "# level_offset_db: 0.00\n", "# calibration_gain: 0.000000\n"})
        EXPECT_NE(block.find(expected), std::string::npos) << expected;
    EXPECT_EQ(block.find(kMetaShift), std::string::npos);
}

// The level CSV's page of the documentation lists every column, in file order.
TEST(LevelCsv, TheReadmeDocumentsEveryColumnInFileOrder) {
    std::ifstream readme(VTCONF_SOURCE_DIR "/docs/level-csv.md");
    ASSERT_TRUE(readme);
    std::vector<std::string> documented;
    bool inTable = false;
    for (std::string line; std::getline(readme, line);) {
        if (line == "| column | what it holds |")
            inTable = true;
        else if (inTable && line.rfind("| `", 0) == 0)
            documented.push_back(line.substr(3, line.find('`', 3) - 3));
        else if (inTable && line.rfind("|---", 0) != 0)
            inTable = false;
    }
    std::vector<std::string> columns;
    for (const LevelCsvColumnInfo &c : kLevelCsvColumns) columns.push_back(c.name);
    EXPECT_EQ(documented, columns);
}

TEST(LevelCsv, IsoLocalTimeOffsetsEastAndWestOfUtcAcrossTheYearEnd) {
    // POSIX zone strings that the Windows C library reads the same way.
    struct Case {
        const char *tz;
        std::time_t t;
        const char *iso;
    } cases[] = {
        {"UTC0", 1797240600, "2026-12-14T09:30:00+00:00"},   {"AAA-05:30", 1797240600, "2026-12-14T15:00:00+05:30"},
        {"BBB+03", 1797240600, "2026-12-14T06:30:00-03:00"}, {"CCC-10", 1797240600, "2026-12-14T19:30:00+10:00"},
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

TEST(LevelCsv, IsoLocalTimeHasTheOffsetWithAColon) {
    const std::string t = isoLocalTime(0);
    ASSERT_EQ(t.size(), 25u) << t;
    EXPECT_EQ(t[10], 'T');
    EXPECT_EQ(t[22], ':');
}

}  // namespace
}  // namespace vt
