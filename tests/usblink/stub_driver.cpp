// A driver library that exports every entry point as a failing stub; built once
// whole and once with one name hidden, for the binding tests.
#include "usblink/usbk_api.h"

VT_USBK_DEFINE_WEAK_STUBS()
