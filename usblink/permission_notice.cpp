// Once-per-plug-in notice about missing permission on the USB device.
#include "usblink/permission_notice.h"

#include <filesystem>
#include <system_error>

#include "drivers/libusbk/vt_usbk_ext.h"
#include "platform/platform.h"
#include "usblink/UsbDriverApi.h"

namespace vt {

UsbOpenFailure driverOpenFailure() {
    UsbOpenFailure f;
    if (!UsbDriverApi.Module) return f;
    auto query = reinterpret_cast<VtUsbK_LastOpenError_t>(
        platform::findSymbol(UsbDriverApi.Module, VT_USBK_LAST_OPEN_ERROR_NAME));
    if (query) f.code = query(&f.bus, &f.address);
    return f;
}

bool PermissionNotice::showNow(const UsbOpenFailure &failure) {
    if (failure.code != VTUSBK_OPEN_ACCESS_DENIED) return false;
    if (failure.bus == bus_ && failure.address == address_) return false;
    bus_ = failure.bus;
    address_ = failure.address;
    return true;
}

std::string installedUdevRulePath() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path local = fs::path(platform::executableDirectory()) / ".." / "share" / "vtconf" / kUdevRuleFile;
    if (fs::exists(local, ec)) return fs::weakly_canonical(local, ec).string();
    return kSystemRulePath;
}

std::string permissionNoticeText(const std::string &rulePath) {
    return "Brak uprawnień do urządzenia USB. Zainstaluj regułę udev: sudo cp " + rulePath +
           " /etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger, "
           "a następnie podłącz dozymetr ponownie.";
}

std::string takePermissionNotice() {
    static PermissionNotice notice;
    if (!notice.showNow(driverOpenFailure())) return {};
    return permissionNoticeText(installedUdevRulePath());
}

}  // namespace vt
