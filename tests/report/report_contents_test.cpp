// The report's contents from a log with an A segment, a gap and a C segment:
// A-only figures from the A seconds, the C level beside them, the gap stated,
// the peak against the directive's values; the checks read from a records
// store around the period. Without Qt.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "records/records.h"
#include "report/report_contents.h"
#include "tests/support/report_fixture.h"

namespace vt::report {
namespace {

using test::fixtureCheck;
using test::fixtureEndMs;
using test::kLogStartMs;

// The value of the row captioned `label` in any section; "?" when none.
std::string row(const Document &d, const std::string &label) {
    for (const auto *sections : {&d.before, &d.after})
        for (const Section &s : *sections)
            for (const Row &r : s.rows)
                if (r.label == label) return r.value;
    return "?";
}
bool hasNote(const Document &d, const std::string &part) {
    for (const auto *sections : {&d.before, &d.after})
        for (const Section &s : *sections)
            for (const std::string &n : s.notes)
                if (n.find(part) != std::string::npos) return true;
    return false;
}

ReportFacts factsOf(const std::string &csv, std::optional<double> te = std::nullopt) {
    std::istringstream in(csv);
    LevelRing ring;
    ReportFacts f;
    std::string error;
    EXPECT_TRUE(readLogFacts(in, ring, f, error)) << error;
    f.program = "vtconf-report 2.05";
    f.summary = f.period.summary(te);
    return f;
}

TEST(ReportContents, ASegmentCSegmentAndAGap) {
    const ReportFacts f = factsOf(test::fixtureCsv());
    EXPECT_EQ(f.period.firstMs(), kLogStartMs);
    EXPECT_EQ(f.period.endMs(), fixtureEndMs());
    ASSERT_EQ(f.period.segments().size(), 2u);

    struct Case {
        Language language;
        std::vector<std::pair<std::string, std::string>> rows;
        std::vector<std::string> notes;
    } cases[] = {
        {Language::Polish,
         {{"Równoważny poziom dźwięku LAeq,T", "85,96 dB  (T = 0:01:00)"},
          {"Równoważny poziom dźwięku LCeq,T", "100,00 dB  (T = 0:00:30)"},
          {"Poziom ekspozycji LEX,8h", "59,15 dB"},
          {"Dawka dzienna (85 dB(A), 8 h, 3 dB)", "0,26 %"},
          {"Dawka OSHA (90 dB(A), 8 h, 5 dB)", "0,11 %"},
          {"Sekundy powyżej 80 / 85 / 87 dB(A)", "60 / 30 / 30 s"},
          {"Maksymalny poziom szczytowy", "LCpeak 136,00 dB: ≥ 135 dB(C): dolny próg działania przekroczony"},
          {"Czas zmierzony", "0:01:30"},
          {"Sekundy bez danych", "5"},
          {"Numer seryjny", "012399"},
          {"Oprogramowanie przyrządu", "v1.07 2009-03-12"},
          {"Wzmocnienie kalibracji", "1,000000"}},
         {"Pomiar ma przerwy (5 s bez danych)", "bez Te:", "LEX,8h i dawki z 60 s z charakterystyką A",
          "dawka OSHA obejmuje tylko zmierzone sekundy"}},
        {Language::English,
         {{"Equivalent continuous level LAeq,T", "85.96 dB  (T = 0:01:00)"},
          {"Exposure level LEX,8h", "59.15 dB"},
          {"Daily dose (85 dB(A), 8 h, 3 dB)", "0.26 %"},
          {"Maximum peak level", "LCpeak 136.00 dB: ≥ 135 dB(C): lower action value exceeded"}},
         {"The period has gaps (5 s without data)", "without Te:"}},
    };
    for (const Case &c : cases) {
        const Document d = reportDocument(f, {c.language, "Hala 3"});
        EXPECT_EQ(d.title, "Hala 3");
        for (const auto &[label, value] : c.rows) EXPECT_EQ(row(d, label), value) << label;
        for (const std::string &n : c.notes) EXPECT_TRUE(hasNote(d, n)) << n;
    }
    // Both segments with their conditions.
    const Document d = reportDocument(f, {});
    const std::string first = row(d, "Odcinki");
    EXPECT_NE(first.find("charakterystyka A, stała czasowa Fast, 0:01:00 zmierzone"), std::string::npos) << first;
}

TEST(ReportContents, CWeightedDataGiveNoAOnlyFigure) {
    const Document d = reportDocument(factsOf(test::fixtureCsv(true)), {});
    EXPECT_EQ(row(d, "Równoważny poziom dźwięku LCeq,T"), "95,55 dB  (T = 0:01:30)");
    EXPECT_EQ(row(d, "Równoważny poziom dźwięku LAeq,T"), "?");
    for (const char *label : {"Poziom ekspozycji LEX,8h", "Dawka dzienna (85 dB(A), 8 h, 3 dB)",
                              "Dawka OSHA (90 dB(A), 8 h, 5 dB)", "Sekundy powyżej 80 / 85 / 87 dB(A)"})
        EXPECT_EQ(row(d, label), "—") << label;
    EXPECT_TRUE(hasNote(d, "brak danych z charakterystyką A"));
}

TEST(ReportContents, TeGivenNamesTheRuleUsed) {
    // 1 h of 85 dB(A) in an 8 h shift is LEX,8h 85.0 when Te is given.
    std::vector<SecondRecord> v;
    for (int64_t i = 0; i < 3600; ++i) {
        SecondRecord s;
        s.timeMs = kLogStartMs + i * 1000;
        s.measured = true;
        s.leq = 85.0f;
        v.push_back(s);
    }
    ReportFacts f;
    for (const SecondRecord &s : v) f.period.add(s);
    f.summary = f.period.summary(8 * 3600.0);
    const Document d = reportDocument(f, {});
    EXPECT_EQ(row(d, "Poziom ekspozycji LEX,8h"), "85,00 dB");
    EXPECT_EQ(row(d, "Dawka dzienna (85 dB(A), 8 h, 3 dB)"), "100,00 %");
    EXPECT_TRUE(hasNote(d, "Te = 8:00:00 (podany)"));
}

TEST(ReportContents, ALogContinuedLaterSaysHowLongItPaused) {
    // The fixture's log, continued an hour after its last second.
    std::string csv = test::fixtureCsv();
    LevelCsvWriter w;
    csv += w.begin(test::fixtureMetadata(test::kLogSerial, fixtureEndMs() + 3'600'000));
    std::vector<SecondRecord> later = test::fixtureSeconds();
    for (SecondRecord &s : later) csv += w.line((s.timeMs += fixtureEndMs() - kLogStartMs + 3'600'000, s));
    const ReportFacts f = factsOf(csv);
    EXPECT_EQ(f.period.pauses(), 1u);
    EXPECT_EQ(f.period.pausedSeconds(), 3600u);
    EXPECT_EQ(f.summary.measuredSeconds, 180u);
    const Document d = reportDocument(f, {});
    EXPECT_TRUE(hasNote(d, "Zapis wstrzymano 1 raz, łącznie na 1:00:00")) << row(d, "Koniec");
    EXPECT_EQ(row(d, "Czas zmierzony"), "0:03:00");
}

TEST(ReportContents, APollTimeThatWandersASecondIsNoPause) {
    // Times of whole seconds as a log writes them: 0, 2, 2, 3 (the second poll late).
    PeriodTally p;
    for (int64_t t : {0, 2, 2, 3}) {
        SecondRecord s;
        s.timeMs = kLogStartMs + t * 1000;
        s.measured = true;
        p.add(s);
    }
    EXPECT_EQ(p.pauses(), 0u);
}

class ReportChecks : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("vtconf-report-checks-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sqlite");
        std::filesystem::remove(path_);
        opened_ = records::openSqliteRecords(path_.string());
        ASSERT_TRUE(opened_.store) << opened_.problem;
    }
    void TearDown() override {
        opened_ = {};
        for (const char *suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_.string() + suffix);
    }
    void add(int64_t utcMs, double deviation, const char *serial = test::kShownSerial) {
        records::CalibrationEvent e = fixtureCheck(utcMs, deviation);
        e.serial = serial;
        ASSERT_TRUE(opened_.store->appendEvent(e));
    }
    Document documentOf(const ReportFacts &f) {
        ReportFacts g = f;
        g.checks = checksAround(opened_.store.get(), recordsSerialOf(f.meta.serial), kLogStartMs, fixtureEndMs());
        return reportDocument(g, {});
    }
    std::filesystem::path path_;
    records::OpenedStore opened_;
};

