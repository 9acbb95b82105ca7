// Texts that come from the device (description, serial number, firmware) are
// Windows code page 1250; these turn them into the window's texts (UTF-8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/cp1250.h"
#include "text/window_texts.h"

namespace vt {

// The firmware text of a ReadFirmware reply: up to its zero byte, and never
// past the `arrived` payload bytes (a text without a zero byte ends there).
std::string firmwareText(const uint8_t *payload, std::size_t arrived);

// The serial number as shown: without its first character, UTF-8.
std::string shownSerial(std::string_view serial);

// "VtConf : " + description + " " + the serial number without its first
// character; all three texts code page 1250, the result UTF-8.
std::string connectedCaption(std::string_view description, std::string_view serial);

// The window's line while another program holds the dosimeter of `serial`
// (code page 1250): who, as its lock says ("vtconf-cli (pid 4242)"; empty:
// not known), and that the window connects once it is free.
std::string deviceHeldTextPl(std::string_view serial, const std::string &holder);

}  // namespace vt
