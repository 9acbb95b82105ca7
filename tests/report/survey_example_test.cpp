// The worked example of docs/survey.md, held to its files: the survey and
// the nine logs of the virtual dosimeter in docs/survey-example/. What
// --check-survey prints is what the page shows, the page's figures worked by
// hand are the program's, and the report's PDF states them.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "report/report_cli.h"
#include "survey/iso9612.h"
#include "survey/survey_file.h"
#include "survey/survey_result.h"
#include "tests/report/pdf_text.h"
#include "text/figures.h"

namespace vt::test {
namespace {

const std::string kFolder = std::string(VTCONF_SOURCE_DIR) + "/docs/survey-example/";

std::string fileText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The logs were made in Warsaw; their times print as they were made there.
class SurveyExample : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const char *tz = std::getenv("TZ");
        if (tz) tz_ = tz;
        hadTz_ = tz != nullptr;
        setenv("TZ", "Europe/Warsaw", 1);
        tzset();
        // No store: the example's checks went to the records of whoever made it.
        setenv("VTCONF_RECORDS", (dir_.path().toStdString() + "/none.sqlite").c_str(), 1);
    }
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", tz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // vtconf-report in this process; its standard output.
    std::string Run(std::vector<std::string> args, int *code = nullptr) {
        args.insert(args.begin(), "vtconf-report");
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        std::FILE *out = std::tmpfile(), *err = std::tmpfile();
        const int rc = report::run(int(argv.size()), argv.data(), out, err);
        if (code) *code = rc;
        std::string text;
        std::rewind(out);
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
        std::fclose(out);
        std::fclose(err);
        return text;
    }

    QTemporaryDir dir_;
    std::string tz_;
    bool hadTz_ = false;
};

TEST_F(SurveyExample, TheCheckOnThePageIsWhatTheProgramPrints) {
    int code = 1;
    std::string printed = Run({"--check-survey", kFolder + "survey.json"}, &code);
    ASSERT_EQ(code, 0);
    // Run in the example's folder, the logs are named as the survey names them.
    for (std::size_t at; (at = printed.find(kFolder)) != std::string::npos;) printed.erase(at, kFolder.size());

    const std::string doc = fileText(std::string(VTCONF_SOURCE_DIR) + "/docs/survey.md");
    const std::size_t section = doc.find("## A worked example");
    ASSERT_NE(section, std::string::npos);
    const std::string command = "    $ vtconf-report --check-survey survey.json\n";
    const std::size_t from = doc.find(command, section);
    ASSERT_NE(from, std::string::npos);
    const std::size_t to = doc.find("    $ ", from + command.size());
    std::string shown;
    std::istringstream lines(doc.substr(from + command.size(), to - from - command.size()));
    for (std::string line; std::getline(lines, line);)
        shown += line.substr(std::min<std::size_t>(4, line.size())) + "\n";
    EXPECT_EQ(shown, printed);
}

TEST_F(SurveyExample, TheFiguresWorkedByHandAreTheProgramsAndTheReportStatesThem) {
    survey::Survey s;
    survey::SurveyResult r;
    std::string error;
    ASSERT_TRUE(survey::loadSurvey(kFolder + "survey.json", s, error)) << error;
    ASSERT_TRUE(survey::evaluateSurvey(s, r, error)) << error;
    const survey::Figures &f = r.figures;
    // The page's hand computation, to the places it gives.
    EXPECT_NEAR(f.lex8hDb, 87.78, 0.005);
    EXPECT_NEAR(f.tasks[0].levelDb, 87.08, 0.005);
    EXPECT_NEAR(f.tasks[1].lex8hDb, 86.06, 0.005);
    EXPECT_NEAR(f.tasks[0].c1a, 0.319, 0.0005);
    EXPECT_NEAR(f.tasks[1].c1bPerHour, 1.460, 0.0005);
    EXPECT_NEAR(f.tasks[1].varianceDb2, 1.755, 0.0005);
    ASSERT_TRUE(f.uDb && f.expandedDb);
    EXPECT_NEAR(*f.uDb * *f.uDb, 2.174, 0.0005);
    EXPECT_NEAR(*f.uDb, 1.474, 0.0005);
    EXPECT_TRUE(f.meetsStandard());
    using figures::Figure;
    const std::string lex = figures::text(Figure::ExposureLevel, f.lex8hDb);
    const std::string u = figures::text(Figure::Uncertainty, *f.expandedDb);
    const std::string upper = figures::text(Figure::ExposureLevel, *survey::statedUpperDb(f));
    const std::string doc = fileText(std::string(VTCONF_SOURCE_DIR) + "/docs/survey.md");
    for (const std::string &bold : {"**" + lex + " dB**", "**" + u + " dB**", "**" + upper + " dB**"})
        EXPECT_NE(doc.find(bold), std::string::npos) << bold;

    auto comma = [](std::string t) {
        for (char &c : t)
            if (c == '.') c = ',';
        return t;
    };
    const std::string pdf = dir_.filePath(QStringLiteral("raport.pdf")).toStdString();
    int code = 1;
    Run({kFolder + "survey.json", "--output", pdf}, &code);
    ASSERT_EQ(code, 0);
    const std::string t = pdfText(pdf);
    for (const std::string &part :
         {std::string("Poziom ekspozycji LEX,8h"), comma(lex) + " dB", comma(u) + " dB (k = 1,65", comma(upper) + " dB",
          std::string("> 85 dB(A): górny próg działania przekroczony"), std::string("96,0 dB: poniżej 135 dB(C)"),
          std::string("pomiar spełnia wymagania normy"), std::string("Zadanie 3: Kontrola jakości"),
          std::string("Próbka 3.3 (Kontrola jakości): kontrola_3.csv")})
        EXPECT_NE(t.find(part), std::string::npos) << part << "\n" << t;
    EXPECT_EQ(pdfPages(pdf), 5);
}

}  // namespace
}  // namespace vt::test
