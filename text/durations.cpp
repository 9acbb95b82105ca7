// Duration texts of the command-line tools.
#include "text/durations.h"

namespace vt {

std::optional<uint64_t> parseDuration(const std::string &text) {
    uint64_t total = 0, number = 0;
    bool digits = false;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : 's';
        if (c >= '0' && c <= '9') {
            number = number * 10 + uint64_t(c - '0');
            if (number > 100000000) return std::nullopt;
            digits = true;
            continue;
        }
        if (!digits) return i == text.size() && total > 0 ? std::optional(total) : std::nullopt;
        static constexpr struct {
            char unit;
            uint64_t seconds;
        } kUnits[] = {{'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};
        uint64_t factor = 0;
        for (const auto &u : kUnits)
            if (c == u.unit) factor = u.seconds;
        if (factor == 0) return std::nullopt;
        total += number * factor;
        number = 0;
        digits = false;
    }
    return total > 0 ? std::optional(total) : std::nullopt;
}

std::string durationText(uint64_t seconds) {
    if (seconds == 0) return "0s";
    std::string text;
    const uint64_t parts[] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
    const char units[] = {'h', 'm', 's'};
    for (int i = 0; i < 3; ++i)
        if (parts[i]) text += std::to_string(parts[i]) + units[i];
    return text;
}

}  // namespace vt
