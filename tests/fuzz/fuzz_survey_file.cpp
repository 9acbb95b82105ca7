// Any bytes as a survey file.
//
// What must hold: a refused file says why, and where, in one line of UTF-8;
// an accepted one is written as JSON that reads back to the same survey (its
// logs, resolved against the survey's folder, found again from the relative
// paths written), and writing that again gives the same bytes.
#include <string>

#include <nlohmann/json.hpp>

#include "survey/survey_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    constexpr const char *kPath = "/pomiary/hala3/survey.json";
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    vt::survey::Survey survey;
    std::string error;
    if (!vt::survey::readSurvey(text, kPath, survey, error)) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(error.find('\n') == std::string::npos);
        FUZZ_CHECK(vt::fuzz::validUtf8(error));
        return 0;
    }
    FUZZ_CHECK(error.empty());
    const std::string written = vt::survey::surveyFileText(survey, kPath);
    FUZZ_CHECK(nlohmann::json::accept(written));
    vt::survey::Survey again;
    FUZZ_CHECK(vt::survey::readSurvey(written, kPath, again, error));
    FUZZ_CHECK(again == survey);
    FUZZ_CHECK(vt::survey::surveyFileText(again, kPath) == written);
    return 0;
}
