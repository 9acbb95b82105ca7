// A report as texts in reading order: what the PDF painter lays out, and what
// a test reads back from the PDF. The exposure report of one log and the
// report of an ISO 9612 survey are both documents of this kind. No Qt.
#pragma once

#include <string>
#include <vector>

namespace vt::report {

// A caption and its value on one line; `emphasis` sets the value in bold.
struct Row {
    std::string label, value;
    bool emphasis = false;
};

// A line of a table. A line with fewer cells than the table has columns lets
// its last cell run to the table's right edge (a summary under the samples).
struct TableRow {
    std::vector<std::string> cells;
    bool emphasis = false;
};

// A table with a header line, kept whole on a page (one taller than a page
// goes on, its header repeated).
struct Table {
    std::vector<std::string> columns;
    std::vector<double> widths;  // each column's share of the width; empty: equal shares
    std::string align;           // 'l' or 'r' per column; left where not given
    std::vector<TableRow> rows;
};

struct Section {
    std::string heading;
    std::vector<Row> rows;
    std::vector<std::string> notes;  // full-width lines below the rows and tables
    std::vector<Table> tables;       // below the rows
};

struct Document {
    std::string heading;          // the report's kind
    std::string title;            // the user's free text (place, worker, task); may be empty
    std::string generated;        // when and by what program
    std::string pageTemplate;     // "%1 of %2" in the language
    std::string footer;           // on every page beside the page number; may be empty
    std::vector<Section> before;  // sections above the charts
    std::string chartHeading;
    // One caption per chart painted after the heading (empty: none); fewer
    // captions than charts leave the rest without one.
    std::vector<std::string> chartCaptions;
    double chartHeightMm = 62.0;         // each chart's height on the page
    std::vector<Section> after;          // sections below the charts
    std::vector<std::string> signature;  // captions of the signature line
};

}  // namespace vt::report
