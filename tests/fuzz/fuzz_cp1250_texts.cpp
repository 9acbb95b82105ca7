// Device texts in code page 1250 (description, serial number, firmware reply)
// into the window's UTF-8 texts.
//
// What must hold: the UTF-8 out is well formed and has one character per byte
// in; every byte maps back to itself; the caption keeps its fixed start; the
// firmware text ends at its zero byte and never reads past what arrived.
#include <cstring>
#include <memory>
#include <string>

#include "status/device_text.h"
#include "tests/fuzz/fuzz_support.h"
#include "text/cp1250.h"

namespace {

std::size_t codePoints(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8) n += (uint8_t(c) & 0xC0) != 0x80;
    return n;
}

void checkText(std::string_view cp1250) {
    const std::string utf8 = vt::cp1250ToUtf8(cp1250);
    FUZZ_CHECK(vt::fuzz::validUtf8(utf8));
    FUZZ_CHECK(codePoints(utf8) == cp1250.size());
    for (char c : cp1250) {
        const char32_t u = vt::cp1250ToUnicode(uint8_t(c));
        FUZZ_CHECK(u != 0xFFFD && !(u >= 0xD800 && u <= 0xDFFF) && u <= 0xFFFF);
        FUZZ_CHECK(vt::unicodeToCp1250(u) == uint8_t(c));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vt::fuzz::Input in(data, size);
    const std::size_t split = size ? in.u8() % (size) : 0;
    const std::string_view rest = in.rest();
    const std::string_view description = rest.substr(0, std::min(split, rest.size()));
    const std::string_view serial = rest.substr(description.size());
    checkText(rest);

    const std::string caption = vt::connectedCaption(description, serial);
    FUZZ_CHECK(vt::fuzz::validUtf8(caption));
    FUZZ_CHECK(caption.rfind("VtConf : ", 0) == 0);
    FUZZ_CHECK(codePoints(caption) ==
               std::strlen("VtConf : ") + description.size() + 1 + (serial.empty() ? 0 : serial.size() - 1));

    // The firmware reply: only the bytes that arrived, from a buffer of exactly
    // that size.
    const std::size_t arrived = rest.size();
    auto payload = std::make_unique<uint8_t[]>(arrived ? arrived : 1);
    std::memcpy(payload.get(), rest.data(), arrived);
    const std::string firmware = vt::firmwareText(payload.get(), arrived);
    const std::size_t zero = rest.find('\0');
    FUZZ_CHECK(firmware == rest.substr(0, zero));
    checkText(firmware);
    return 0;
}
