// What a PDF says, as poppler's pdftotext extracts it, and its page count.
#pragma once

#include <string>

namespace vt::test {

// The text of the PDF at `path` in reading order (pdftotext -layout); empty
// when pdftotext fails.
std::string pdfText(const std::string &path);
// The text of one page (from 1).
std::string pdfPageText(const std::string &path, int page);
// Pages of the PDF (pdfinfo); 0 when it cannot be read.
int pdfPages(const std::string &path);
// Runs a shell command, returning its standard output.
std::string commandOutput(const std::string &command);

}  // namespace vt::test
