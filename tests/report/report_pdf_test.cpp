// The PDF layout: every text of the document reaches the page (Polish letters
// included), long documents flow onto a second page with numbered footers,
// and the chart is painted in its own units; the file is written as every
// file of the programs is.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "report/report_pdf.h"
#include "tests/report/pdf_text.h"
#include "tests/support/without_dac_override.h"

namespace vt::report {
namespace {

// Polish letters in every kind of field test that the PDF text keeps them. `extraRows` appends
// plain rows to the one section so that a long document overflows page 1.
Document sample(int extraRows) {
    Document d;
    d.heading = "Raport z pomiaru ekspozycji na hałas";
    d.title = "Hala 3, tokarka – Józef Żółć";
    d.generated = "Sporządzono 2026-12-14 12:00 programem VtConf 2.05";
    // %1 and %2 take the page number and the page count, so pages read "strona 1 z 2".
    d.pageTemplate = "strona %1 z %2";
    Section s{"Wyniki", {{"LAeq,T", "88,44 dB", true}, {"Dawka dzienna", "43,10 %"}}, {"uwaga: ąęśćźńół"}, {}};
    for (int i = 0; i < extraRows; ++i) s.rows.push_back({"wiersz " + std::to_string(i), std::to_string(i)});
    d.before = {s};
    d.chartHeading = "Poziom w czasie";
    // Sections in `after` follow the chart, so this text also proves that the layout continues
    // past it.
    d.after = {{"Sprawdzenia kalibracji (ISO 9612)", {{"Ocena", "różnica ≤ 0,5 dB: wyniki ważne", true}}, {}, {}}};
    d.signature = {"Sporządził(a)", "Data", "Podpis"};
    return d;
}

TEST(ReportPdf, EveryTextReachesThePageAndLongDocumentsFlowOn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        int extraRows;
        bool onePage;
    } cases[] = {{0, true}, {120, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extraRows);
        const std::string path = dir.filePath(QStringLiteral("r%1.pdf").arg(c.extraRows)).toStdString();
        QSize chartSize;
        std::string error;
        ASSERT_TRUE(saveReportPdf(
            sample(c.extraRows), [&](QPainter &, QSize s) { chartSize = s; }, path, error))
            << error;
        // The width is always kChartUnits' width whatever height the layout chose, and the height
        // must exceed 200 units.
        EXPECT_EQ(chartSize, QSize(kChartUnits.width(), chartSize.height()));
        EXPECT_GT(chartSize.height(), 200);
        const int pages = test::pdfPages(path);
        EXPECT_EQ(pages == 1, c.onePage) << pages;
        const std::string t = test::pdfText(path);
        for (const char *s : {"Raport z pomiaru ekspozycji na hałas", "Józef Żółć", "88,44 dB", "uwaga: ąęśćźńół",
                              "Poziom w czasie", "różnica ≤ 0,5 dB: wyniki ważne", "Sporządził(a)", "Podpis"})
            EXPECT_NE(t.find(s), std::string::npos) << s;
        // Every page of the document must carry its own numbered footer.
        for (int page = 1; page <= pages; ++page)
            EXPECT_NE(t.find("strona " + std::to_string(page) + " z " + std::to_string(pages)), std::string::npos);
        if (c.extraRows) {
            // The last of the 120 extra rows (index 119) reaching the text shows that no row was
            // dropped at a page break.
            EXPECT_NE(t.find("wiersz 119"), std::string::npos);
        }
    }
}

// A table that does not fit below what fills page 1 goes whole to page 2;
// a table taller than a page goes on with its header; every page carries the
// footer; each chart is painted in order under its caption.
TEST(ReportPdf, TablesStayWholeAndEveryPageSaysWhatItIsOf) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Document d = sample(0);
    d.footer = "Pomiar ISO 9612: hala3.json · vtconf-report 2.05";
    Section filler{"Wypełnienie", {}, {}, {}};
    // Thirty-eight rows fill page 1 so that the samples table below no longer fits under them.
    for (int i = 0; i < 38; ++i) filler.rows.push_back({"wiersz " + std::to_string(i), "—"});
    // Three columns with relative widths 1:3:1 and alignment letters "llr". The final one-cell row
    // is flagged true.
    Table samples{{"Próbka", "Zapis", "LAeq,T"}, {1, 3, 1}, "llr", {}};
    for (int i = 1; i <= 12; ++i) samples.rows.push_back({{"1." + std::to_string(i), "s.csv", "85,0 dB"}});
    samples.rows.push_back({{"L(m) = 85,0 dB"}, true});
    Table tall{{"Nr", "Wartość"}, {}, "", {}};
    // Ninety rows make this table taller than a page, so it must continue with its header
    // repeated.
    for (int i = 1; i <= 90; ++i) tall.rows.push_back({{"t" + std::to_string(i), "x"}});
    d.before = {filler, Section{"Zadanie 1: Cięcie", {}, {}, {samples}}, Section{"Długa", {}, {}, {tall}}};
    d.chartCaptions = {"Próbka 1.1", "Próbka 1.2", "Próbka 1.3"};
    d.chartHeightMm = 40;
    std::vector<int> painted;
    std::vector<ChartPainter> charts;
    // Each painter records its own index, which lets the order of painting be compared with {0, 1,
    // 2}.
    for (int i = 0; i < 3; ++i) charts.push_back([&painted, i](QPainter &, QSize) { painted.push_back(i); });
    const std::string path = dir.filePath(QStringLiteral("tables.pdf")).toStdString();
    std::string error;
    ASSERT_TRUE(saveReportPdf(d, charts, path, error)) << error;

