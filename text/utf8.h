// UTF-8 read one character at a time, and text mended into valid UTF-8 where
// it came from outside (a user name, a file) and goes where only UTF-8 is
// taken (a database, JSON).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vt {

// The character at `at`, which then moves past it; false (and `at` past the
// one byte) where the bytes there are not a well-formed UTF-8 character: a
// stray continuation byte, a cut sequence, an overlong form, a surrogate or a
// code point beyond U+10FFFF.
bool nextUtf8(std::string_view text, std::size_t &at, char32_t &c);
// `text` with each byte that is not part of a well-formed character replaced
// by U+FFFD; valid text comes back unchanged.
std::string mendUtf8(std::string_view text);

}  // namespace vt
