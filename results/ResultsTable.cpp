#include "results/ResultsTable.h"

namespace vt {

std::vector<table_results_t> ResultsTable;

void ResetResultsTable() {
    ResultsTable.clear();
    ResultsTable.push_back({kLevelPlaceholder, kLevelPlaceholder, kLevelPlaceholder, kLevelPlaceholder, "0"});
}

}  // namespace vt
