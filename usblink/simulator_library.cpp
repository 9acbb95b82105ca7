// The virtual dosimeter's driver library file.
#include "usblink/simulator_library.h"

#include "platform/platform.h"

namespace vt {

std::string simulatorLibraryPath() {
    const std::string dir = platform::executableDirectory();
    for (const std::string &candidate :
         {dir + "/" + VT_VDOSIM_FILE, dir + "/../" VT_PRIVATE_LIBDIR "/" + VT_VDOSIM_FILE})
        if (platform::isRegularFile(candidate)) return candidate;
    return dir + "/" + VT_VDOSIM_FILE;
}

}  // namespace vt
