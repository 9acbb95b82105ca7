// String descriptors to code page 1250 and into fixed fields.
#include "drivers/libusbk/usbk_texts.h"

#include <cstring>

#include "text/cp1250.h"

namespace vt::usbk {

namespace {

constexpr char32_t kReplacement = U'?';

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

std::string descriptorText(const uint8_t *utf16le, std::size_t byteCount, std::size_t maxBytes) {
    std::string out;
    if (!utf16le) return out;
    const std::size_t units = byteCount / 2;
    auto unit = [utf16le](std::size_t i) { return char32_t(utf16le[2 * i] | utf16le[2 * i + 1] << 8); };
    for (std::size_t i = 0; i < units && out.size() < maxBytes; ++i) {
        char32_t c = unit(i);
        if (c == 0) break;
        if (isHighSurrogate(c) && i + 1 < units && isLowSurrogate(unit(i + 1))) {
            c = kReplacement;  // beyond the code page
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c) || isControl(c)) {
            c = kReplacement;
        }
        out += char(unicodeToCp1250(c));
    }
    return out;
}

void copyField(char *field, std::size_t capacity, const std::string &text) {
    if (!field || capacity == 0) return;
    std::size_t n = text.size() < capacity ? text.size() : capacity - 1;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, capacity - n);
}

}  // namespace vt::usbk
