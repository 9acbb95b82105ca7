// Windows code page 1250, the code page of the driver library's texts (device
// description, serial number) and of the dosimeter's own texts (firmware).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vt {

// The Unicode code point of one code page 1250 byte; the five unassigned
// bytes map to the C1 controls of the same value, as Windows maps them.
char32_t cp1250ToUnicode(uint8_t byte);
// The code page 1250 byte of a code point; '?' where the code page has none.
uint8_t unicodeToCp1250(char32_t c);
std::string cp1250ToUtf8(std::string_view text);
// UTF-8 to code page 1250, appended to `out`; '?' for characters the code page
// lacks and for bytes that are not UTF-8.
void appendUtf8AsCp1250(std::string &out, std::string_view utf8);
std::string utf8ToCp1250(std::string_view utf8);

}  // namespace vt
