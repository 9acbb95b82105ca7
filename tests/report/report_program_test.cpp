// vtconf-report as a user runs it, without a display (no QT_QPA_PLATFORM,
// no DISPLAY): the report of the fixture log with checks from a records
// store, read back with pdftotext; and every refusal exits 1, leaving no file
// behind and an existing one untouched.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "exposure/level_csv.h"
#include "records/check_rules.h"
#include "records/records.h"
#include "tests/report/pdf_text.h"
#include "tests/support/report_fixture.h"

namespace vt::test {
namespace {

// `code` is the exit status, or -1 when the program did not exit normally. `err` is everything it
// wrote to standard error.
struct Result {
    int code;
    std::string err;
};

// Each test gets a temporary folder holding the fixture log and a SQLite store, with two
// calibration checks and one device sighting prepared in SetUp.
class ReportProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        log_ = path("day.csv");
        write(log_, fixtureCsv());
        store_ = path("records.sqlite");
        records::OpenedStore s = records::openSqliteRecords(store_);
        ASSERT_TRUE(s.store) << s.problem;
        // A check 10 minutes before the log starts at +0.1 dB, and one 5 minutes after it ends at
        // +0.5 dB. The report shows their difference as "+0,40 dB".
        ASSERT_TRUE(s.store->appendEvent(fixtureCheck(kLogStartMs - 600'000, 0.1)));
        ASSERT_TRUE(s.store->appendEvent(fixtureCheck(fixtureEndMs() + 300'000, 0.5)));
        // A sighting 15 minutes before the log, for the shown serial, gives the report the
        // device's model and firmware text.
        ASSERT_TRUE(s.store->appendSighting({{kLogStartMs - 900'000, 0}, kShownSerial, "Dozymetr VT-40", "v1.07", {}}));
    }
    std::string path(const char *name) const { return dir_.filePath(QString::fromUtf8(name)).toStdString(); }
    // Binary mode keeps the text byte for byte. The temporary stream is flushed and closed at the
    // end of the statement.
    static void write(const std::string &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }
    // A missing file reads as an empty string, which lets callers compare files that may not
    // exist.
    static std::string read(const std::string &p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Runs the program with no display and no platform named, in UTC;
    // `out` gets its standard output.
    Result run(const std::string &args, std::string *out = nullptr) const {
        // Standard output and standard error go to fixed files in the folder, overwritten on every
        // run.
        const std::string err = path("stderr.txt"), output = path("stdout.txt");
        const std::string d = dir_.path().toStdString();
        // env -u removes any display so the program must work headless. TZ=UTC makes times print
        // as +00:00. VTCONF_RECORDS is set empty and the data folder is inside the temporary one.
        // `args` is inserted as is, so callers quote their own paths in single quotes.
        const std::string command = "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY TZ=UTC XDG_RUNTIME_DIR='" +
                                    d + "' XDG_DATA_HOME='" + d + "/data' VTCONF_RECORDS= '" VTCONF_REPORT_PATH "' " +
                                    args + " >'" + output + "' 2>'" + err + "'";
        // std::system returns a wait status, which WIFEXITED and WEXITSTATUS decode below.
        const int status = std::system(command.c_str());
        if (out) *out = read(output);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(err)};
    }

    QTemporaryDir dir_;
    std::string log_, store_;
};

TEST_F(ReportProgram, TheFixtureLogGivesAReportWithItsFiguresAndVerdict) {
    struct Case {
        const char *options;
        std::vector<std::string> texts;
    } cases[] = {
        {"--title 'Hala 3, tokarka: J. Kowalski'",
         {"Raport z pomiaru ekspozycji na hałas",
          "Hala 3, tokarka: J. Kowalski",
          "Dozymetr VT-40",
          "012399",
          "v1.07 2009-03-12",
          "2026-12-14 08:59:59+00:00",
          "2026-12-14 09:01:34+00:00",
          "0:01:30",
          "86,0 dB",
          "100,0 dB",
          "59,2 dB",
          "0,26 %",
          "0,11 %",
          "60 / 30 / 30 s",
          "136,0 dB",
          "dolny próg działania",
          "Pomiar ma przerwy (5 s bez danych)",
          "Poziom w czasie",
          "zmierzono 94,10 dB (+0,10 dB)",
          "zmierzono 94,50 dB (+0,50 dB)",
          "+0,40 dB",
          "ISO 9612: wyniki ważne",
          "Podpis",
          "vtconf-report"}},
        {"--lang en --te 8h",
         {"Noise exposure report", "86.0 dB", "Te = 8:00:00 (given)", "ISO 9612: results valid", "Signature"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        const std::string pdf = path("day.pdf");
        // Any earlier PDF is removed, because these runs do not pass --force.
        QFile::remove(QString::fromStdString(pdf));
        const Result r = run("'" + log_ + "' --output '" + pdf + "' --records '" + store_ + "' " + c.options);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const int pages = pdfPages(pdf);
        // The figures may push the signature onto a second page, so either page count is accepted.
        EXPECT_TRUE(pages == 1 || pages == 2) << pages;
        const std::string t = pdfText(pdf);
        for (const std::string &s : c.texts) EXPECT_NE(t.find(s), std::string::npos) << s << "\n" << t;
    }
}

// --lang en is English throughout: the chart's legend and captions too.
TEST_F(ReportProgram, InEnglishTheChartSpeaksEnglishToo) {
    const std::string pdf = path("day.pdf");
    // Both languages write to the same file, so --force is needed for the second run.
    for (const char *lang : {"en", "pl"}) {
        SCOPED_TRACE(lang);
        const Result r = run("'" + log_ + "' --output '" + pdf + "' --force --records '" + store_ + "' --lang " + lang);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string t = pdfText(pdf);
        const bool en = std::string(lang) == "en";
        // English chart words must appear only in the English report, and the Polish ones only in
        // the Polish one.
        for (const char *english : {"overload", "Weighting C, time constant Slow", "upper action value"})
            EXPECT_EQ(t.find(english) != std::string::npos, en) << english << "\n" << t;
        for (const char *polish : {"przeciążenie", "Charakterystyka C, stała czasowa Slow", "górny próg"})
            EXPECT_EQ(t.find(polish) != std::string::npos, !en) << polish << "\n" << t;
    }
}

TEST_F(ReportProgram, WithoutAStoreTheReportSaysThereWereNoChecks) {
    const std::string pdf = path("day.pdf");
    // Without --records the program looks in its default place, which is empty here. It only warns
    // and still writes the report.
    const Result r = run("'" + log_ + "' --output '" + pdf + "'");  // the default store does not exist
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("no records at"), std::string::npos) << r.err;
    EXPECT_NE(pdfText(pdf).find("brak sprawdzeń kalibracji"), std::string::npos);
    EXPECT_FALSE(QDir(dir_.filePath(QStringLiteral("data/vtconf"))).exists());  // nothing created for a report
}

// Every case must fail with exit code 1, leave new.pdf uncreated and leave kept.pdf unchanged.
TEST_F(ReportProgram, RefusalsExitOneAndLeaveFilesAsTheyWere) {
    const std::string noMeta = path("old.csv");
    // A CSV with data lines but none of the "#" metadata lines that the fixture log carries.
    write(noMeta,
          "time,seconds,leq_db,min_db,max_db,peak_db,overload,laeq_db,lex8h_db,dose_percent\n"
          "2026-12-14T09:20:00+01:00,1,80.00,77.00,82.00,100.00,0,80.00,59.19,0.26\n");
    const std::string existing = path("kept.pdf");
    write(existing, "an earlier report");
    const std::string pdf = path("new.pdf");
    struct Case {
        std::string args;
        std::string error;
    } cases[] = {
        {"'" + noMeta + "' --output '" + pdf + "'", "no metadata"},
        {"'" + log_ + "' --output '" + existing + "'", "exists"},
        {"'" + path("missing.csv") + "' --output '" + pdf + "'", "cannot read"},
        {"'" + log_ + "' --output '" + pdf + "' --records '" + path("none.sqlite") + "'",
         "no records at " + path("none.sqlite")},
        {"'" + log_ + "' --output '" + path("no/dir/r.pdf") + "'", "cannot write"},
        {"'" + log_ + "'", "--output"},
        {"--output '" + pdf + "'", "no log"},
        {"'" + log_ + "' --output '" + pdf + "' --lang de", "--lang"},
        {"'" + log_ + "' --output '" + pdf + "' --te 8x", "--te"},
        {"'" + log_ + "' --output '" + pdf + "' --colour", "unknown option"},
        {"'" + log_ + "' '" + log_ + "' --output '" + pdf + "'", "one log"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        // rfind with start 0 tests for a prefix: every refusal message starts with the program's
        // name.
        EXPECT_EQ(r.err.rfind("vtconf-report: ", 0), 0u) << r.err;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
        EXPECT_EQ(read(existing), "an earlier report");
    }
    // A --records path that does not exist is reported, never created.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("none.sqlite")))) << "a report makes no store";
    // The pattern's trailing "*" also catches temporary files named after a PDF, so exactly one
    // match means only kept.pdf is there.
    EXPECT_TRUE(QDir(dir_.path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files).size() == 1);  // no temporary left
}

// --check-survey: a task survey of three samples of the fixture log (the
// whole log: 30 s at 82 and 30 s at 88 dB(A), 5 s missed, 30 s C-weighted;
// its first half; its second half) computed without a report.
TEST_F(ReportProgram, ChecksASurveyWithoutMakingAReport) {
    const std::string survey = path("survey.json");
    // Builds one sample limited to a time range of day.csv.
    auto sample = [](const char *from, const char *to) {
        return std::string(R"({"log": "day.csv", "from": ")") + from + R"(", "to": ")" + to + R"("})";
    };
    // One task of 8 h with three samples: the whole log, and then its first and second 30 s.
    write(survey, std::string(R"({"vtconf_survey": 1, "strategy": "task",
        "tasks": [{"name": "Toczenie", "duration": "8h", "samples": [{"log": "day.csv"}, )") +
                      sample("2026-12-14T08:59:59Z", "2026-12-14T09:00:29Z") + ", " +
                      sample("2026-12-14T09:00:29Z", "2026-12-14T09:00:59Z") + "]}]}");
    std::string out;
    Result r = run("--check-survey '" + survey + "'", &out);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // With Tm = 8 h, LEX,8h equals the combined LAeq of 86.0 dB. The two halves, 82.0 and 88.0 dB,
    // differ by 6.0 dB, which the clause 9.3 rule reports as not met.
    for (const char *line : {"task 1       Toczenie: Tm 8:00:00, u1b 0:00:00, 3 sample(s)\n", ": 60 s, LAeq 86.0 dB\n",
                             ": 30 s, LAeq 82.0 dB\n", ": 30 s, LAeq 88.0 dB\n", "LEX,8h       86.0 dB\n",
                             "(k = 1.65)\n", "LCpeak       105.0 dB(C)\n",
                             "  not met: ISO 9612:2009, 9.3: task \"Toczenie\": the samples differ by 6.0 dB",
                             "  note: task \"Toczenie\", sample 1: 60 s measured, 5 s without data",
                             "  note: task \"Toczenie\", sample 1: 30 s not A-weighted left out\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // The JSON form carries the same verdict. Neither form writes a PDF.
    r = run("--check-survey --json '" + survey + "'", &out);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(out.find("\"meets_standard\": false"), std::string::npos) << out;
    EXPECT_FALSE(QDir(dir_.path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files).size());

    // "9:00" has no date or zone, so the survey is refused. The error names the exact JSON path,
    // and standard output stays empty.
    write(survey, R"({"vtconf_survey": 1, "strategy": "task", "tasks": [{"name": "A", "duration": "8h",
                     "samples": [{"log": "day.csv", "from": "9:00"}]}]})");
    r = run("--check-survey '" + survey + "'", &out);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vtconf-report: " + survey +
                         ": tasks[0].samples[0].from: not an ISO 8601 time (e.g. 2026-12-13T07:00:00+01:00)\n");
    EXPECT_EQ(out, "");
    // The message ends with the system's reason in parentheses.
    EXPECT_EQ(run("--check-survey '" + path("none.json") + "'").err,
              "vtconf-report: " + path("none.json") + ": cannot be read (No such file or directory)\n");
    // --json is refused without --check-survey.
    EXPECT_EQ(run("'" + log_ + "' --output x.pdf --json").code, 1);
    r = run("--check-survey '" + survey + "' --output x.pdf");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("--output does not go with --check-survey"), std::string::npos) << r.err;
}

// A survey of three samples of the fixture log, given where a log would be:
// its report, whose LEX,8h and U are those --check-survey computes, with the
// checks of the records judged over the one series the samples make.
class SurveyReportProgram : public ReportProgram {
protected:
    void SetUp() override {
        ReportProgram::SetUp();
        survey_ = path("survey.json");
        write(survey_, R"({"vtconf_survey": 1, "strategy": "task", "company": "Odlewnia", "workplace": "Hala 3",
            "tasks": [{"name": "Toczenie", "duration": "8h", "duration_u": "30m", "samples": [{"log": "day.csv"},
              {"log": "day.csv", "from": "2026-12-14T08:59:59Z", "to": "2026-12-14T09:00:29Z"},
              {"log": "day.csv", "from": "2026-12-14T09:00:29Z", "to": "2026-12-14T09:00:59Z"}]}]})");
    }
    // A line of --check-survey's output ("LEX,8h       86.4 dB") as the
    // Polish report states its figure ("86,4 dB").
    std::string checked(const std::string &label) {
        std::string out;
        EXPECT_EQ(run("--check-survey '" + survey_ + "'", &out).code, 0);
        const std::size_t at = out.find("\n" + label + " ");
        // A missing label returns text that can never be in the PDF, so the caller's check fails
        // and shows it.
        if (at == std::string::npos) return "(no " + label + ")";
        std::string value = out.substr(at + 14, out.find(" dB", at) + 3 - at - 14);
        value.erase(0, value.find_first_not_of(' '));
        std::replace(value.begin(), value.end(), '.', ',');
        return value;
    }
    std::string survey_;
};

TEST_F(SurveyReportProgram, ASurveyGivenForTheLogGivesTheSurveysReport) {
    const std::string pdf = path("survey.pdf");
    const Result r = run("'" + survey_ + "' --output '" + pdf + "' --records '" + store_ + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string t = pdfText(pdf);
    const std::string lex = checked("LEX,8h"), u = checked("U");
    // The line of a label on page 1.
    auto line = [&](const std::string &label) {
        const std::size_t at = t.find(label);
        return at == std::string::npos ? std::string() : t.substr(at, t.find('\n', at) - at);
    };
    EXPECT_NE(line("Poziom ekspozycji LEX,8h").find(lex), std::string::npos) << lex << "\n" << t;
    EXPECT_NE(line("LEX,8h + U ").find(checked("LEX,8h + U")), std::string::npos) << t;
    for (const std::string &part :
         {std::string("Sprawozdanie z pomiaru hałasu (ISO 9612)"), std::string("Odlewnia, Hala 3"), u + " (k = 1,65",
          std::string("> 85 dB(A): górny próg działania przekroczony"),
          std::string("ISO 9612: wyniki ważne (każda seria"), std::string("pkt 9.3: zadanie „Toczenie”"),
          std::string("Zadanie 1: Toczenie"), std::string("Próbki 1.1, 1.2, 1.3"),
          std::string("zmierzono 94,50 dB (+0,50 dB)"), std::string("Próbka 1.3 (Toczenie): day.csv"),
          std::string("Pomiar ISO 9612: survey.json · vtconf-report"), std::string("Pomiar wykonał(a)")})
        EXPECT_NE(t.find(part), std::string::npos) << part << "\n" << t;
    const int pages = pdfPages(pdf);
    for (int p = 1; p <= pages; ++p)
        EXPECT_NE(pdfPageText(pdf, p).find("strona " + std::to_string(p) + " z " + std::to_string(pages)),
                  std::string::npos);

    // This English run has no --records and finds no store, so the report says the results are
    // unconfirmed.
    ASSERT_EQ(run("'" + survey_ + "' --output '" + pdf + "' --force --lang en").code, 0);
    const std::string en = pdfText(pdf);
    for (const char *part : {"Noise exposure survey (ISO 9612)", "LEX,8h + U",
                             "no calibration checks: results unconfirmed", "ISO 9612 survey: survey.json", "overload"})
        EXPECT_NE(en.find(part), std::string::npos) << part << "\n" << en;
}

TEST_F(SurveyReportProgram, ASurveysReportIsNeverWrittenOverTheSurveyOrItsLogs) {
    const std::string good = read(log_), surveyText = read(survey_);
    const std::string broken = path("broken.json");
    // The sample starts the day after the log, so its range holds no measured second.
    write(broken, R"({"vtconf_survey": 1, "strategy": "task", "tasks": [{"name": "A", "duration": "8h",
                     "samples": [{"log": "day.csv", "from": "2026-12-15T09:00:00Z"}]}]})");
    const std::string existing = path("kept.pdf");
    write(existing, "an earlier report");
    const std::string pdf = path("new.pdf");
    struct Case {
        std::string args;
        const char *error;
    } cases[] = {
        {"'" + survey_ + "' --output '" + survey_ + "' --force", "is the survey itself"},
        {"'" + survey_ + "' --output '" + log_ + "' --force", "is its log "},
        {"'" + survey_ + "' --output '" + existing + "'", "exists"},
        {"'" + survey_ + "' --output '" + pdf + "' --te 8h", "--te does not go with a survey"},
        {"'" + survey_ + "' --output '" + pdf + "' --title x", "--title does not go with a survey"},
        {"'" + broken + "' --output '" + pdf + "'",
         "tasks[0].samples[0]: no A-weighted second with a level was measured within the sample's time range"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
        // After every refusal the log, the survey and the earlier report keep their exact bytes.
        EXPECT_EQ(read(log_), good);
        EXPECT_EQ(read(survey_), surveyText);
        EXPECT_EQ(read(existing), "an earlier report");
    }
}

// Input that cannot hurt: every malformed log, a Te the log does not fit in,
// and an output that is the log itself end in exit 1 with the reason, and the
// log stays as it was.
TEST_F(ReportProgram, MalformedLogsImpossibleTeAndTheLogAsOutputAreRefused) {
    const std::string good = fixtureCsv();
    // Copies the fixture log with the first occurrence of `from` replaced by `to`. The EXPECT
    // catches a fixture that no longer contains `from`.
    auto variant = [&](const char *name, const std::string &from, const std::string &to) {
        std::string t = good;
        const std::size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) t.replace(at, from.size(), to);
        const std::string p = path(name);
        write(p, t);
        return p;
    };
    // A peak of 10^9 dB lies outside the accepted -20 to 200 dB.
    const std::string peak = variant("peak.csv", "105.00,C", "1000000000,C");
    // A metadata line with a shift of 1e300 s is inserted just before the start line.
    const std::string shift = variant("shift.csv", "# start:", "# shift_seconds: 1e300\n# start:");
    const std::string gain = variant("gain.csv", "# calibration_gain: 1.000000", "# calibration_gain: inf");
    std::string twice;
    {
        std::istringstream lines(good);
        // Every data line (those starting "2026-") is written twice, so 'seconds' repeats instead
        // of advancing.
        for (std::string l; std::getline(lines, l);) twice += l + "\n" + (l.rfind("2026-", 0) == 0 ? l + "\n" : "");
    }
    const std::string doubled = path("doubled.csv");
    write(doubled, twice);
    // 800 MB without a line end: the reader takes one line's bound of it.
    const std::string huge = path("huge.csv");
    write(huge, "");
    std::filesystem::resize_file(huge, std::uintmax_t(800) << 20);
    const std::string link = path("link.pdf");
    // A link to the log must be recognised as the log itself, even though its path differs.
    std::filesystem::create_symlink(log_, link);
    const std::string pdf = path("r.pdf");
    struct Case {
        std::string args;
        const char *error;
    } cases[] = {
        {"'" + peak + "' --output '" + pdf + "'", "a level is not a number from -20 to 200 dB"},
        {"'" + shift + "' --output '" + pdf + "'", "the shift length (Te)"},
        {"'" + gain + "' --output '" + pdf + "'", "the calibration gain"},
        {"'" + doubled + "' --output '" + pdf + "'", "'seconds' does not advance"},
        {"'" + huge + "' --output '" + pdf + "'", "line 1: longer than 4096 bytes"},
        {"'" + log_ + "' --output '" + pdf + "' --te 25h", "--te: Te 25:00:00 is longer than a day"},
        {"'" + log_ + "' --output '" + pdf + "' --te 1m",
         "--te: Te 0:01:00 is shorter than the exposure measured, 0:01:30"},
        {"'" + log_ + "' --output '" + log_ + "' --force", "is the log itself"},
        {"'" + log_ + "' --output '" + link + "' --force", "is the log itself"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
        EXPECT_EQ(read(log_), good);
    }
}

// The textbook day: 8 h at 90 dB(A) with checks before and after.
// LEX,8h = 90.0 + 10·lg(28 800 s / 28 800 s) = 90.0 dB; the upper action
// value exceeded; valid only while both checks pass and agree within 0.5 dB.
TEST_F(ReportProgram, TheTextbookDayGivesNinetyDecibelsTheUpperActionValueAndTheCheckVerdict) {
    LevelCsvWriter w;
    std::string csv = w.begin(fixtureMetadata());
    // 8 × 3600 = 28800 one-second records at 90 dB, timed from one second after the log start.
    for (int64_t i = 0; i < 8 * 3600; ++i) {
        SecondRecord s;
        s.timeMs = kLogStartMs + (i + 1) * 1000;
        s.measured = true;
        s.deviceSeconds = uint32_t(i + 1);
        s.serial = serialTextOf(kLogSerial);
        s.leq = s.min = s.max = 90.0f;
        s.peak = 110.0f;
        s.calibrationGain = 1.0f;
        csv += w.line(s);
    }
    const std::string day = path("textbook.csv");
    write(day, csv);
    struct Case {
        double after;
        const char *verdict;
    } cases[] = {
        {0.5, "ISO 9612: results valid"},
        {0.6, "ISO 9612: results to be discarded"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.after);
        // A separate store for each case keeps the first case's checks out of the second.
        const std::string records = path(c.after > 0.5 ? "fails.sqlite" : "passes.sqlite");
        records::OpenedStore s = records::openSqliteRecords(records);
        ASSERT_TRUE(s.store) << s.problem;
        ASSERT_TRUE(s.store->appendEvent(fixtureCheck(kLogStartMs - 600'000, 0.1)));
        // Ten minutes after the eight-hour day ends. Against the +0.1 dB check before, the
        // difference is 0.4 dB in the first case and 0.5 dB in the second.
        records::CalibrationEvent after = fixtureCheck(kLogStartMs + 8 * 3'600'000 + 600'000, c.after);
        after.accepted = records::checkPassed(c.after);
        ASSERT_TRUE(s.store->appendEvent(after));
        // The test's handle on the store is released before the program opens the same file.
        s = {};
        const std::string pdf = path("textbook.pdf");
        const Result r = run("'" + day + "' --output '" + pdf + "' --force --lang en --records '" + records + "'");
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string t = pdfText(pdf);
        for (const char *part : {"90.0 dB", "> 85 dB(A): upper action value exceeded", "8:00:00", c.verdict})
            EXPECT_NE(t.find(part), std::string::npos) << part << "\n" << t;
        // "results valid" appears only in the case whose after check is at most 0.5 dB.
        EXPECT_EQ(t.find("results valid") != std::string::npos, c.after <= 0.5);
    }
}

TEST_F(ReportProgram, HelpAndVersion) {
    const std::string out = commandOutput("'" VTCONF_REPORT_PATH "' --help");
    for (const char *s :
         {"Usage: vtconf-report LOG.csv --output REPORT.pdf", "or:  vtconf-report SURVEY.json --output REPORT.pdf",
          "its content tells, not its name", "--records PATH", "--te TIME", "--lang pl|en", "--title TEXT",
          "Exit codes", "or:  vtconf-report --check-survey SURVEY.json", "--check-survey", "--json"})
        EXPECT_NE(out.find(s), std::string::npos) << s;
    EXPECT_EQ(commandOutput("'" VTCONF_REPORT_PATH "' --version").rfind("vtconf-report ", 0), 0u);
}

// --complete for the shell's Tab: the options and --lang's words from the
// option table, a directive where files are wanted, nothing for free text.
TEST_F(ReportProgram, CompletesOptionsValuesAndFiles) {
    struct Case {
        const char *words, *expected;
    } cases[] = {
        {"--lang ''", "pl\nen\n"},  {"--lang=e", "--lang=en\n"}, {"--t", "--te\n--title\n"}, {"--output ''", ":file\n"},
        {"--records x", ":file\n"}, {"day.csv --title ''", ""},  {"''", ":file\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(commandOutput("'" VTCONF_REPORT_PATH "' --complete " + std::string(c.words) + " 2>/dev/null"),
                  c.expected);
    }
    // "--" asks for every option, each on its own line.
    const std::string options = commandOutput("'" VTCONF_REPORT_PATH "' --complete -- 2>/dev/null");
    for (const char *o : {"--output", "--records", "--te", "--lang", "--title", "--force", "--help", "--version"})
        EXPECT_NE(options.find(std::string(o) + "\n"), std::string::npos) << o;
    EXPECT_EQ(run("'" + log_ + "' --output x.pdf --complete").code, 1);  // only as the first word
}

}  // namespace
}  // namespace vt::test
