// The in-memory results table: one row of five texts per recorded second; the
// last row is live and is overwritten by every status poll.
#pragma once

#include <string>
#include <vector>

#include "shell/window_texts.h"

namespace vt {

struct table_results_t {
    std::string Leq, Splmn, Splmx, Peak, Ovr;
};

extern std::vector<table_results_t> ResultsTable;

// Empties the table and puts in the one placeholder row.
void ResetResultsTable();

}  // namespace vt
