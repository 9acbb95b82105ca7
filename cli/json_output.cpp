// The CLI's JSON layout.
#include "cli/json_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "text/figures.h"

namespace vt::cli {

namespace {

// The figure a number is, by its key's name (levels at a file's 0.01 dB, a
// gain to millionths); others as nlohmann-json writes them.
struct Named {
    std::string_view part;
    bool suffix;
    figures::Figure figure;
};
constexpr Named kNamed[] = {{"_db", true, figures::Figure::SecondLevel}, {"gain", false, figures::Figure::Gain}};

const Named *figureOf(std::string_view key) {
    for (const Named &n : kNamed) {
        const bool named = n.suffix ? key.size() >= n.part.size() && key.substr(key.size() - n.part.size()) == n.part
                                    : key.find(n.part) != std::string_view::npos;
        if (named) return &n;
    }
    return nullptr;
}

std::string scalar(const Json &v, std::string_view key) {
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d)) return "null";
        if (const Named *n = figureOf(key))
            return figures::text(n->figure, d, {.medium = figures::Medium::Data, .none = "null"});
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