TEST_F(ReportChecks, TheLastCheckBeforeAndTheFirstAfterWithTheirDifference) {
    const ReportFacts f = factsOf(test::fixtureCsv());
    add(kLogStartMs - 3'600'000, -0.9);  // an older check: not the last before
    add(kLogStartMs - 600'000, 0.1);
    add(kLogStartMs + 30'000, 0.3);  // during the measurement
    add(fixtureEndMs() + 300'000, 0.5);
    add(fixtureEndMs() + 900'000, 2.0);       // a later check: not the first after
    add(kLogStartMs - 60'000, 3.0, "OTHER");  // another dosimeter's
    const Document d = documentOf(f);
    EXPECT_NE(row(d, "Ostatnie przed pomiarem").find("sprawdzenie: Lref 94,00 dB, zmierzono 94,10 dB (+0,10 dB)"),
              std::string::npos)
        << row(d, "Ostatnie przed pomiarem");
    EXPECT_NE(row(d, "Pierwsze po pomiarze").find("zmierzono 94,50 dB (+0,50 dB)"), std::string::npos);
    EXPECT_EQ(row(d, "Różnica między sprawdzeniami"), "+0,40 dB");
    EXPECT_EQ(row(d, "Ocena"), "różnica ≤ 0,5 dB: wyniki ważne");
    EXPECT_TRUE(hasNote(d, "W czasie pomiaru: 1 zdarzenie kalibracji"));
}

TEST_F(ReportChecks, VerdictsFromTheStore) {
    const ReportFacts f = factsOf(test::fixtureCsv());
    EXPECT_EQ(row(documentOf(f), "Ocena"), "brak sprawdzeń kalibracji");
    add(kLogStartMs - 600'000, 0.1);
    EXPECT_EQ(row(documentOf(f), "Ocena"), "brak sprawdzenia po pomiarze: wyniki niepotwierdzone");
    EXPECT_EQ(row(documentOf(f), "Pierwsze po pomiarze"), "brak");
    add(fixtureEndMs() + 300'000, 0.7);
    EXPECT_EQ(row(documentOf(f), "Ocena"), "> 0,5 dB: wyniki wątpliwe");
    EXPECT_EQ(row(documentOf(f), "Różnica między sprawdzeniami"), "+0,60 dB");
}

TEST(ReportChecksWithoutStore, TheReportSaysWhy) {
    ReportFacts f = factsOf(test::fixtureCsv());
    f.checks = checksAround(nullptr, test::kShownSerial, kLogStartMs, fixtureEndMs(), "no records store at /x");
    const Document d = reportDocument(f, {});
    EXPECT_EQ(row(d, "Ocena"), "brak sprawdzeń kalibracji");
    EXPECT_TRUE(hasNote(d, "Rejestr kalibracji niedostępny: no records store at /x"));
}

}  // namespace
}  // namespace vt::report
