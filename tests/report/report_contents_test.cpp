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

std::string row(const Document &d, const std::string &label) { return test::documentRow(d, label); }
bool hasNote(const Document &d, const std::string &part) { return test::documentHasNote(d, part); }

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
    // The bounds of the measured period: each line covers the second before its time.
    EXPECT_EQ(f.period.startMs(), test::fixtureStartMs());
    EXPECT_EQ(f.period.endMs(), fixtureEndMs());
    ASSERT_EQ(f.period.segments().size(), 2u);

    struct Case {
        Language language;
        std::vector<std::pair<std::string, std::string>> rows;
        std::vector<std::string> notes;
    } cases[] = {
        {Language::Polish,
         {{"Równoważny poziom dźwięku LAeq,T", "86,0 dB  (T = 0:01:00)"},
          {"Równoważny poziom dźwięku LCeq,T", "100,0 dB  (T = 0:00:30)"},
          {"Poziom ekspozycji LEX,8h", "59,2 dB"},
          {"Ocena LEX,8h (dyrektywa 2003/10/WE, art. 3 ust. 1)", "poniżej 80 dB(A): poniżej dolnego progu działania"},
          {"Dawka dzienna (85 dB(A), 8 h, 3 dB)", "0,26 %  (za 0:01:00 zmierzonych z charakterystyką A)"},
          {"Dawka OSHA (90 dB(A), 8 h, 5 dB)", "0,11 %  (za 0:01:00 zmierzonych z charakterystyką A)"},
          {"Sekundy z LAeq,1s powyżej 80 / 85 / 87 dB (poziomy sekundowe, nie ocena narażenia)", "60 / 30 / 30 s"},
          {"Maksymalny poziom szczytowy LCpeak", "136,0 dB: > 135 dB(C): dolny próg działania przekroczony"},
          {"Czas zmierzony (ekspozycja)", "0:01:30"},
          {"w tym z charakterystyką A", "0:01:00"},
          {"w tym z charakterystyką C lub Z", "0:00:30"},
          {"Sekundy bez danych", "5"},
          {"Numer seryjny", "012399"},
          {"Oprogramowanie przyrządu", "v1.07 2009-03-12"},
          {"Wzmocnienie kalibracji", "1,000000"}},
         {"Pomiar ma przerwy (5 s bez danych)",
          "bez Te: LEX,8h = LAeq,T + 10·lg(T / 8 h) z T = 0:01:00 zmierzonych z charakterystyką A; 0:00:30 "
          "zmierzono z charakterystyką C lub Z",
          "Wartość dopuszczalna 87 dB(A) dotyczy narażenia z uwzględnieniem tłumienia ochronników słuchu",
          "Wartość dopuszczalna 140 dB(C)", "Każda sekunda obejmuje sekundę przed swoim czasem"}},
        {Language::English,
         {{"Equivalent continuous level LAeq,T", "86.0 dB  (T = 0:01:00)"},
          {"Exposure level LEX,8h", "59.2 dB"},
          {"Daily dose (85 dB(A), 8 h, 3 dB)", "0.26 %  (over 0:01:00 measured A-weighted)"},
          {"Highest peak level LCpeak", "136.0 dB: > 135 dB(C): lower action value exceeded"}},
         {"The period has gaps (5 s without data)", "without Te: LEX,8h = LAeq,T + 10·lg(T / 8 h) with T = 0:01:00",
          "(Directive 2003/10/EC, art. 3(2)); this measurement does not include it"}},
    };
    for (const Case &c : cases) {
        const Document d = reportDocument(f, {c.language, "Hala 3"});
        EXPECT_EQ(d.title, "Hala 3");
        for (const auto &[label, value] : c.rows) EXPECT_EQ(row(d, label), value) << label;
        for (const std::string &n : c.notes) EXPECT_TRUE(hasNote(d, n)) << n;
    }
    // Part of the time was C-weighted: never "no exposure outside the measured time".
    EXPECT_FALSE(hasNote(reportDocument(f, {}), "poza zmierzonym czasem brak ekspozycji"));
    // Both segments with their conditions (the first with its missed seconds).
    const Document d = reportDocument(f, {});
    const std::string first = row(d, "Odcinki");
    EXPECT_NE(first.find("08:59:59 – 09:01:04: charakterystyka A, stała czasowa Fast, 0:01:00 zmierzone"),
              std::string::npos)
        << first;
}

