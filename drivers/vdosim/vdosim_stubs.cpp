// Every driver entry point the virtual dosimeter does not implement: it fails
// cleanly. The implemented ones override these weak definitions.
#include "usblink/usbk_api.h"

VT_USBK_DEFINE_WEAK_STUBS()
