// The file names the save dialogs suggest. No Qt.
#pragma once

#include <string>
#include <string_view>

namespace vt {

// "historia_poziomu_012345_2026-12-14.csv": the stem, the serial number as
// the window shows it and the date ("YYYY-MM-DD"), each left out when empty.
// A serial comes from the device: anything but letters, digits and '-'
// becomes '_', so that it can never name another folder or file.
std::string exportFileName(std::string_view stem, std::string_view serial, std::string_view date,
                           std::string_view extension);

}  // namespace vt
