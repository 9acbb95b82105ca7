// The results table's rules without Qt: cell texts and the export file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "results/ResultsTable.h"

namespace vt {
namespace {

std::string golden(const char *name) {
    std::ifstream in(std::string(VT_RESULTS_GOLDEN_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kHeading = "Lp.\tLeq\tSplmn\tSplmx\tPeak\tOvr\t\r\n";

// Two frozen rows (the second never filled by a poll) and the live row.
std::vector<table_results_t> threeRows() {
    return {{" 94.56", " 90.12", " 97.31", "110.02", "1"},
            placeholderResultsRow(),
            {" 55.10", " 50.00", " 60.00", " 70.00", "0"}};
}

TEST(ResultsExport, ThreeRowsMatchTheGoldenFile) {
    const std::string bytes = resultsExportBytes(threeRows());
    EXPECT_EQ(bytes, golden("three_rows.txt"));
    EXPECT_EQ(bytes.find(" 55.10"), std::string::npos) << "the live row is not written";
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
}

TEST(ResultsExport, OnlyTheHeadingWithoutFrozenRows) {
    EXPECT_EQ(resultsExportBytes({placeholderResultsRow()}), kHeading);
    EXPECT_EQ(resultsExportBytes({}), kHeading);
}

TEST(ResultsExport, NumbersRunFromOneAndEveryLineEndsInTabCrLf) {
    std::vector<table_results_t> table(12, placeholderResultsRow());
    const std::string bytes = resultsExportBytes(table);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    ASSERT_EQ(lines.size(), 12u);  // the heading and rows 1 to 11
    for (std::size_t n = 1; n < lines.size(); ++n) {
        EXPECT_EQ(lines[n], std::to_string(n) + "\t___.__\t___.__\t___.__\t___.__\t0\t");
    }
    EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1) << "no bare line feed";
}

TEST(ResultsExport, TextsAreWrittenInCodePage1250) {
    // Only ASCII comes from the poll; anything else still goes out as code page 1250.
    const std::vector<table_results_t> table{{"ł", "Ś", "\xFF", "€", "1"}, placeholderResultsRow()};
    EXPECT_EQ(resultsExportBytes(table), kHeading + "1\t\xB3\t\x8C\t?\t\x80\t1\t\r\n");
}

TEST(ResultsCells, NumberThenTheFiveFields) {
    const auto table = threeRows();
    struct Case {
        std::size_t row;
        int column;
        const char *text;
    };
    const Case cases[] = {
        {0, 0, "1"},      {0, 1, " 94.56"}, {0, 4, "110.02"}, {0, 5, "1"},
        {1, 2, "___.__"}, {2, 0, "3"},      {3, 0, ""},       {0, 6, ""},
    };
    for (const Case &c : cases) EXPECT_EQ(resultsCellText(table, c.row, c.column), c.text) << c.row << "/" << c.column;
}

}  // namespace
}  // namespace vt
