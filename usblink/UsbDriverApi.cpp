// Run-time binding of the USB driver library.
#include "usblink/UsbDriverApi.h"

#include <cstdio>

#include "platform/platform.h"

namespace vt {

UsbDriverApiTable UsbDriverApi;

const char *const UsbDriverEntryNames[VT_USBK_ENTRY_POINT_COUNT] = {
#define VT_USBK_NAME(ret, name, params, args, dflt) #name,
    VT_USBK_ENTRY_POINTS(VT_USBK_NAME)
#undef VT_USBK_NAME
};

namespace {
#ifdef _WIN32
std::string g_libraryFile = "libusbK.dll";
#else
std::string g_libraryFile = "libusbK.so";
#endif
std::string g_loadError;
unsigned long g_loadErrorCode = 0;
}  // namespace

const std::string &usbDriverLibraryFile() { return g_libraryFile; }
void setUsbDriverLibraryFile(const std::string &file) { g_libraryFile = file; }
const std::string &usbDriverLoadError() { return g_loadError; }
unsigned long usbDriverLoadErrorCode() { return g_loadErrorCode; }

int LoadUsbDriverApi() {
    if (UsbDriverApi.Module) UnloadUsbDriverApi();
    platform::LoadedLibrary lib = platform::loadLibrary(g_libraryFile);
    g_loadError = lib.error;
    g_loadErrorCode = lib.code;
    if (!lib.module) return -1;

    UsbDriverApi.Module = lib.module;
    int missing = 0;
    int index = 0;
#define VT_USBK_RESOLVE(ret, name, params, args, dflt)                                                       \
    UsbDriverApi.name = reinterpret_cast<KPFN_##name>(platform::findSymbol(lib.module, #name));              \
    if (!UsbDriverApi.name) {                                                                                \
        platform::debugOutput(std::string("Failed loading function ") + UsbDriverEntryNames[index] + ".\n"); \
        ++missing;                                                                                           \
    }                                                                                                        \
    ++index;
    VT_USBK_ENTRY_POINTS(VT_USBK_RESOLVE)
#undef VT_USBK_RESOLVE
    return missing;
}

void UnloadUsbDriverApi() {
    if (!UsbDriverApi.Module) return;
    platform::unloadLibrary(UsbDriverApi.Module);
    UsbDriverApi = UsbDriverApiTable{};
}

namespace fwd {
#define VT_USBK_FORWARD(ret, name, params, args, dflt) \
    ret name params { return UsbDriverApi.name args; }
#define VT_USBK_NO_FORWARD(ret, name, params, args, dflt)
VT_USBK_ENTRY_POINTS_EX(VT_USBK_FORWARD, VT_USBK_NO_FORWARD)
#undef VT_USBK_FORWARD
#undef VT_USBK_NO_FORWARD
}  // namespace fwd

}  // namespace vt
