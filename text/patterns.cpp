// Filling a text's places for values.
#include "text/patterns.h"

namespace vt {

std::string fillPattern(std::string_view t, std::initializer_list<std::string_view> values) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const std::size_t n = i + 1 < t.size() ? std::size_t(t[i + 1] - '1') : values.size();
        if (t[i] == '%' && n < values.size()) {
            out += values.begin()[n];
            ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

}  // namespace vt
