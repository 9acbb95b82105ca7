// "Pomiar ISO 9612..." of the level history window, on the real main window
// with the virtual dosimeter in live mode and every dialog scripted: a task
// sampled from ranges of the history (each saved as a log beside the survey,
// never over a file that is there), another from a log file, the survey
// saved with its logs relative to it and opened again, and its report;
// fields typed wrong are said in Polish before any file is asked for.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <fstream>

#include "exposure/level_history_window.h"
#include "report/report_rules.h"
#include "survey/iso9612.h"
#include "survey/survey_file.h"
#include "survey/survey_form.h"
#include "survey/survey_result.h"
#include "survey/survey_window.h"
#include "tests/report/pdf_text.h"
#include "tests/support/report_fixture.h"
#include "tests/support/window_fixture.h"
#include "text/window_texts.h"
#include "widgets/level_chart.h"

namespace vt::test {
namespace {

constexpr int64_t kClockStartMs = kLogStartMs;
int64_t g_nowMs = kClockStartMs;
int64_t fakeNow() { return g_nowMs; }

std::string read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SurveyWindowTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        g_nowMs = kClockStartMs;
        setLevelHistoryClock(fakeNow);
        records::setRecordsClock(fakeNow);
        WindowTest::SetUp();
    }
    void TearDown() override {
        WindowTest::TearDown();
        setLevelHistoryClock(nullptr);
        records::setRecordsClock(nullptr);
    }
    // Live on "Kalibracja": 30 s at each level, one simulated second a poll.
    TLevelHistoryForm &Record(std::initializer_list<double> levels) {
        Connect();
        form->SetActiveTab(TabCalibration);
        form->PageControl1Change();
        for (double level : levels) {
            vdosim_set_calibrator(level);
            for (int i = 0; i < 30; ++i) {
                g_nowMs += 1000;
                form->MeterResultsTimer1Timer();
            }
        }
        form->LevelHistoryOpen();
        EXPECT_NE(form->LevelHistoryForm, nullptr);
        return *form->LevelHistoryForm;
    }
    // The chart shows the 30 s of the n-th level (from 0).
    static void Show(TLevelHistoryForm &w, int n) {
        ChartView &view = w.Chart->view();
        view.follow = false;
        view.spanMs = ChartView::kMinSpanMs;
        view.endMs = kClockStartMs + 1000 + int64_t(n + 1) * 30'000;
    }
    TSurveyForm &OpenSurvey(TLevelHistoryForm &w) {
        EXPECT_EQ(w.SurveyButton->text().toStdString(), "Pomiar ISO 9612...");
        w.SurveyButton->click();
        EXPECT_NE(w.SurveyForm, nullptr);
        return *w.SurveyForm;
    }
    static void AddTask(TSurveyForm &s, const char *name, const char *tm, const char *u1b) {
        s.TaskNameEdit->setText(QString::fromUtf8(name));
        s.TaskDurationEdit->setText(QString::fromUtf8(tm));
        s.TaskUncertaintyEdit->setText(QString::fromUtf8(u1b));
        s.AddTaskButton->click();
    }
    std::string Path(const char *name) const { return dir_.filePath(QString::fromUtf8(name)).toStdString(); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto &shown : Dialogs().shown()) texts.push_back(shown.text);
        return texts;
    }

    QTemporaryDir dir_;
};

