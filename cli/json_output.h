// The CLI's JSON (--json): values built with nlohmann-json and written in one
// layout. An object is one line, {"key": value, ...}; an array of objects
// puts each on its own line, indented by two spaces; any other array is one
// line. A number whose key ends in "_db" is a level given to hundredths, one
// whose key names a gain to millionths, as the text output gives them; a
// number that is not finite is null; text that is not UTF-8 is mended
// (U+FFFD), never written as it came. No Qt.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vt::cli {

using Json = nlohmann::ordered_json;

// The text of `value` in the CLI's layout, with a line end.
std::string jsonText(const Json &value);

// Text, or null where there is none (empty).
inline Json textOrNull(const std::string &text) { return text.empty() ? Json(nullptr) : Json(text); }
template <typename T>
Json orNull(const std::optional<T> &value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace vt::cli
