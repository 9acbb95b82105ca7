#include "results/ResultsTable.h"

#include <charconv>

#include "text/cp1250.h"

namespace vt {

std::vector<table_results_t> ResultsTable;

table_results_t placeholderResultsRow() {
    return {kLevelPlaceholder, kLevelPlaceholder, kLevelPlaceholder, kLevelPlaceholder, "0"};
}

void resetResultsTable() {
    ResultsTable.clear();
    ResultsTable.push_back(placeholderResultsRow());
}

std::string resultsCellText(const std::vector<table_results_t> &table, std::size_t row, int column) {
    if (row >= table.size() || column < 0 || column >= kResultsColumns) return {};
    if (column == 0) return std::to_string(row + 1);
    return table[row].*kResultsFields[column - 1];
}

std::string resultsExportBytes(const std::vector<table_results_t> &table) {
    constexpr char kTab = '\t';
    constexpr std::string_view kLineEnd = "\r\n";
    const std::size_t lines = table.empty() ? 0 : table.size() - 1;

    // One allocation: the file is built whole, then written in one go.
    std::size_t size = kLineEnd.size();
    for (const char *h : kResultsHeadings) size += std::char_traits<char>::length(h) + 1;
    for (std::size_t r = 0, tenfold = 10, digits = 1; r < lines; ++r) {
        if (r + 1 == tenfold) {
            tenfold *= 10;
            ++digits;
        }
        size += digits + 1 + kLineEnd.size();  // the number and its tab
        for (auto field : kResultsFields) size += (table[r].*field).size() + 1;
    }
    std::string out;
    out.reserve(size);

    for (const char *h : kResultsHeadings) {
        appendUtf8AsCp1250(out, h);
        out += kTab;
    }
    out += kLineEnd;
    char number[24];
    for (std::size_t n = 1; n <= lines; ++n) {
        const auto end = std::to_chars(number, number + sizeof number, n).ptr;
        out.append(number, end);
        out += kTab;
        for (auto field : kResultsFields) {
            appendUtf8AsCp1250(out, table[n - 1].*field);
            out += kTab;
        }
        out += kLineEnd;
    }
    return out;
}

}  // namespace vt
