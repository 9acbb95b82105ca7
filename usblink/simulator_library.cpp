// The virtual dosimeter's driver library file.
#include "usblink/simulator_library.h"

#include "platform/platform.h"

namespace vt {

std::string simulatorLibraryPath() {
    const std::string dir = platform::executableDirectory();
    for (const std::string &candidate : {dir + "/" + VT_VDOSIM_FILE, dir + "/../lib/vtconf/" + VT_VDOSIM_FILE})
        if (platform::isRegularFile(candidate)) return candidate;
    return dir + "/" + VT_VDOSIM_FILE;
}

}  // namespace vt