TEST(ReportContents, CWeightedDataGiveNoAOnlyFigure) {
    const Document d = reportDocument(factsOf(test::fixtureCsv(true)), {});
    EXPECT_EQ(row(d, "Równoważny poziom dźwięku LCeq,T"), "95,6 dB  (T = 0:01:30)");
    EXPECT_EQ(row(d, "Równoważny poziom dźwięku LAeq,T"), "?");
    for (const char *label :
         {"Poziom ekspozycji LEX,8h", "Dawka dzienna (85 dB(A), 8 h, 3 dB)", "Dawka OSHA (90 dB(A), 8 h, 5 dB)",
          "Sekundy z LAeq,1s powyżej 80 / 85 / 87 dB (poziomy sekundowe, nie ocena narażenia)"})
        EXPECT_EQ(row(d, label), "—") << label;
    EXPECT_EQ(row(d, "Ocena LEX,8h (dyrektywa 2003/10/WE, art. 3 ust. 1)"), "?");
    EXPECT_TRUE(hasNote(d, "brak danych z charakterystyką A"));
}

// The textbook day: 8 h at 90 dB(A). LEX,8h = 90.0 + 10·lg(8 h / 8 h) = 90.0;
// with Te 8 h the same; the verdict the upper action value exceeded, and the
// limit value not judged (hearing protection).
TEST(ReportContents, TheTextbookDayAt90Decibels) {
    std::vector<SecondRecord> v;
    for (int64_t i = 0; i < 8 * 3600; ++i) {
        SecondRecord s;
        s.timeMs = kLogStartMs + i * 1000;
        s.measured = true;
        s.deviceSeconds = uint32_t(i + 1);
        s.leq = 90.0f;
        v.push_back(s);
    }
    for (std::optional<double> te : {std::optional<double>(), std::optional<double>(8 * 3600.0)}) {
        ReportFacts f;
        for (const SecondRecord &s : v) f.period.add(s);
        f.summary = f.period.summary(te);
        const Document d = reportDocument(f, {Language::English, {}});
        EXPECT_EQ(row(d, "Exposure level LEX,8h"), "90.0 dB");
        EXPECT_EQ(row(d, "LEX,8h judged (Directive 2003/10/EC, art. 3(1))"), "> 85 dB(A): upper action value exceeded");
        EXPECT_TRUE(hasNote(d, "Above 87 dB(A) without hearing protectors"));
        EXPECT_EQ(hasNote(d, "without Te: no exposure outside the measured time"), !te);
    }
}

TEST(ReportContents, TeGivenNamesTheRuleUsedAndWhatEachDoseCovers) {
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
    EXPECT_EQ(row(d, "Poziom ekspozycji LEX,8h"), "85,0 dB");
    EXPECT_EQ(row(d, "Ocena LEX,8h (dyrektywa 2003/10/WE, art. 3 ust. 1)"),
              "85 dB(A): górny próg działania osiągnięty");
    EXPECT_EQ(row(d, "Dawka dzienna (85 dB(A), 8 h, 3 dB)"), "100,00 %  (za Te = 8:00:00)");
    EXPECT_EQ(row(d, "Dawka OSHA (90 dB(A), 8 h, 5 dB)"), "6,25 %  (za 1:00:00 zmierzonych z charakterystyką A)");
    EXPECT_TRUE(hasNote(d, "Te = 8:00:00 (podany)"));
}