    const int pages = test::pdfPages(path);
    ASSERT_GE(pages, 3);
    // Returns the first page whose text contains the string, or 0. The trailing space in "1.1 "
    // and "t1 " keeps them from matching "1.10"–"1.12" or "t10"–"t19".
    auto pageOf = [&](const std::string &text) {
        for (int p = 1; p <= pages; ++p)
            if (test::pdfPageText(path, p).find(text) != std::string::npos) return p;
        return 0;
    };
    // "wiersz 37" is the last filler row, which must still be on page 1.
    EXPECT_EQ(pageOf("wiersz 37"), 1);
    EXPECT_EQ(pageOf("Zadanie 1: Cięcie"), 2) << "the heading goes with its table";
    EXPECT_EQ(pageOf("1.1 "), 2);
    EXPECT_EQ(pageOf("L(m) = 85,0 dB"), 2) << "the table whole on one page";
    EXPECT_LT(pageOf("t1 "), pageOf("t90 "));
    // Every page from the one holding t1 to the one holding t90 must repeat the "Wartość" header.
    for (int p = pageOf("t1 "); p <= pageOf("t90 "); ++p)
        EXPECT_NE(test::pdfPageText(path, p).find("Wartość"), std::string::npos) << "the header again, page " << p;
    for (int p = 1; p <= pages; ++p) {
        const std::string t = test::pdfPageText(path, p);
        EXPECT_NE(t.find("Pomiar ISO 9612: hala3.json · vtconf-report 2.05"), std::string::npos) << p;
        EXPECT_NE(t.find("strona " + std::to_string(p) + " z " + std::to_string(pages)), std::string::npos) << p;
    }
    EXPECT_EQ(painted, (std::vector<int>{0, 1, 2}));
    const std::string all = test::pdfText(path);
    for (const char *caption : {"Próbka 1.1", "Próbka 1.2", "Próbka 1.3"})
        EXPECT_NE(all.find(caption), std::string::npos) << caption;
}

TEST(ReportPdf, AFileThatCannotBeWrittenSaysWhyAndLeavesNothing) {
    QTemporaryDir dir;
    std::string error;
    // The folders in this path do not exist, so the save has to fail.
    const std::string path = dir.filePath(QStringLiteral("no/such/dir/r.pdf")).toStdString();
    EXPECT_FALSE(saveReportPdf(sample(0), ChartPainter{}, path, error));
    EXPECT_FALSE(error.empty());
    // The temporary folder stays empty: neither the PDF nor any temporary file was left behind.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// vtconf-report --force in a folder of root's over a file the user may write:
// the report replaces the file's contents in place (platform::replaceFile).
TEST(ReportPdf, ReplacesAWritableFileInAFolderTheUserMayNotWrite) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("raport.pdf"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old contents are longer than any report, so a replacement that did not truncate
        // would leave trailing 'x's.
        old.write(QByteArray(200000, 'x'));  // longer than the report: nothing of it may stay
    }
    // With only read and execute bits, no new file can be created in the folder, so the report
    // must overwrite the existing file in place.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    std::string error;
    bool saved = false;
    {
        // Within this scope the save runs under WithoutDacOverride, so the folder's permission
        // bits apply even to a privileged test process.
        const test::WithoutDacOverride asUser;
        saved = saveReportPdf(sample(0), ChartPainter{}, path.toStdString(), error);
    }
    // The write bit is restored before any ASSERT can return, so QTemporaryDir can still remove
    // the folder.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(saved) << error;
    // Only the original file remains, with no temporary left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"raport.pdf"});
    EXPECT_NE(test::pdfText(path.toStdString()).find("Raport z pomiaru"), std::string::npos);
}

}  // namespace
}  // namespace vt::report
