// Texts of the device list: USB string descriptors in fixed fields, in code
// page 1250 like every text of the driver interface (the program decodes it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vt::usbk {

// The port keeps at most 254 characters of a text.
inline constexpr std::size_t kMaxTextBytes = 254;

// The UTF-16LE text of a string descriptor (the bytes after bLength and
// bDescriptorType) in code page 1250, at most `maxBytes` characters. The text
// ends at the first NUL; control characters, unpaired surrogates and letters
// the code page lacks become '?'.
std::string descriptorText(const uint8_t *utf16le, std::size_t byteCount, std::size_t maxBytes = kMaxTextBytes);

// Copies `text` into a field of `capacity` bytes, cut to fit, always terminated.
void copyField(char *field, std::size_t capacity, const std::string &text);

}  // namespace vt::usbk
