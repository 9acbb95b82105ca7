// The texts that name the system's own things.
#include "platform/system_texts.h"

namespace vt::platform {

namespace {
struct Row {
    SystemText text;
    const char *posix;
    const char *windows;
};
// On Windows the driver library comes with the driver, from libusbK's own
// installer; our libusb-1.0 library is for Linux.
constexpr Row kRows[] = {
    {SystemText::DriverToInstall, "install VtConf's driver library, or try --simulator",
     "install the dosimeter's driver with libusbK's installer, or try --simulator"},
    {SystemText::RecordsVariable, "$VTCONF_RECORDS", "%VTCONF_RECORDS%"},
    {SystemText::RecordsDefault, "$XDG_DATA_HOME/vtconf/records.sqlite", "%LOCALAPPDATA%\\vtconf\\records.sqlite"},
    {SystemText::RecordsNoPlace, "neither HOME nor", "neither LOCALAPPDATA nor"},
};
}  // namespace

const char *systemText(SystemText text, System system) {
    for (const Row &row : kRows)
        if (row.text == text) return system == System::Windows ? row.windows : row.posix;
    return "";
}

}  // namespace vt::platform
