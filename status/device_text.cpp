// The device texts shown in the window.
#include "status/device_text.h"

namespace vt {

std::string firmwareText(const uint8_t *payload, std::size_t arrived) {
    std::size_t n = 0;
    while (n < arrived && payload[n] != 0) ++n;
    return std::string(reinterpret_cast<const char *>(payload), n);
}

std::string shownSerial(std::string_view serial) { return serial.empty() ? "" : cp1250ToUtf8(serial.substr(1)); }

std::string connectedCaption(std::string_view description, std::string_view serial) {
    return "VtConf : " + cp1250ToUtf8(description) + " " + shownSerial(serial);
}

std::string deviceHeldTextPl(std::string_view serial, const std::string &holder) {
    const std::string shown = shownSerial(serial);
    return "Dozymetr" + (shown.empty() ? std::string() : " " + shown) + " jest zajęty przez " +
           (holder.empty() ? std::string("inny program") : holder) + "; połączenie nastąpi po jego zwolnieniu.";
}

}  // namespace vt
