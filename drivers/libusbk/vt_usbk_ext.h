/* Beyond the 96 published names: what the libusb-1.0 driver library tells the
 * program about its last failed open, so that the window can explain it (the
 * library itself shows nothing). Look it up by name; other driver libraries do
 * not have it. */
#ifndef VT_USBK_EXT_H
#define VT_USBK_EXT_H

#define VT_USBK_LAST_OPEN_ERROR_NAME "VtUsbK_LastOpenError"

/* Why the last UsbK_Init failed; 0 after a successful one, and again once the
 * device it failed on is no longer listed. */
enum VtUsbKOpenError {
    VTUSBK_OPEN_OK = 0,
    VTUSBK_OPEN_ACCESS_DENIED = 1, /* no permission on the device node */
    VTUSBK_OPEN_NO_DEVICE = 2,     /* gone before it could be opened */
    VTUSBK_OPEN_OTHER = 3          /* any other failure */
};

/* Returns a VtUsbKOpenError and, when not 0, the bus number and device address
 * of that device (either pointer may be null). Thread-safe. */
typedef int (*VtUsbK_LastOpenError_t)(int *BusNumber, int *DeviceAddress);

#endif /* VT_USBK_EXT_H */
