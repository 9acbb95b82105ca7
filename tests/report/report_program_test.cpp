// vtconf-report as a user runs it, without a display (no QT_QPA_PLATFORM,
// no DISPLAY): the report of the fixture log with checks from a records
// store, read back with pdftotext; and every refusal exits 1, leaving no file
// behind and an existing one untouched.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

#include "records/records.h"
#include "tests/report/pdf_text.h"
#include "tests/support/report_fixture.h"

namespace vt::test {
namespace {

struct Result {
    int code;
    std::string err;
};

class ReportProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        log_ = path("day.csv");
        write(log_, fixtureCsv());
        store_ = path("records.sqlite");
        records::OpenedStore s = records::openSqliteRecords(store_);
        ASSERT_TRUE(s.store) << s.problem;
        ASSERT_TRUE(s.store->appendEvent(fixtureCheck(kLogStartMs - 600'000, 0.1)));
        ASSERT_TRUE(s.store->appendEvent(fixtureCheck(fixtureEndMs() + 300'000, 0.5)));
        ASSERT_TRUE(s.store->appendSighting({{kLogStartMs - 900'000, 0}, kShownSerial, "Dozymetr VT-40", "v1.07", {}}));
    }
    std::string path(const char *name) const { return dir_.filePath(QString::fromUtf8(name)).toStdString(); }
    static void write(const std::string &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }
    static std::string read(const std::string &p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Runs the program with no display and no platform named, in UTC.
    Result run(const std::string &args) const {
        const std::string err = path("stderr.txt");
        const std::string d = dir_.path().toStdString();
        const std::string command = "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY TZ=UTC XDG_RUNTIME_DIR='" +
                                    d + "' XDG_DATA_HOME='" + d + "/data' VTCONF_RECORDS= '" VTCONF_REPORT_PATH "' " +
                                    args + " >/dev/null 2>'" + err + "'";
        const int status = std::system(command.c_str());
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
          "2026-12-14 09:00:00+00:00",
          "2026-12-14 09:01:35+00:00",
          "0:01:30",
          "85,96 dB",
          "100,00 dB",
          "59,15 dB",
          "0,26 %",
          "0,11 %",
          "60 / 30 / 30 s",
          "LCpeak 136,00 dB",
          "dolny próg działania",
          "Pomiar ma przerwy (5 s bez danych)",
          "Poziom w czasie",
          "zmierzono 94,10 dB (+0,10 dB)",
          "zmierzono 94,50 dB (+0,50 dB)",
          "+0,40 dB",
          "różnica ≤ 0,5 dB: wyniki ważne",
          "Podpis",
          "vtconf-report"}},
        {"--lang en --te 8h",
         {"Noise exposure report", "85.96 dB", "Te = 8:00:00 (given)", "difference ≤ 0.5 dB: results valid",
          "Signature"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        const std::string pdf = path("day.pdf");
        QFile::remove(QString::fromStdString(pdf));
        const Result r = run("'" + log_ + "' --output '" + pdf + "' --records '" + store_ + "' " + c.options);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const int pages = pdfPages(pdf);
        EXPECT_TRUE(pages == 1 || pages == 2) << pages;
        const std::string t = pdfText(pdf);
        for (const std::string &s : c.texts) EXPECT_NE(t.find(s), std::string::npos) << s << "\n" << t;
    }
}

TEST_F(ReportProgram, WithoutAStoreTheReportSaysThereWereNoChecks) {
    const std::string pdf = path("day.pdf");
    const Result r = run("'" + log_ + "' --output '" + pdf + "'");  // the default store does not exist
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("no records at"), std::string::npos) << r.err;
    EXPECT_NE(pdfText(pdf).find("brak sprawdzeń kalibracji"), std::string::npos);
    EXPECT_FALSE(QDir(dir_.filePath(QStringLiteral("data/vtconf"))).exists());  // nothing created for a report
}

TEST_F(ReportProgram, RefusalsExitOneAndLeaveFilesAsTheyWere) {
    const std::string noMeta = path("old.csv");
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
        EXPECT_EQ(r.err.rfind("vtconf-report: ", 0), 0u) << r.err;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
        EXPECT_EQ(read(existing), "an earlier report");
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("none.sqlite")))) << "a report makes no store";
    EXPECT_TRUE(QDir(dir_.path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files).size() == 1);  // no temporary left
}

TEST_F(ReportProgram, HelpAndVersion) {
    const std::string out = commandOutput("'" VTCONF_REPORT_PATH "' --help");
    for (const char *s : {"Usage: vtconf-report LOG.csv --output REPORT.pdf", "--records PATH", "--te TIME",
                          "--lang pl|en", "--title TEXT", "Exit codes"})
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
    const std::string options = commandOutput("'" VTCONF_REPORT_PATH "' --complete -- 2>/dev/null");
    for (const char *o : {"--output", "--records", "--te", "--lang", "--title", "--force", "--help", "--version"})
        EXPECT_NE(options.find(std::string(o) + "\n"), std::string::npos) << o;
    EXPECT_EQ(run("'" + log_ + "' --output x.pdf --complete").code, 1);  // only as the first word
}

}  // namespace
}  // namespace vt::test
