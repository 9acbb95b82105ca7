// What every driver library of ours shares beyond the entry-point list, so
// that they answer alike: the driver API table LibK_LoadDriverAPI fills,
// generated from the list, and the end of a device list. For the libraries
// only: the program reaches them through its binding.
#pragma once

#include <cerrno>
#include <cstring>
#include <type_traits>

#include "usblink/usbk_api.h"

// The library's own device-handle entry points: its implementations, or the
// stubs that stand in for the others.
#define VT_USBK_DECLARE_MEMBER_ENTRY(X, ret, member, params, args, dflt) \
    extern "C" KUSB_EXPORT ret KUSB_API UsbK_##member params;
VT_USBK_DRIVER_API_MEMBERS(VT_USBK_DECLARE_MEMBER_ENTRY)
#undef VT_USBK_DECLARE_MEMBER_ENTRY

#ifdef _WIN32
extern "C" __declspec(dllimport) void __stdcall SetLastError(unsigned long code);
#endif

namespace vt::usbk {

// A typed member takes its entry point only when the types agree (else this
// does not compile); the members the port never calls are plain addresses.
template <class Member, class Function>
void setMember(Member &member, Function *function) {
    if constexpr (std::is_same_v<Member, KUSB_AnyFunction>)
        member = reinterpret_cast<KUSB_AnyFunction>(function);
    else
        member = function;
}

// The table of driver `driverId`: every member that is an entry point holds
// the library's own UsbK_<member>; the one that is not stays null.
inline void fillDriverApi(KUSB_DRIVER_API &api, INT driverId) {
    std::memset(&api, 0, sizeof api);
    api.Info.DriverID = driverId;
    api.Info.FunctionCount = VT_USBK_DRIVER_API_FUNCTIONS;
#define VT_USBK_FILL_MEMBER(X, ret, member, params, args, dflt) setMember(api.member, &UsbK_##member);
    VT_USBK_DRIVER_API_MEMBERS(VT_USBK_FILL_MEMBER)
#undef VT_USBK_FILL_MEMBER
}

// LstK_MoveNext past the last entry: FALSE, no entry, VT_USBK_NO_MORE_ITEMS.
inline BOOL noMoreEntries(KLST_DEVINFO_HANDLE *entry) {
    if (entry) *entry = nullptr;
#ifdef _WIN32
    SetLastError(VT_USBK_NO_MORE_ITEMS);
#else
    errno = VT_USBK_NO_MORE_ITEMS;
#endif
    return 0;
}

}  // namespace vt::usbk