// A history whose live run began with a check and a calibration: the
// calibrator's seconds are listed apart and never in a figure; the period
// is that of the exposure seconds.
TEST(ReportContents, CalibrationSecondsAreListedApartAndOutsideThePeriod) {
    std::vector<SecondRecord> v = test::fixtureSeconds();
    for (SecondRecord &s : v) s.timeMs += 20'000;
    std::vector<SecondRecord> all;
    for (int64_t i = 0; i < 20; ++i) {
        SecondRecord c;
        c.timeMs = kLogStartMs + i * 1000;
        c.measured = true;
        c.deviceSeconds = uint32_t(i + 1);
        c.kind = SecondKind::Calibration;
        c.leq = 94.0f;
        c.peak = 110.0f;
        all.push_back(c);
    }
    all.insert(all.end(), v.begin(), v.end());
    ReportFacts f;
    for (const SecondRecord &s : all) f.period.add(s);
    f.summary = f.period.summary(std::nullopt);
    EXPECT_EQ(f.period.startMs(), kLogStartMs + 19'000);
    EXPECT_EQ(f.summary.calibrationSeconds, 20u);
    EXPECT_EQ(f.summary.measuredSeconds, 90u);
    ASSERT_EQ(f.period.calibrations().size(), 1u);
    const Document d = reportDocument(f, {});
    EXPECT_EQ(row(d, "Sekundy sprawdzeń i kalibracji (nie są ekspozycją)"), "20 s");
    EXPECT_EQ(row(d, "Równoważny poziom dźwięku LAeq,T"), "86,0 dB  (T = 0:01:00)");
}

TEST(ReportContents, ALogContinuedLaterSaysHowLongItPaused) {
    // The fixture's log, continued an hour after its last second ended (the
    // first second of the new block began an hour later).
    std::string csv = test::fixtureCsv();
    LevelCsvWriter w;
    csv += w.begin(test::fixtureMetadata(test::kLogSerial, fixtureEndMs() + 3'600'000));
    std::vector<SecondRecord> later = test::fixtureSeconds();
    for (SecondRecord &s : later) csv += w.line((s.timeMs += fixtureEndMs() - kLogStartMs + 3'601'000, s));
    const ReportFacts f = factsOf(csv);
    EXPECT_EQ(f.period.pauses(), 1u);
    EXPECT_EQ(f.period.pausedSeconds(), 3600u);
    EXPECT_EQ(f.summary.measuredSeconds, 180u);
    const Document d = reportDocument(f, {});
    EXPECT_TRUE(hasNote(d, "Zapis wstrzymano 1 raz, łącznie na 1:00:00")) << row(d, "Koniec");
    EXPECT_EQ(row(d, "Czas zmierzony (ekspozycja)"), "0:03:00");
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
    void add(int64_t utcMs, double deviation, const char *serial = test::kShownSerial,
             records::EventKind kind = records::EventKind::Check) {
        records::CalibrationEvent e = fixtureCheck(utcMs, deviation);
        e.serial = serial;
        e.kind = kind;
        e.accepted = kind == records::EventKind::Calibration || records::checkPassed(deviation);
        ASSERT_TRUE(opened_.store->appendEvent(e));
    }
    Document documentOf(const ReportFacts &f) {
        ReportFacts g = f;
        g.checks = checksAround(opened_.store.get(), recordsSerialOf(f.meta.serial), f.measuredPeriod());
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
    EXPECT_EQ(row(d, "Ocena"),
              "ISO 9612: wyniki ważne (oba sprawdzenia w granicach ±0,5 dB od Lref, różnica ≤ 0,5 dB)");
    EXPECT_NE(row(d, "W czasie pomiaru").find("zmierzono 94,30 dB (+0,30 dB)"), std::string::npos);
}

// Check fails, calibration, measurement, check at 0.00 dB: the calibration
// is the reference before (at Lref); the results are valid. A calibration
// after the end is listed: it changed the instrument, so no check after.
TEST_F(ReportChecks, ACalibrationEndsTheChainBeforeAndChangesTheInstrumentAfter) {
    const ReportFacts f = factsOf(test::fixtureCsv());
    add(kLogStartMs - 900'000, 1.3);  // fails
    add(kLogStartMs - 600'000, 1.3, test::kShownSerial, records::EventKind::Calibration);
    add(fixtureEndMs() + 300'000, 0.0);
    Document d = documentOf(f);
    EXPECT_NE(row(d, "Ostatnie przed pomiarem").find("kalibracja"), std::string::npos);
    EXPECT_EQ(row(d, "Ocena"),
              "ISO 9612: wyniki ważne (oba sprawdzenia w granicach ±0,5 dB od Lref, różnica ≤ 0,5 dB)");
    add(fixtureEndMs() + 200'000, 0.4, test::kShownSerial, records::EventKind::Calibration);
    d = documentOf(f);
    EXPECT_NE(row(d, "Kalibracja po pomiarze (zmieniła przyrząd)").find("kalibracja"), std::string::npos);
    EXPECT_EQ(row(d, "Ocena"), "brak sprawdzenia po pomiarze (po nim przyrząd skalibrowano): wyniki niepotwierdzone");
}

TEST_F(ReportChecks, VerdictsFromTheStore) {
    const ReportFacts f = factsOf(test::fixtureCsv());
    EXPECT_EQ(row(documentOf(f), "Ocena"), "brak sprawdzeń kalibracji: wyniki niepotwierdzone");
    add(kLogStartMs - 600'000, 0.1);
    EXPECT_EQ(row(documentOf(f), "Ocena"), "brak sprawdzenia po pomiarze: wyniki niepotwierdzone");
    EXPECT_EQ(row(documentOf(f), "Pierwsze po pomiarze"), "brak");
    add(fixtureEndMs() + 300'000, 0.7);
    EXPECT_EQ(row(documentOf(f), "Ocena"),
              "ISO 9612: wyniki do odrzucenia: sprawdzenie po pomiarze poza ±0,5 dB od Lref; sprawdzenia różnią się "
              "o 0,60 dB, więcej niż 0,5 dB");
    EXPECT_EQ(row(documentOf(f), "Różnica między sprawdzeniami"), "+0,60 dB");
}

TEST(ReportChecksWithoutStore, TheReportSaysWhy) {
    ReportFacts f = factsOf(test::fixtureCsv());
    f.checks = checksAround(nullptr, test::kShownSerial, f.measuredPeriod(), "no records store at /x");
    const Document d = reportDocument(f, {});
    EXPECT_EQ(row(d, "Ocena"), "brak sprawdzeń kalibracji: wyniki niepotwierdzone");
    EXPECT_TRUE(hasNote(d, "Rejestr kalibracji niedostępny: no records store at /x"));
}

}  // namespace
}  // namespace vt::report
