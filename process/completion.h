// Shell completion from the programs' own option tables: the candidates for
// the last word of a command line, one a line, so that the completion scripts
// hold no list of their own.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "process/long_options.h"

namespace vt {

// Lines that ask the shell for what only it can find.
inline constexpr const char *kCompleteFiles = ":file";      // file names
inline constexpr const char *kCompleteSerials = ":serial";  // serials of the attached dosimeters

// What a value of `option` may be: the words of an argument written "A|C|Z",
// the directive for a FILE, PATH or S argument, else nothing (a free value).
std::vector<std::string> optionValues(const LongOption &option);

// The option of `table` that `word` ("--name", no '=') names when it takes
// its value from the next word; null otherwise.
const LongOption *optionTakingNextWord(std::span<const LongOption> table, const std::string &word);

// An option word being typed: "--name" of every visible option, or for
// "--name=" the option's values after it.
std::vector<std::string> optionWordCandidates(std::span<const LongOption> table, const std::string &word);

// A program of options and files only (vtconf-report): the candidates for the
// last of `words` (the words after the program's name).
std::vector<std::string> optionsAndFilesCandidates(std::span<const LongOption> table,
                                                   const std::vector<std::string> &words);

// The candidates that start with `typed`, and every directive, one a line.
void printCandidates(std::FILE *f, const std::vector<std::string> &candidates, const std::string &typed);

}  // namespace vt