TEST_F(SurveyWindowTest, RangesOfTheHistoryAndALogMakeASurveyItsFileAndItsReport) {
    TLevelHistoryForm &w = Record({85.0, 86.0, 88.0});
    TSurveyForm &s = OpenSurvey(w);
    EXPECT_EQ(s.windowTitle().toStdString(), "Pomiar ISO 9612");
    s.CompanyEdit->setText(QString::fromUtf8("Odlewnia Sp. z o.o."));
    s.WorkplaceEdit->setText(QString::fromUtf8("Hala 3"));
    s.WorkersEdit->setText(QString::fromUtf8("J. Kowalski, A. Wiśniewska"));
    s.MeasuredByEdit->setText(QString::fromUtf8("A. Nowak"));
    s.TeEdit->setText(QStringLiteral("8h"));
    AddTask(s, "Szlifowanie", "6h", "30m");
    ASSERT_EQ(s.SampleTree->topLevelItemCount(), 1);
    EXPECT_EQ(s.SampleTree->topLevelItem(0)->text(0).toStdString(), "Szlifowanie: Tm 6:00:00, u1b 0:30:00, 0 próbek");

    // The first range: the survey has no file yet, so its place is asked
    // first; the range is saved beside it.
    const std::string surveyPath = Path("hala3.json");
    Dialogs().clear();
    Dialogs().queueSavePath(surveyPath);
    Show(w, 0);
    s.AddRangeButton->click();
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].rfind("Przedział historii zostanie zapisany jako plik CSV obok pliku pomiaru.", 0), 0u);
    ASSERT_EQ(Dialogs().saveRequests().size(), 1u);
    EXPECT_EQ(Dialogs().saveRequests()[0].proposedName.rfind("pomiar_iso9612_012345_", 0), 0u);
    EXPECT_EQ(s.SurveyPath(), surveyPath);
    ASSERT_EQ(s.Survey().tasks.size(), 1u);
    ASSERT_EQ(s.Survey().tasks[0].samples.size(), 1u);
    const std::string first = s.Survey().tasks[0].samples[0].log;
    EXPECT_EQ(platform::utf8Of(platform::pathOf(first).parent_path()), dir_.path().toStdString());
    EXPECT_EQ(platform::utf8Of(platform::pathOf(first).filename()).rfind("probka_012345_", 0), 0u) << first;

    // The second range's name is a file of the user's: it is kept, and the
    // range takes the next free name.
    const std::string taken = survey::rangeLogPath(surveyPath, "012345", kClockStartMs + 30'000);
    { std::ofstream(taken, std::ios::binary) << "mine"; }
    Dialogs().clear();
    Show(w, 1);
    s.AddRangeButton->click();
    Show(w, 2);
    s.AddRangeButton->click();
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(read(taken), "mine");
    ASSERT_EQ(s.Survey().tasks[0].samples.size(), 3u);
    EXPECT_EQ(s.Survey().tasks[0].samples[1].log,
              survey::rangeLogPath(surveyPath, "012345", kClockStartMs + 30'000, 2));

    // The break, from a log file; a file that is no level log is said and left out.
    AddTask(s, "Przerwa", "2h", "");
    const std::string quiet = Path("przerwa.csv"), notALog = Path("notatki.csv");
    {
        std::ofstream(quiet, std::ios::binary) << fixtureCsv();
        std::ofstream(notALog, std::ios::binary) << "a,b\n1,2\n";
    }
    Dialogs().clear();
    Dialogs().queueOpenPaths({quiet, notALog});
    s.AddFilesButton->click();
    ASSERT_EQ(Dialogs().openRequests().size(), 1u);
    EXPECT_TRUE(Dialogs().openRequests()[0].multiple);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].rfind("Plik " + notALog + " nie został dodany: line 1: no metadata block", 0), 0u)
        << Texts()[0];
    ASSERT_EQ(s.Survey().tasks[1].samples.size(), 1u);
    EXPECT_EQ(s.SampleTree->topLevelItem(1)->child(0)->text(0).toStdString(), "przerwa.csv");

    // Saved: the file reads back as the form's survey, its logs named
    // relative to it.
    Dialogs().clear();
    Dialogs().queueSavePath(surveyPath);
    s.SaveButton->click();
    EXPECT_TRUE(Texts().empty()) << Texts()[0];
    const std::string file = read(surveyPath);
    EXPECT_NE(file.find("\"log\": \"probka_012345_"), std::string::npos) << file;
    EXPECT_NE(file.find("\"log\": \"przerwa.csv\""), std::string::npos) << file;
    survey::Survey saved;
    std::string error;
    ASSERT_TRUE(survey::loadSurvey(surveyPath, saved, error)) << error;
    EXPECT_EQ(saved, s.Survey());
    EXPECT_EQ(saved.workers, (std::vector<std::string>{"J. Kowalski", "A. Wiśniewska"}));
    EXPECT_EQ(saved.teS, 8u * 3600u);

    // The report: the figures of the file's survey.
    survey::SurveyResult result;
    ASSERT_TRUE(survey::evaluateSurvey(saved, result, error)) << error;
    EXPECT_NEAR(result.taskSamples[0][0].levelDb, 85.0, 0.01);
    EXPECT_NEAR(result.taskSamples[0][2].levelDb, 88.0, 0.01);
    const std::string pdf = Path("raport.pdf");
    Dialogs().clear();
    Dialogs().queueSavePath(pdf);
    s.ReportButton->click();
    EXPECT_TRUE(Texts().empty()) << Texts()[0];
    const std::string t = pdfText(pdf);
    const std::string lex = report::levelNumber(result.figures.lex8hDb, report::Language::Polish) + " dB";
    for (const std::string &part :
         {std::string("Sprawozdanie z pomiaru hałasu (ISO 9612)"), std::string("Odlewnia Sp. z o.o., Hala 3"), lex,
          std::string("Zadanie 1: Szlifowanie"), std::string("85,0 dB"), std::string("88,0 dB"),
          std::string("Pomiar ISO 9612: hala3.json · VtConf")})
        EXPECT_NE(t.find(part), std::string::npos) << part << "\n" << t;

    // Never over the survey or one of its logs.
    const std::string log = read(quiet);
    Dialogs().clear();
    Dialogs().queueSavePath(quiet);
    s.ReportButton->click();
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0],
              "Raport nie może zastąpić pliku pomiaru ani zapisu jego próbki (" + quiet + "): wybierz inną nazwę.");
    EXPECT_EQ(read(quiet), log);

    // Opened again in a fresh form: the same survey in the fields.
    TSurveyForm other(&w);
    Dialogs().clear();
    Dialogs().queueOpenPaths({surveyPath});
    other.OpenButton->click();
    EXPECT_EQ(other.Survey(), saved);
    EXPECT_EQ(other.CompanyEdit->text().toStdString(), "Odlewnia Sp. z o.o.");
    EXPECT_EQ(other.TeEdit->text().toStdString(), "8h");
    EXPECT_EQ(other.SampleTree->topLevelItemCount(), 2);
    EXPECT_EQ(other.SampleTree->topLevelItem(0)->childCount(), 3);
}

