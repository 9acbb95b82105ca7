// LEX,8h and its uncertainty by ISO 9612:2009, from samples' levels: cases
// worked by hand (each test's comment holds the arithmetic), the standard's
// own examples of Annexes D, E and F to its printed precision, Tables C.4
// and 1, and the findings where a survey does not meet the standard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "survey/iso9612.h"

namespace vt::survey {
namespace {

constexpr double kHour = 3600.0;
constexpr auto kDosimeter = InstrumentClass::PersonalExposureMeter;

double roundedTo(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

std::vector<FindingKind> kindsOf(const Figures &f) {
    std::vector<FindingKind> kinds;
    for (const Finding &finding : f.findings) kinds.push_back(finding.kind);
    return kinds;
}

bool has(const Figures &f, FindingKind kind) {
    const std::vector<FindingKind> kinds = kindsOf(f);
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

TEST(Iso9612TaskBased, OneTaskAtASteadyLevelHasTheInstrumentAndMicrophoneUncertaintyAlone) {
    // One 8-h task, three samples at 85.0 dB: L(m) = 85.0, LEX,8h,m = 85.0 +
    // 10 lg(8/8) = 85.0 = LEX,8h. u1a = 0 (no spread), c1a = (8/8)·10^0 = 1,
    // no u1b. u² = 1²·(0² + 1.5² + 1.0²) = 3.25, u = 1.803, U = 1.65·1.803 =
    // 2.97 → 3.0 dB.
    const Figures f = taskBasedFigures({{{85.0, 85.0, 85.0}, 8 * kHour, 0}}, kDosimeter);
    EXPECT_DOUBLE_EQ(f.lex8hDb, 85.0);
    ASSERT_EQ(f.tasks.size(), 1u);
    EXPECT_DOUBLE_EQ(f.tasks[0].u1aDb, 0.0);
    EXPECT_DOUBLE_EQ(f.tasks[0].c1a, 1.0);
    ASSERT_TRUE(f.uDb && f.expandedDb);
    EXPECT_NEAR(*f.uDb, std::sqrt(3.25), 1e-12);
    EXPECT_NEAR(*f.expandedDb, 1.65 * std::sqrt(3.25), 1e-12);
    EXPECT_EQ(roundedTo(*f.expandedDb, 1), 3.0);
    EXPECT_DOUBLE_EQ(f.teS, 8 * kHour) << "Te: the tasks' sum";
    EXPECT_TRUE(f.findings.empty());
    EXPECT_TRUE(f.meetsStandard());

    // A class 1 sound level meter: u2 = 0.7, u² = 0.49 + 1 = 1.49, U = 1.65·1.2207 = 2.01.
    const Figures class1 = taskBasedFigures({{{85.0, 85.0, 85.0}, 8 * kHour, 0}},
                                            InstrumentClass::SoundLevelMeterClass1);
    EXPECT_NEAR(*class1.expandedDb, 1.65 * std::sqrt(1.49), 1e-12);
}

TEST(Iso9612Stated, LexPlusUIsTheSumOfTheTwoAsStated) {
    // LEX,8h and U are stated to 0.1 dB; their sum on the page is theirs:
    // 85.25 → 85.3 (half away from zero) and 3.25 → 3.3 make 88.6, where the
    // unrounded sum 88.50 would be stated as 88.5 beside them.
    struct Case {
        double lex, expanded, stated;
    } cases[] = {{85.25, 3.25, 88.6}, {85.24, 3.34, 88.5}, {79.96, 0.04, 80.0}, {84.94, 0.05, 85.0}};
    for (const Case &c : cases) {
        Figures f;
        f.lex8hDb = c.lex;
        f.expandedDb = c.expanded;
        ASSERT_TRUE(statedUpperDb(f)) << c.lex;
        EXPECT_NEAR(*statedUpperDb(f), c.stated, 1e-9) << c.lex << " + " << c.expanded;
    }
    Figures none;
    none.lex8hDb = 85.0;
    EXPECT_FALSE(statedUpperDb(none)) << "without U there is no LEX,8h + U";
}

TEST(Iso9612TaskBased, ThreeTasksWithSpreadSamples) {
    // A: 2 h, 80/82/84 dB: L = 10 lg((10^8.0 + 10^8.2 + 10^8.4)/3) = 10 lg(1.6989e8) = 82.30,
    //    LEX,A = 82.30 + 10 lg(2/8) = 82.30 − 6.02 = 76.28;
    // B: 4 h, 88/89/90: L = 89.08, LEX,B = 89.08 − 3.01 = 86.07;
    // C: 2 h, 92/93/94: L = 93.08, LEX,C = 93.08 − 6.02 = 87.06;
    // LEX,8h = 10 lg(10^7.628 + 10^8.607 + 10^8.706) = 89.80.
    // u1a: A sqrt((4+0+4)/(3·2)) = 1.155; B, C sqrt(2/6) = 0.577.
    // c1a: A 0.25·10^(0.1·(82.30 − 89.80)) = 0.0445; B 0.5·10^(−0.072) = 0.4235;
    //      C 0.25·10^(0.328) = 0.5319.
    // u² = 0.0445²·(1.333 + 2.25 + 1) + 0.4235²·(0.333 + 3.25) + 0.5319²·(0.333 + 3.25)
    //    = 0.0091 + 0.6428 + 1.0140 = 1.6659; u = 1.2907; U = 2.13 → 2.1 dB.
    const Figures f = taskBasedFigures(
        {{{80, 82, 84}, 2 * kHour, 0}, {{88, 89, 90}, 4 * kHour, 0}, {{92, 93, 94}, 2 * kHour, 0}}, kDosimeter);
    ASSERT_EQ(f.tasks.size(), 3u);
    const double levels[] = {82.30, 89.08, 93.08}, contributions[] = {76.28, 86.07, 87.06};
    const double u1a[] = {1.155, 0.577, 0.577}, c1a[] = {0.0445, 0.4235, 0.5319};
    for (int m = 0; m < 3; ++m) {
        EXPECT_NEAR(f.tasks[m].levelDb, levels[m], 0.005) << m;
        EXPECT_NEAR(f.tasks[m].lex8hDb, contributions[m], 0.005) << m;
        EXPECT_NEAR(f.tasks[m].u1aDb, u1a[m], 0.0005) << m;
        EXPECT_NEAR(f.tasks[m].c1a, c1a[m], 0.00005) << m;
        EXPECT_NEAR(f.tasks[m].spreadDb, m == 0 ? 4.0 : 2.0, 1e-12) << m;
    }
    EXPECT_NEAR(f.lex8hDb, 89.797, 0.0005);
    EXPECT_NEAR(*f.uDb * *f.uDb, 1.6659, 0.0005);
    EXPECT_NEAR(*f.expandedDb, 2.1296, 0.0005);
    EXPECT_EQ(roundedTo(*f.expandedDb, 1), 2.1);
    // Task A's samples differ by 4 dB.
    ASSERT_EQ(kindsOf(f), std::vector<FindingKind>{FindingKind::TaskSpread});
    EXPECT_EQ(f.findings[0].task, 0);
    EXPECT_FALSE(f.meetsStandard());
}

TEST(Iso9612TaskBased, SamplesThatDifferBy3dBOrMoreAreFound) {
    // Judged on the spread as the report states it, to 0.1 dB: 87.12 − 84.12
    // is 3.0 dB even where the difference of the doubles is 2.9999999, and
    // 2.96 dB, stated as 3.0 dB, is found; 2.94 dB, stated as 2.9 dB, is not.
    struct Case {
        std::vector<double> levels;
        bool found;
    } cases[] = {{{85.0, 86.5, 88.0}, true},    {{85.0, 86.0, 87.94}, false}, {{84.12, 85.0, 87.12}, true},
                 {{85.0, 85.0, 85.004}, false}, {{90.0, 86.0, 88.0}, true},   {{85.0, 86.0, 87.96}, true}};
    for (const Case &c : cases) {
        const Figures f = taskBasedFigures({{c.levels, 8 * kHour, 0}}, kDosimeter);
        EXPECT_EQ(has(f, FindingKind::TaskSpread), c.found) << c.levels[0] << " " << c.levels[2];
        EXPECT_EQ(f.meetsStandard(), !c.found);
    }
    // 85.0/86.5/88.0 for 8 h: L = 10 lg((10^8.5 + 10^8.65 + 10^8.8)/3) = 86.67 dB;
    // u1a = sqrt((2.25 + 0 + 2.25)/6) = 0.866; u² = 0.75 + 3.25 = 4.0; U = 1.65·2 = 3.3.
    const Figures f = taskBasedFigures({{{85.0, 86.5, 88.0}, 8 * kHour, 0}}, kDosimeter);
    EXPECT_NEAR(f.lex8hDb, 86.671, 0.0005);
    EXPECT_NEAR(*f.expandedDb, 3.3, 1e-9);
    EXPECT_EQ(f.findings[0].value, 3.0);
}

TEST(Iso9612TaskBased, TwoSamplesAreComputedAndFound) {
    // 85 and 87 dB for 8 h: L = 10 lg((10^8.5 + 10^8.7)/2) = 86.11; u1a =
    // sqrt((1 + 1)/(2·1)) = 1.0; u² = 1·(1 + 2.25 + 1) = 4.25; u = 2.062; U = 3.40.
    const Figures f = taskBasedFigures({{{85.0, 87.0}, 8 * kHour, 0}}, kDosimeter);
    EXPECT_NEAR(f.lex8hDb, 86.114, 0.0005);
    EXPECT_DOUBLE_EQ(f.tasks[0].u1aDb, 1.0);
    EXPECT_NEAR(*f.expandedDb, 1.65 * std::sqrt(4.25), 1e-12);
    ASSERT_EQ(kindsOf(f), std::vector<FindingKind>{FindingKind::TaskFewSamples});
    EXPECT_EQ(f.findings[0].value, 2.0);
    EXPECT_EQ(f.findings[0].limit, 3.0);
    EXPECT_FALSE(f.meetsStandard());
}

TEST(Iso9612TaskBased, OneSampleHasNoSamplingUncertaintyAndSaysSo) {
    const Figures f = taskBasedFigures({{{85.0}, 8 * kHour, 0}}, kDosimeter);
    EXPECT_DOUBLE_EQ(f.lex8hDb, 85.0);
    EXPECT_DOUBLE_EQ(f.tasks[0].u1aDb, 0.0);
    EXPECT_EQ(kindsOf(f), (std::vector<FindingKind>{FindingKind::TaskFewSamples, FindingKind::TaskOneSample}));
    EXPECT_NEAR(*f.uDb, std::sqrt(3.25), 1e-12);
}

TEST(Iso9612TaskBased, ADurationUncertaintyAddsItsTerm) {
    // 8 h at 85 dB, u1b = 1 h: c1a = 1, c1b = 4.34·1/8 h = 0.5425 dB/h;
    // (c1b·u1b)² = 0.2943; u² = 3.25 + 0.2943 = 3.5443; u = 1.8826; U = 3.106 → 3.1.
    const Figures f = taskBasedFigures({{{85.0, 85.0, 85.0}, 8 * kHour, 1 * kHour}}, kDosimeter);
    EXPECT_NEAR(f.tasks[0].c1bPerHour, 0.5425, 1e-12);
    EXPECT_DOUBLE_EQ(f.tasks[0].u1bHours, 1.0);
    EXPECT_NEAR(*f.uDb * *f.uDb, 3.25 + 0.5425 * 0.5425, 1e-12);
    EXPECT_EQ(roundedTo(*f.expandedDb, 1), 3.1);
}

TEST(Iso9612TaskBased, TasksThatDoNotAddUpToTheTeGivenAreNoted) {
    // The tasks' 8 h against a Te of 7 h 30 min: LEX,8h stays the tasks' own.
    const Figures f = taskBasedFigures({{{85.0, 85.0, 85.0}, 8 * kHour, 0}}, kDosimeter, 7.5 * kHour);
    EXPECT_DOUBLE_EQ(f.lex8hDb, 85.0);
    EXPECT_DOUBLE_EQ(f.teS, 7.5 * kHour);
    ASSERT_EQ(kindsOf(f), std::vector<FindingKind>{FindingKind::TaskDurationsNotTe});
    EXPECT_EQ(f.findings[0].value, 8 * kHour);
    EXPECT_TRUE(f.meetsStandard()) << "a note, not a breach";
    EXPECT_TRUE(taskBasedFigures({{{85.0, 85.0, 85.0}, 8 * kHour, 0}}, kDosimeter, 8 * kHour).findings.empty());
}

// ISO 9612:2009 Annex D: a welder's day of three tasks. Printed: task levels
// 80.8 and 90.1 dB, contributions 62.7, 78.8 and 82.8 dB, LEX,8h 84.3 dB,
// u1a 0.8 and 1.2 dB, c1a 0.28 and 0.71, c1b 0.24 and 2.1 dB/h; U 2.7 dB
// without the durations' uncertainty (case a), 3.2 dB with it (case b, u1b
// 1 h and 0.5 h).
std::vector<TaskInput> annexD(bool durationUncertainty) {
    const double u = durationUncertainty ? 1.0 : 0.0;
    return {{{70.0}, 1.5 * kHour, 0},
            {{80.1, 82.2, 79.6}, 5.0 * kHour, u * kHour},
            {{86.5, 92.4, 89.3, 93.2, 87.8, 86.2}, 1.5 * kHour, u * 0.5 * kHour}};
}

TEST(Iso9612TaskBased, ReproducesAnnexDCaseAWithoutTheDurationsUncertainty) {
    const Figures f = taskBasedFigures(annexD(false), kDosimeter);
    EXPECT_EQ(roundedTo(f.lex8hDb, 1), 84.3);
    EXPECT_EQ(roundedTo(f.tasks[1].levelDb, 1), 80.8);
    EXPECT_EQ(roundedTo(f.tasks[2].levelDb, 1), 90.1);
    EXPECT_EQ(roundedTo(f.tasks[0].lex8hDb, 1), 62.7);
    // The standard adds 10 lg(5/8) to the rounded 80.8 (78.8); unrounded, 78.74.
    EXPECT_NEAR(f.tasks[1].lex8hDb, 78.8, 0.1);
    EXPECT_EQ(roundedTo(f.tasks[2].lex8hDb, 1), 82.8);
    EXPECT_EQ(roundedTo(f.tasks[1].u1aDb, 1), 0.8);
    EXPECT_EQ(roundedTo(f.tasks[2].u1aDb, 1), 1.2);
    EXPECT_EQ(roundedTo(f.tasks[1].c1a, 2), 0.28);
    EXPECT_EQ(roundedTo(f.tasks[2].c1a, 2), 0.71);
    EXPECT_EQ(roundedTo(*f.expandedDb, 1), 2.7);
    // The minor task has one sample, the grinding task's spread 7 dB.
    EXPECT_EQ(kindsOf(f), (std::vector<FindingKind>{FindingKind::TaskFewSamples, FindingKind::TaskOneSample,
                                                    FindingKind::TaskSpread}));
}

TEST(Iso9612TaskBased, ReproducesAnnexDCaseBWithTheDurationsUncertainty) {
    const Figures f = taskBasedFigures(annexD(true), kDosimeter);
    EXPECT_EQ(roundedTo(f.lex8hDb, 1), 84.3);
    EXPECT_EQ(roundedTo(f.tasks[1].c1bPerHour, 2), 0.24);
    EXPECT_EQ(roundedTo(f.tasks[2].c1bPerHour, 1), 2.1);
    EXPECT_EQ(roundedTo(*f.expandedDb, 1), 3.2);
    EXPECT_EQ(roundedTo(f.lex8hDb + *f.expandedDb, 1), 87.5);
}

TEST(Iso9612Sampled, ReproducesAnnexEJobBased) {
    // Six 2-h samples of a group of 18 over Te = 7.5 h. Printed: Lp,A,eqTe
    // 88.4 dB, u1 2.0 dB, c1·u1 1.4 dB (Table C.4, N = 6), u 2.3 dB, U 3.8 dB,
    // LEX,8h 88.1 dB: the standard adds 10 lg(7.5/8) = −0.28 to the rounded
    // 88.4; unrounded 88.44 − 0.28 = 88.16. Table 1: 18 members need 10.75 h,
    // the 12 h measured suffice.
    const Figures f = jobBasedFigures({88.1, 86.1, 89.7, 86.5, 91.1, 86.7}, std::vector<double>(6, 2 * kHour),
                                      7.5 * kHour, kDosimeter, 18);
    EXPECT_EQ(roundedTo(f.levelTeDb, 1), 88.4);
    EXPECT_EQ(roundedTo(f.u1Db, 1), 2.0);
    ASSERT_TRUE(f.c1u1Db);
    EXPECT_EQ(roundedTo(*f.c1u1Db, 1), 1.4);
    EXPECT_EQ(roundedTo(*f.uDb, 1), 2.3);
    EXPECT_EQ(roundedTo(*f.expandedDb, 1), 3.8);
    EXPECT_NEAR(f.lex8hDb, 88.1, 0.1);
    EXPECT_EQ(roundedTo(roundedTo(f.levelTeDb, 1) + 10 * std::log10(7.5 / 8), 1), 88.1);
    EXPECT_TRUE(f.findings.empty());
    EXPECT_TRUE(f.meetsStandard());
}

TEST(Iso9612Sampled, ReproducesAnnexFFullDay) {
    // Six full days over Te = 9.25 h. Printed: Lp,A,eqTe 89.5 dB, u1 1.65 dB,
    // c1·u1 1.0 dB (Table C.4 between u1 = 1.5 and 2.0: 0.9 + 0.14/0.5·0.5 =
    // 1.04), u 2.06 dB, U 3.4 dB, LEX,8h 89.5 + 10 lg(9.25/8) = 90.1 dB.
    const Figures f = fullDayFigures({88.0, 91.9, 87.6, 90.4, 89.0, 88.4}, 9.25 * kHour, kDosimeter);
    EXPECT_EQ(roundedTo(f.levelTeDb, 1), 89.5);
    EXPECT_NEAR(f.u1Db, 1.65, 0.015);
    EXPECT_EQ(roundedTo(*f.c1u1Db, 1), 1.0);
    EXPECT_NEAR(*f.uDb, 2.06, 0.025);
    EXPECT_EQ(roundedTo(*f.expandedDb, 1), 3.4);
    EXPECT_EQ(roundedTo(f.lex8hDb, 1), 90.1);
    EXPECT_TRUE(f.meetsStandard());
}

TEST(Iso9612Sampled, TableC4IsReadAsTheStandardsExampleReadsIt) {
    struct Case {
        Strategy strategy;
        std::size_t n;
        double u1;
        std::optional<double> c1u1;
    } cases[] = {
        {Strategy::FullDay, 6, 2.0, 1.4},    // a cell (Annex E's)
        {Strategy::Job, 6, 1.5, 0.9},        // a cell
        {Strategy::FullDay, 6, 1.75, 1.15},  // halfway between 0.9 and 1.4
        {Strategy::Job, 11, 2.0, 0.9},       // no row for 11: the row of 10 (more than 12's 0.8)
        {Strategy::Job, 100, 6.0, 2.0},      // beyond 30: the row of 30
        {Strategy::Job, 5, 0.2, 0.3},        // below 0.5 dB: the first column
        {Strategy::Job, 5, 0.0, 0.3},        // identical samples
        {Strategy::FullDay, 3, 1.0, 1.6},    // rows 3 and 4: full days only
        {Strategy::FullDay, 4, 6.0, 19.2},   // the last column
        {Strategy::Job, 4, 1.0, std::nullopt},
        {Strategy::FullDay, 2, 1.0, std::nullopt},
        {Strategy::Job, 6, 6.01, std::nullopt},  // beyond the table: no value is made up
        {Strategy::Job, 6, std::nan(""), std::nullopt},
        {Strategy::Task, 6, 2.0, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<double> got = samplingContributionDb(c.strategy, c.n, c.u1);
        ASSERT_EQ(got.has_value(), c.c1u1.has_value()) << c.n << " " << c.u1;
        if (got) {
            EXPECT_NEAR(*got, *c.c1u1, 1e-9) << c.n << " " << c.u1;
        }
    }
}

TEST(Iso9612Sampled, TableC4FallsWithMoreSamplesAndRisesWithTheirSpread) {
    // A transcription's slip (a swapped digit, a shifted row) breaks the
    // table's order; the standard's values keep it.
    const std::size_t rows[] = {3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 18, 20, 25, 30};
    for (std::size_t r = 0; r < std::size(rows); ++r)
        for (int c = 1; c <= 12; ++c) {
            const double here = *samplingContributionDb(Strategy::FullDay, rows[r], 0.5 * c);
            if (c > 1) {
                EXPECT_GT(here, *samplingContributionDb(Strategy::FullDay, rows[r], 0.5 * (c - 1)));
            }
            if (r > 0) {
                EXPECT_LE(here, *samplingContributionDb(Strategy::FullDay, rows[r - 1], 0.5 * c));
            }
        }
}

TEST(Iso9612Sampled, Table1GivesTheJobSamplesLeastCumulativeDuration) {
    struct Case {
        int group;
        double hours;
    } cases[] = {{1, 5}, {5, 5}, {6, 5.5}, {15, 10}, {16, 10.25}, {18, 10.75}, {40, 16.25}, {41, 17}, {200, 17}};
    for (const Case &c : cases) EXPECT_DOUBLE_EQ(minimumCumulativeDurationS(c.group), c.hours * kHour) << c.group;
}

TEST(Iso9612Sampled, FindsWhatTheJobAndFullDayStrategiesLack) {
    const std::vector<double> five = {85, 86, 87, 85, 86}, hours(5, kHour);
    struct Case {
        const char *what;
        Figures figures;
        std::vector<FindingKind> kinds;
    } cases[] = {
        {"five 1-h samples of 5 workers", jobBasedFigures(five, hours, 8 * kHour, kDosimeter, 5), {}},
        {"4 samples: fewer than 5, and no row of Table C.4",
         jobBasedFigures({85, 86, 87, 85}, std::vector<double>(4, 2 * kHour), 8 * kHour, kDosimeter, 4),
         {FindingKind::UncertaintyNotComputed, FindingKind::JobFewSamples}},
        {"no group size", jobBasedFigures(five, hours, 8 * kHour, kDosimeter, 0), {FindingKind::JobGroupSizeUnknown}},
        {"5 h for a group of 6 (5.5 h)",
         jobBasedFigures(five, hours, 8 * kHour, kDosimeter, 6),
         {FindingKind::JobDurationShort}},
        {"u1 3.9 dB of 5 samples: c1·u1 5.3 dB",
         jobBasedFigures({80, 85, 90, 83, 87.5}, std::vector<double>(5, 2 * kHour), 8 * kHour, kDosimeter, 5),
         {FindingKind::SamplingContributionHigh}},
        // u1 = 3.1 dB exactly (deviations ±3.1, ±3.1, 0: 4·9.61/4): c1·u1 3.52 dB,
        // stated as 3.5 dB, which is not above 3.5 dB.
        {"c1·u1 stated as 3.5 dB",
         jobBasedFigures({81.9, 81.9, 85, 88.1, 88.1}, std::vector<double>(5, 2 * kHour), 8 * kHour, kDosimeter, 5),
         {}},
        {"three full days", fullDayFigures({85, 86, 87}, 8 * kHour, kDosimeter), {}},
        {"two full days",
         fullDayFigures({85, 86}, 8 * kHour, kDosimeter),
         {FindingKind::UncertaintyNotComputed, FindingKind::FullDaysFew}},
        {"full days 12 dB apart: u1 beyond the table",
         fullDayFigures({70, 82, 94}, 8 * kHour, kDosimeter),
         {FindingKind::UncertaintyNotComputed}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kindsOf(c.figures), c.kinds) << c.what;
        EXPECT_EQ(c.figures.meetsStandard(), c.kinds.empty()) << c.what;
        EXPECT_EQ(c.figures.uDb.has_value(), !has(c.figures, FindingKind::UncertaintyNotComputed)) << c.what;
    }
    ASSERT_TRUE(cases[5].figures.c1u1Db);
    EXPECT_GT(*cases[5].figures.c1u1Db, 3.5) << "above the limit before it is stated";
    EXPECT_LT(*cases[5].figures.c1u1Db, 3.55);
    // The shortfall names what Table 1 asks.
    const Finding &short5 = cases[3].figures.findings[0];
    EXPECT_EQ(short5.value, 5 * kHour);
    EXPECT_EQ(short5.limit, 5.5 * kHour);
    EXPECT_EQ(short5.other, 6);
}

}  // namespace
}  // namespace vt::survey
