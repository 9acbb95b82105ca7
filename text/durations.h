// Durations as the command-line tools take them: "90s", "15m", "8h",
// "1h30m", "2d", or plain seconds. No Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vt {

// The seconds of a duration text; nothing when malformed or 0.
std::optional<uint64_t> parseDuration(const std::string &text);

// The text parseDuration reads back as the same seconds, in hours, minutes
// and seconds ("8h", "7h30m", "15m", "1h0m5s" is "1h5s"); "0s" for 0.
std::string durationText(uint64_t seconds);

}  // namespace vt
