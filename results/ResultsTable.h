// The in-memory results table: one row of five texts per recorded second; the
// last row is live and is overwritten by every status poll.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "text/window_texts.h"

namespace vt {

struct table_results_t {
    std::string Leq, Splmn, Splmx, Peak, Ovr;
};

extern std::vector<table_results_t> ResultsTable;

// The grid's and the export file's columns: the row number, then the fields.
inline constexpr int kResultsColumns = 6;
inline constexpr const char *kResultsHeadings[kResultsColumns] = {"Lp.", "Leq", "Splmn", "Splmx", "Peak", "Ovr"};
inline constexpr std::string table_results_t::*kResultsFields[kResultsColumns - 1] = {&table_results_t::Leq,
                                                                                      &table_results_t::Splmn,
                                                                                      &table_results_t::Splmx,
                                                                                      &table_results_t::Peak,
                                                                                      &table_results_t::Ovr};

// A row that has not been filled by a poll yet.
table_results_t placeholderResultsRow();

// Empties the table and puts in the one placeholder row.
void resetResultsTable();

// Text of one data cell: column 0 is the number of the row (1 for table row
// 0), columns 1 to 5 its fields. Empty outside the table.
std::string resultsCellText(const std::vector<table_results_t> &table, std::size_t row, int column);

// The export file's bytes: code page 1250, no byte-order mark, the heading
// line and one line per row except the last (live) one, every field followed
// by a tab, every line ended by CR LF.
std::string resultsExportBytes(const std::vector<table_results_t> &table);

}  // namespace vt
