// The CLI's JSON layout and values: one line an object, one line a row of an
// array of objects; levels to hundredths and gains to millionths as the text
// output gives them; text escaped as JSON asks and mended where it is not
// UTF-8 (the hand-written writers passed such bytes through, which made the
// output no JSON at all).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "cli/json_output.h"

namespace vt::cli {
namespace {

TEST(CliJson, LaysObjectsOutOnOneLineAndRowsOfAnArrayOnOneLineEach) {
    struct Case {
        Json value;
        const char *text;
    } cases[] = {
        {Json{{"a", 1}, {"b", "x"}, {"c", nullptr}, {"d", true}},
         "{\"a\": 1, \"b\": \"x\", \"c\": null, \"d\": true}\n"},
        {Json::array({Json{{"a", 1}}, Json{{"a", 2}}}), "[\n  {\"a\": 1},\n  {\"a\": 2}\n]\n"},
        {Json{{"devices", Json::array({Json{{"s", "1"}}})}, {"ready", 1}},
         "{\"devices\": [\n  {\"s\": \"1\"}\n], \"ready\": 1}\n"},
        {Json{{"devices", Json::array()}, {"events", Json::array()}}, "{\"devices\": [], \"events\": []}\n"},
        {Json{{"list", Json::array({1, 2, 3})}, {"memory", Json{{"size_mb", 1886}}}},
         "{\"list\": [1, 2, 3], \"memory\": {\"size_mb\": 1886}}\n"},
        {Json::object(), "{}\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(jsonText(c.value), c.text);
}

TEST(CliJson, GivesLevelsToHundredthsAndGainsToMillionths) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Json value;
        const char *text;
    } cases[] = {
        {Json{{"lref_db", 94.0}, {"deviation_db", -0.204}}, "{\"lref_db\": 94.00, \"deviation_db\": -0.20}\n"},
        {Json{{"check_deviation_db", -0.001}}, "{\"check_deviation_db\": 0.00}\n"},  // no "-0.00"
        {Json{{"gain_before", 1.0}, {"calibration_gain", 0.9772336}},
         "{\"gain_before\": 1.000000, \"calibration_gain\": 0.977234}\n"},
        {Json{{"calibration_gain_raw", 1073741824u}}, "{\"calibration_gain_raw\": 1073741824}\n"},
        {Json{{"drift_db", kNaN}, {"level_db", INFINITY}}, "{\"drift_db\": null, \"level_db\": null}\n"},
        {Json{{"ratio", 1.5}}, "{\"ratio\": 1.5}\n"},
        {Json::array({Json{{"level_offset_db", 0.5f}}}), "[\n  {\"level_offset_db\": 0.50}\n]\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(jsonText(c.value), c.text);
}

TEST(CliJson, EscapesTextAsJsonAsksAndMendsWhatIsNotUtf8) {
    struct Case {
        std::string text;
        const char *json;
    } cases[] = {
        {"Dozymetr \"VT-40\" C:\\", "{\"t\": \"Dozymetr \\\"VT-40\\\" C:\\\\\"}\n"},
        {"a\nb\tc", "{\"t\": \"a\\nb\\tc\"}\n"},
        // Short escapes where JSON has them (the old writer wrote \u000d, \u0008, \u000c: the same text).
        {"a\rb\bc\fd", "{\"t\": \"a\\rb\\bc\\fd\"}\n"},
        {std::string("\x01\x1f", 2), "{\"t\": \"\\u0001\\u001f\"}\n"},
        {"Łódź żółć", "{\"t\": \"Łódź żółć\"}\n"},
        {"v1.07\xff", "{\"t\": \"v1.07\xEF\xBF\xBD\"}\n"},  // U+FFFD for a byte that is no UTF-8
    };
    for (const Case &c : cases) {
        EXPECT_EQ(jsonText(Json{{"t", c.text}}), c.json);
        EXPECT_EQ(nlohmann::json::parse(jsonText(Json{{"t", c.text}}))["t"].is_string(), true);
    }
}

}  // namespace
}  // namespace vt::cli
