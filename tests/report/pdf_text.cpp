// pdftotext and pdfinfo (poppler-utils) run on a written report.
#include "tests/report/pdf_text.h"

#include <cstdio>
#include <cstdlib>

namespace vt::test {

std::string commandOutput(const std::string &command) {
    std::string out;
    if (std::FILE *p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string pdfText(const std::string &path) { return commandOutput("pdftotext -layout '" + path + "' - 2>/dev/null"); }

std::string pdfPageText(const std::string &path, int page) {
    const std::string n = std::to_string(page);
    return commandOutput("pdftotext -layout -f " + n + " -l " + n + " '" + path + "' - 2>/dev/null");
}

int pdfPages(const std::string &path) {
    const std::string info = commandOutput("pdfinfo '" + path + "' 2>/dev/null");
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

}  // namespace vt::test
