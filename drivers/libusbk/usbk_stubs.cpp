// Every published name, as a weak stub that fails cleanly; the entry points this
// library implements override them.
#include "usblink/usbk_api.h"

VT_USBK_DEFINE_WEAK_STUBS()
