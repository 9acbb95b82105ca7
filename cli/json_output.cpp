// The CLI's JSON layout.
#include "cli/json_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace vt::cli {

namespace {

// Decimals of a number by its key's name; -1: as nlohmann-json writes it.
struct Places {
    std::string_view part;
    bool suffix;
    int decimals;
};
constexpr Places kPlaces[] = {{"_db", true, 2}, {"gain", false, 6}};

int decimalsOf(std::string_view key) {
    for (const Places &p : kPlaces) {
        const bool named = p.suffix ? key.size() >= p.part.size() && key.substr(key.size() - p.part.size()) == p.part
                                    : key.find(p.part) != std::string_view::npos;
        if (named) return p.decimals;
    }
    return -1;
}

std::string scalar(const Json &v, std::string_view key) {
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d)) return "null";
        if (const int places = decimalsOf(key); places >= 0) {
            char text[64];
            std::snprintf(text, sizeof text, "%.*f", places, d);
            std::string t = text;
            // A value that rounds to zero has no sign.
            if (t[0] == '-' && t.find_first_of("123456789") == std::string::npos) t.erase(0, 1);
            return t;
        }
    }
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void write(std::string &out, const Json &v, std::string_view key) {
    if (v.is_object()) {
        out += '{';
        bool first = true;
        for (const auto &item : v.items()) {
            out += first ? "" : ", ";
            first = false;
            out += Json(item.key()).dump(-1, ' ', false, Json::error_handler_t::replace) + ": ";
            write(out, item.value(), item.key());
        }
        out += '}';
    } else if (v.is_array()) {
        const bool rows = !v.empty() && std::all_of(v.begin(), v.end(), [](const Json &e) { return e.is_object(); });
        out += '[';
        for (std::size_t i = 0; i < v.size(); ++i) {
            out += rows ? (i ? ",\n  " : "\n  ") : (i ? ", " : "");
            write(out, v[i], key);
        }
        out += rows ? "\n]" : "]";
    } else {
        out += scalar(v, key);
    }
}

}  // namespace

std::string jsonText(const Json &value) {
    std::string out;
    write(out, value, "");
    return out + "\n";
}

}  // namespace vt::cli
