// Texts that come from the device (description, serial number, firmware) are
// Windows code page 1250; these turn them into the window's texts (UTF-8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vt {

// The Unicode code point of one code page 1250 byte; the five unassigned
// bytes map to the C1 controls of the same value, as Windows maps them.
char32_t cp1250ToUnicode(uint8_t byte);
std::string cp1250ToUtf8(std::string_view text);

// The firmware text of a ReadFirmware reply: up to its zero byte, and never
// past the `arrived` payload bytes (a text without a zero byte ends there).
std::string firmwareText(const uint8_t *payload, std::size_t arrived);

// "VtConf : " + description + " " + the serial number without its first
// character; all three texts code page 1250, the result UTF-8.
std::string connectedCaption(std::string_view description, std::string_view serial);
inline constexpr const char *kSearchingCaption = "VtConf : Szukam urządzenia...";

}  // namespace vt
