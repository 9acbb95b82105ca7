// The notice shown when the dosimeter is attached but may not be opened (Linux:
// no udev rule yet): once per plug-in, in the window, never by the library.
#pragma once

#include <string>

namespace vt {

// The driver library's record of its last failed open (VTUSBK_OPEN_* codes of
// drivers/libusbk/vt_usbk_ext.h); all zero when the loaded library keeps none.
struct UsbOpenFailure {
    int code = 0;
    int bus = 0;
    int address = 0;
};
UsbOpenFailure driverOpenFailure();

// Decides "show now?": yes for the first access-denied failure of a plug-in,
// which the kernel tells apart by bus number and device address.
class PermissionNotice {
public:
    bool showNow(const UsbOpenFailure &failure);

private:
    int bus_ = -1, address_ = -1;
};

inline constexpr const char *kPermissionNoticeTitle = "Brak uprawnień";
inline constexpr const char *kUdevRuleFile = "70-vtconf-dosimeter.rules";
inline constexpr const char *kSystemRulePath = "/usr/share/vtconf/70-vtconf-dosimeter.rules";

// The rule installed next to the program (<prefix>/share/vtconf), else the
// system path.
std::string installedUdevRulePath();
std::string permissionNoticeText(const std::string &rulePath);

// The one call for the disconnect handler: the text to show now (the process
// keeps one PermissionNotice), or empty.
std::string takePermissionNotice();

}  // namespace vt
