// Suggested file names.
#include "text/export_names.h"

namespace vt {

std::string exportFileName(std::string_view stem, std::string_view serial, std::string_view date,
                           std::string_view extension) {
    std::string name(stem);
    if (!serial.empty()) {
        name += '_';
        for (char c : serial) {
            const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
            name += plain ? c : '_';
        }
    }
    if (!date.empty()) name.append("_").append(date);
    return name.append(".").append(extension);
}

}  // namespace vt