TEST_F(SurveyWindowTest, WhatIsTypedWrongIsSaidBeforeAnyFileIsAskedFor) {
    TLevelHistoryForm &w = Record({85.0});
    TSurveyForm &s = OpenSurvey(w);
    struct Case {
        std::function<void()> type;
        QPushButton *button;
        const char *said;
    } cases[] = {
        {[&] { s.TeEdit->setText(QStringLiteral("8x")); }, s.SaveButton,
         "Czas ekspozycji Te: „8x” nie jest czasem (np. 8h, 7h30m, 15m)."},
        {[&] { s.TeEdit->setText(QStringLiteral("25h")); }, s.ReportButton,
         "Czas ekspozycji Te: 25:00:00 to więcej niż doba."},
        {[&] {
             s.TeEdit->clear();
             s.InstrumentDateEdit->setText(QStringLiteral("1.03.2026"));
         },
         s.SaveButton, "Wzorcowanie przyrządu: „1.03.2026” nie jest datą RRRR-MM-DD."},
        {[&] {
             s.InstrumentDateEdit->clear();
             s.TaskNameEdit->clear();
         },
         s.AddTaskButton, "Podaj nazwę zadania."},
        {[&] {
             s.TaskNameEdit->setText(QStringLiteral("Cięcie"));
             s.TaskDurationEdit->clear();
         },
         s.AddTaskButton, "Czas trwania zadania Tm: podaj czas, np. 2h, 1h30m, 15m."},
        {[] {}, s.AddRangeButton, "Wybierz zadanie, do którego należą próbki (albo dodaj zadanie)."},
        {[] {}, s.AddFilesButton, "Wybierz zadanie, do którego należą próbki (albo dodaj zadanie)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        Dialogs().clear();
        c.type();
        c.button->click();
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0], c.said);
        EXPECT_EQ(Dialogs().shown()[0].icon, platform::MsgIcon::Warning);
        EXPECT_TRUE(Dialogs().saveRequests().empty());
        EXPECT_TRUE(Dialogs().openRequests().empty());
    }
    EXPECT_TRUE(s.Survey().tasks.empty());
    EXPECT_TRUE(s.SurveyPath().empty());

    // A full-day survey takes its samples without tasks, and needs its Te.
    s.StrategyBox->setCurrentIndex(int(survey::Strategy::FullDay));
    EXPECT_FALSE(s.AddTaskButton->isEnabled());
    Dialogs().clear();
    s.SaveButton->click();
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "Czas ekspozycji Te: podaj czas, np. 2h, 1h30m, 15m.");

    // With no seconds on the chart, no sample and no file.
    s.TeEdit->setText(QStringLiteral("8h"));
    ChartView &view = w.Chart->view();
    view.follow = false;
    view.endMs = kClockStartMs - 3'600'000;
    Dialogs().clear();
    s.AddRangeButton->click();
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].rfind("Brak zmierzonych sekund ekspozycji", 0), 0u);
    EXPECT_TRUE(Dialogs().saveRequests().empty());
    EXPECT_TRUE(s.Survey().samples.empty());
}

}  // namespace
}  // namespace vt::test
