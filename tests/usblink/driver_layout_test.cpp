// The structures the port passes to the driver library, pinned field by field
// for 32-bit and 64-bit code: the published sizes (512 bytes for the driver API
// table, 1024 and 2048 for the hot-plug records) and the field orders give
// every offset. A misplaced field fails this test, which names it; compiled
// with VT_LAYOUT_AT_COMPILE_TIME (for a word size no machine here runs) it
// fails the compilation instead.
#include <gtest/gtest.h>

#include <cstddef>

#include "usblink/usbk_api.h"

namespace {

struct Row {
    const char *field;
    std::size_t actual;
    std::size_t bits32, bits64;
    constexpr std::size_t expected() const { return sizeof(void *) == 4 ? bits32 : bits64; }
};

#define AT(type, member, at32, at64) \
    Row { #type "." #member, offsetof(type, member), at32, at64 }
#define SIZE(type, size32, size64) \
    Row { "sizeof " #type, sizeof(type), size32, size64 }

constexpr Row kLayout[] = {
    // Device-list entry: ints and fixed strings only, the same on both.
    SIZE(KLST_DEVINFO, 2596, 2596),
    AT(KLST_DEVINFO, Common.Vid, 0, 0),
    AT(KLST_DEVINFO, Common.Pid, 4, 4),
    AT(KLST_DEVINFO, Common.MI, 8, 8),
    AT(KLST_DEVINFO, Common.InstanceID, 12, 12),
    AT(KLST_DEVINFO, DriverID, 268, 268),
    AT(KLST_DEVINFO, DeviceInterfaceGUID, 272, 272),
    AT(KLST_DEVINFO, DeviceID, 528, 528),
    AT(KLST_DEVINFO, ClassGUID, 784, 784),
    AT(KLST_DEVINFO, Mfg, 1040, 1040),
    AT(KLST_DEVINFO, DeviceDesc, 1296, 1296),
    AT(KLST_DEVINFO, Service, 1552, 1552),
    AT(KLST_DEVINFO, SymbolicLink, 1808, 1808),
    AT(KLST_DEVINFO, DevicePath, 2064, 2064),
    AT(KLST_DEVINFO, LUsb0FilterIndex, 2320, 2320),
    AT(KLST_DEVINFO, Connected, 2324, 2324),
    AT(KLST_DEVINFO, SyncFlags, 2328, 2328),
    AT(KLST_DEVINFO, BusNumber, 2332, 2332),
    AT(KLST_DEVINFO, DeviceAddress, 2336, 2336),
    AT(KLST_DEVINFO, SerialNumber, 2340, 2340),
    // Driver API table: 8 bytes of information, then 38 function pointers,
    // padded to 512 bytes whatever the pointer size.
    SIZE(KUSB_DRIVER_API, 512, 512),
    AT(KUSB_DRIVER_API, Info.DriverID, 0, 0),
    AT(KUSB_DRIVER_API, Info.FunctionCount, 4, 4),
    AT(KUSB_DRIVER_API, Init, 8, 8),
    AT(KUSB_DRIVER_API, Free, 12, 16),
    AT(KUSB_DRIVER_API, ClaimInterface, 16, 24),
    AT(KUSB_DRIVER_API, ReleaseInterface, 20, 32),
    AT(KUSB_DRIVER_API, SetConfiguration, 48, 88),
    AT(KUSB_DRIVER_API, GetConfiguration, 52, 96),
    AT(KUSB_DRIVER_API, SetPipePolicy, 96, 184),
    AT(KUSB_DRIVER_API, ReadPipe, 104, 200),
    AT(KUSB_DRIVER_API, WritePipe, 108, 208),
    AT(KUSB_DRIVER_API, AbortPipe, 116, 224),
    AT(KUSB_DRIVER_API, FlushPipe, 120, 232),
    AT(KUSB_DRIVER_API, GetSuperSpeedPipeCompanionDescriptor, 156, 304),
    AT(KUSB_DRIVER_API, z_F_i_x_e_d, 160, 312),
    // Hot-plug parameters and their device pattern.
    SIZE(KLST_PATTERN_MATCH, 1024, 1024),
    AT(KLST_PATTERN_MATCH, DeviceInterfaceGUID, 256, 256),
    AT(KLST_PATTERN_MATCH, ClassGUID, 512, 512),
    AT(KLST_PATTERN_MATCH, Reserved, 768, 768),
    SIZE(KHOT_PARAMS, 2048, 2048),
    AT(KHOT_PARAMS, UserHwnd, 0, 0),
    AT(KHOT_PARAMS, UserMessage, 4, 8),
    AT(KHOT_PARAMS, Flags, 8, 12),
    AT(KHOT_PARAMS, PatternMatch, 12, 16),
    AT(KHOT_PARAMS, OnHotPlug, 1036, 1040),
    AT(KHOT_PARAMS, OnPowerBroadcast, 1040, 1048),
    AT(KHOT_PARAMS, Reserved, 1044, 1056),
    // The control setup packet, passed by value.
    SIZE(WINUSB_SETUP_PACKET, 8, 8),
    AT(WINUSB_SETUP_PACKET, Request, 1, 1),
    AT(WINUSB_SETUP_PACKET, Value, 2, 2),
    AT(WINUSB_SETUP_PACKET, Index, 4, 4),
    AT(WINUSB_SETUP_PACKET, Length, 6, 6),
};

#undef AT
#undef SIZE

#ifdef VT_LAYOUT_AT_COMPILE_TIME
constexpr bool allRowsHold() {
    for (const Row &r : kLayout)
        if (r.actual != r.expected()) return false;
    return true;
}
static_assert(allRowsHold(), "a driver structure's layout moved: driver_layout_test names the field");
#endif

TEST(DriverLayout, EverySizeAndOffsetIsThePublishedOne) {
    for (const Row &r : kLayout) EXPECT_EQ(r.actual, r.expected()) << r.field << ", " << sizeof(void *) * 8 << "-bit";
}

}  // namespace
