// UTF-8 read strictly, as a database server checks it.
#include "text/utf8.h"

namespace vt {

bool nextUtf8(std::string_view text, std::size_t &at, char32_t &c) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        c = lead;
        ++at;
        return true;
    }
    std::size_t extra = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead < 0xE0) {
        extra = 1;
        c = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        extra = 2;
        c = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        extra = 3;
        c = lead & 0x07u;
        least = 0x10000;
    }
    bool valid = extra > 0 && at + extra < text.size();
    for (std::size_t k = 1; valid && k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[at + k]);
        valid = (b & 0xC0) == 0x80;
        c = (c << 6) | (b & 0x3Fu);
    }
    if (!valid || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++at;
        return false;
    }
    at += extra + 1;
    return true;
}

std::string mendUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t from = at;
        char32_t c = 0;
        if (nextUtf8(text, at, c))
            out.append(text.data() + from, at - from);
        else
            out += "\xEF\xBF\xBD";
    }
    return out;
}

}  // namespace vt
