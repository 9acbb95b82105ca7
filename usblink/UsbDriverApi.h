// Run-time binding of the USB driver library: one process-wide table of its 96
// entry points, filled by name, and one forwarding function per entry point.
#pragma once

#include <string>

#include "usblink/usbk_api.h"

namespace vt {

struct UsbDriverApiTable {
    void *Module = nullptr;
#define VT_USBK_SLOT(ret, name, params, args, dflt) KPFN_##name name = nullptr;
    VT_USBK_ENTRY_POINTS(VT_USBK_SLOT)
#undef VT_USBK_SLOT
};

extern UsbDriverApiTable UsbDriverApi;

// The entry-point names in table order.
extern const char *const UsbDriverEntryNames[VT_USBK_ENTRY_POINT_COUNT];

// File the binding loads: "libusbK.dll" on Windows, "libusbK.so" elsewhere,
// unless set otherwise (the virtual dosimeter, a test library).
const std::string &usbDriverLibraryFile();
void setUsbDriverLibraryFile(const std::string &file);

// -1 when the library cannot be loaded, else the number of names not found.
int LoadUsbDriverApi();
void UnloadUsbDriverApi();

// The loader's reason for the last failed load (empty when none).
const std::string &usbDriverLoadError();
unsigned long usbDriverLoadErrorCode();

// Forwarding functions: the published arguments, passed through the table.
// None checks that its entry was found; the port uses them only after a
// complete load. LibK_Context_Free and HotK_FreeAll have none.
namespace fwd {
#define VT_USBK_FWD_DECL(ret, name, params, args, dflt) ret name params;
#define VT_USBK_NO_FWD(ret, name, params, args, dflt)
VT_USBK_ENTRY_POINTS_EX(VT_USBK_FWD_DECL, VT_USBK_NO_FWD)
#undef VT_USBK_FWD_DECL
}  // namespace fwd

}  // namespace vt
