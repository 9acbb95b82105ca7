#include "process/long_options.h"

namespace vt {

std::optional<std::string> takeLongOption(std::span<const LongOption> table, const std::vector<std::string> &words,
                                          std::size_t &i, std::string &name, std::string &value, bool *unknown) {
    const std::string &w = words[i];
    const std::size_t eq = w.find('=');
    name = w.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    value.clear();
    if (unknown) *unknown = false;
    const LongOption *option = nullptr;
    for (const LongOption &o : table)
        if (name == o.name) option = &o;
    if (!option) {
        if (unknown) *unknown = true;
        return "unknown option '--" + name + "'";
    }
    if (option->argument) {
        if (eq != std::string::npos)
            value = w.substr(eq + 1);
        else if (i + 1 < words.size())
            value = words[++i];
        else
            return "option '--" + name + "' needs a value " + option->argument;
    } else if (eq != std::string::npos) {
        return "option '--" + name + "' takes no value";
    }
    return std::nullopt;
}

void printLongOptions(std::FILE *f, std::span<const LongOption> table, int width, const char *header) {
    bool first = true;
    for (const LongOption &o : table) {
        if (o.hidden) continue;
        if (first) std::fputs(header, f);
        first = false;
        const std::string left = std::string("--") + o.name + (o.argument ? std::string(" ") + o.argument : "");
        std::fprintf(f, "  %-*s %s\n", width, left.c_str(), o.help);
    }
}

}  // namespace vt
