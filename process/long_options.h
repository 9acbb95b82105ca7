// GNU-style long options ("--name", "--name=value", "--name value") against a
// table: one reading and one help listing for both command-line programs.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vt {

struct LongOption {
    const char *name;      // without the leading "--"
    const char *argument;  // placeholder of its value; null for a flag
    const char *help;
    bool hidden = false;  // for tests; left out of the help
};

// Reads the option word words[i] (it starts with "--"), taking its value from
// the next word when it has none after '=' and moving `i` past it. Fills
// `name` and `value` (empty for a flag); otherwise gives the error text, and
// sets `*unknown` when the name is not in `table`.
std::optional<std::string> takeLongOption(std::span<const LongOption> table, const std::vector<std::string> &words,
                                          std::size_t &i, std::string &name, std::string &value,
                                          bool *unknown = nullptr);

// The table's visible options, one line each ("  --name ARG   help", the
// left part `width` wide), after `header` when there is any.
void printLongOptions(std::FILE *f, std::span<const LongOption> table, int width, const char *header);

}  // namespace vt
