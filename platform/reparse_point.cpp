// A Windows symbolic link's reparse data, read byte by byte (little-endian).
#include "platform/reparse_point.h"

#include <algorithm>
#include <cstdint>

namespace vt::platform {

namespace {
constexpr std::uint32_t kSymbolicLinkTag = 0xA000000C;  // IO_REPARSE_TAG_SYMLINK
constexpr std::uint32_t kRelative = 1;                  // SYMLINK_FLAG_RELATIVE
constexpr std::size_t kPathsAt = 20;                    // tag, length, reserved, 4 name fields, flags

std::uint32_t bytesAt(std::string_view data, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | std::uint8_t(data[at + std::size_t(i)]);
    return value;
}

bool startsWith(const std::u16string &text, std::u16string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

std::u16string symbolicLinkTarget(std::string_view data, const std::u16string &link) {
    if (data.size() < kPathsAt || bytesAt(data, 0, 4) != kSymbolicLinkTag) return {};
    const std::size_t offset = bytesAt(data, 8, 2), length = bytesAt(data, 10, 2);
    const std::size_t declared = 8 + bytesAt(data, 4, 2);
    if (length == 0 || length % 2 || kPathsAt + offset + length > std::min(declared, data.size())) return {};
    std::u16string target;
    for (std::size_t at = kPathsAt + offset; at < kPathsAt + offset + length; at += 2)
        target += char16_t(bytesAt(data, at, 2));

    if (!(bytesAt(data, 16, 4) & kRelative)) {
        // An NT name: "\??\C:\dir" is "C:\dir", "\??\UNC\server\share" is "\\server\share".
        if (startsWith(target, u"\\??\\UNC\\")) return u"\\\\" + target.substr(8);
        if (startsWith(target, u"\\??\\")) return target.substr(4);
        return target;
    }
    const std::size_t slash = link.find_last_of(u"\\/");
    if (target.front() == u'\\') {
        // Rooted on the link's own drive.
        const std::size_t colon = link.find(u':');
        return colon == 1 ? link.substr(0, 2) + target : target;
    }
    return slash == std::u16string::npos ? target : link.substr(0, slash + 1) + target;
}

}  // namespace vt::platform
