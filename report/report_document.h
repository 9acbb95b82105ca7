// The exposure report as texts in reading order: what the PDF painter lays
// out, and what a test reads back from the PDF. No Qt.
#pragma once

#include <string>
#include <vector>

namespace vt::report {

// A caption and its value on one line; `emphasis` sets the value in bold.
struct Row {
    std::string label, value;
    bool emphasis = false;
};

struct Section {
    std::string heading;
    std::vector<Row> rows;
    std::vector<std::string> notes;  // full-width lines below the rows
};

struct Document {
    std::string heading;          // the report's kind
    std::string title;            // the user's free text (place, worker, task); may be empty
    std::string generated;        // when and by what program
    std::string pageTemplate;     // "%1 of %2" in the language
    std::vector<Section> before;  // sections above the chart
    std::string chartHeading;
    std::vector<Section> after;          // sections below the chart
    std::vector<std::string> signature;  // captions of the signature line
};

}  // namespace vt::report
