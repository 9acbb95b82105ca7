#include "process/completion.h"

#include <cstring>

namespace vt {

namespace {

bool startsWith(const std::string &text, const std::string &prefix) { return text.rfind(prefix, 0) == 0; }

const LongOption *find(std::span<const LongOption> table, const std::string &name) {
    for (const LongOption &o : table)
        if (!o.hidden && name == o.name) return &o;
    return nullptr;
}

}  // namespace

std::vector<std::string> optionValues(const LongOption &option) {
    if (!option.argument) return {};
    const std::string argument = option.argument;
    if (argument == "FILE" || argument == "PATH") return {kCompleteFiles};
    if (argument == "S") return {kCompleteSerials};
    if (argument.find('|') == std::string::npos) return {};
    std::vector<std::string> values;
    for (std::size_t start = 0;;) {
        const std::size_t bar = argument.find('|', start);
        values.push_back(argument.substr(start, bar - start));
        if (bar == std::string::npos) return values;
        start = bar + 1;
    }
}

const LongOption *optionTakingNextWord(std::span<const LongOption> table, const std::string &word) {
    if (!startsWith(word, "--") || word.find('=') != std::string::npos) return nullptr;
    const LongOption *option = find(table, word.substr(2));
    return option && option->argument ? option : nullptr;
}

std::vector<std::string> optionWordCandidates(std::span<const LongOption> table, const std::string &word) {
    std::vector<std::string> candidates;
    if (const std::size_t eq = word.find('='); eq != std::string::npos) {
        const LongOption *option = startsWith(word, "--") ? find(table, word.substr(2, eq - 2)) : nullptr;
        if (option)
            for (const std::string &v : optionValues(*option))
                candidates.push_back(startsWith(v, ":") ? v : word.substr(0, eq + 1) + v);
        return candidates;
    }
    for (const LongOption &o : table)
        if (!o.hidden) candidates.push_back(std::string("--") + o.name);
    return candidates;
}

std::vector<std::string> optionsAndFilesCandidates(std::span<const LongOption> table,
                                                   const std::vector<std::string> &words) {
    const std::string typed = words.empty() ? "" : words.back();
    if (words.size() >= 2) {
        const std::string &previous = words[words.size() - 2];
        if (const LongOption *option = optionTakingNextWord(table, previous)) return optionValues(*option);
    }
    if (startsWith(typed, "-")) return optionWordCandidates(table, typed);
    return {kCompleteFiles};
}

void printCandidates(std::FILE *f, const std::vector<std::string> &candidates, const std::string &typed) {
    for (const std::string &c : candidates)
        if (startsWith(c, ":") || startsWith(c, typed)) std::fprintf(f, "%s\n", c.c_str());
}

}  // namespace vt
