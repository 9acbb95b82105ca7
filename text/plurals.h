// Counts in words: the Polish noun forms after a number ("1 wpis", "3 wpisy",
// "5 wpisów") and the English singular and plural. No Qt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vt {

// The three Polish forms of a noun after a count: 1; 2-4 (not 12-14) and
// 22-24, 32-34, ...; every other count (0, 5-21, 25-31, ...).
struct PolishForms {
    const char *one, *few, *many;
};
enum class PluralForm { One, Few, Many };
PluralForm polishPluralForm(uint64_t count);
const char *polishForm(uint64_t count, const PolishForms &forms);

// "3 wpisy".
std::string countPl(uint64_t count, const PolishForms &forms);

// A text whose alternatives stand in braces: "{zdarzenie|zdarzenia|zdarzeń}"
// (Polish: one, few, many) or "{event|events}" (English: one, other) takes the
// form for `count`; a brace with another number of alternatives is left as
// it stands.
std::string withPolishPlural(std::string_view text, uint64_t count);
std::string withEnglishPlural(std::string_view text, uint64_t count);

}  // namespace vt
