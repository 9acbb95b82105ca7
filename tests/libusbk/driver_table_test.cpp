// Both driver libraries of ours, side by side: the driver API table that
// LibK_LoadDriverAPI fills holds, member by member, the entry point the one
// list names for it, and a device list ends alike.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/libusbk/emulated_dosimeter.h"
#include "usblink/usbk_api.h"

namespace {

// The members that are entry points, as the list gives them.
struct Member {
    const char *name;
    std::size_t offset;
};
constexpr Member kMembers[] = {
#define VT_TEST_MEMBER(X, ret, member, params, args, dflt) {#member, offsetof(KUSB_DRIVER_API, member)},
    VT_USBK_DRIVER_API_MEMBERS(VT_TEST_MEMBER)
#undef VT_TEST_MEMBER
};
constexpr std::size_t kFirstSlot = offsetof(KUSB_DRIVER_API, Init);

struct DriverLibrary {
    const char *what;
    const char *path;
};
const DriverLibrary kLibraries[] = {{"libusb-1.0 library", VT_USBK_PATH}, {"virtual dosimeter", VT_VDOSIM_PATH}};

void *slot(const KUSB_DRIVER_API &api, std::size_t offset) {
    void *p = nullptr;
    std::memcpy(&p, reinterpret_cast<const char *>(&api) + offset, sizeof p);
    return p;
}

template <class F>
F entry(void *module, const char *name) {
    return reinterpret_cast<F>(vt::platform::findSymbol(module, name));
}

class DriverTable : public ::testing::Test {
protected:
    void SetUp() override { vt::test::usbTestbed(); }  // before the library starts libusb
};

TEST_F(DriverTable, BothLibrariesFillItFromTheEntryPointList) {
    // One member of the table is not an entry point of the list.
    EXPECT_EQ(std::size(kMembers), std::size_t(VT_USBK_DRIVER_API_FUNCTIONS - 1));
    for (const DriverLibrary &l : kLibraries) {
        SCOPED_TRACE(l.what);
        const vt::platform::LoadedLibrary lib = vt::platform::loadLibrary(l.path);
        ASSERT_NE(lib.module, nullptr) << lib.error;
        KUSB_DRIVER_API api;
        std::memset(&api, 0xA5, sizeof api);  // whatever the caller's table held
        ASSERT_TRUE(entry<KPFN_LibK_LoadDriverAPI>(lib.module, "LibK_LoadDriverAPI")(&api, 0));
        EXPECT_EQ(api.Info.DriverID, 0);
        EXPECT_EQ(api.Info.FunctionCount, VT_USBK_DRIVER_API_FUNCTIONS);
        std::vector<bool> named(VT_USBK_DRIVER_API_FUNCTIONS);
        for (const Member &m : kMembers) {
            const std::string name = std::string("UsbK_") + m.name;
            void *own = vt::platform::findSymbol(lib.module, name.c_str());
            ASSERT_NE(own, nullptr) << name;
            EXPECT_EQ(slot(api, m.offset), own) << m.name;
            named[(m.offset - kFirstSlot) / sizeof(void *)] = true;
        }
        for (std::size_t i = 0; i < named.size(); ++i) {
            if (named[i]) continue;
            EXPECT_EQ(slot(api, kFirstSlot + i * sizeof(void *)), nullptr) << "slot " << i;
        }
        const std::vector<UCHAR> zeros(sizeof api.z_F_i_x_e_d, 0);
        EXPECT_EQ(std::memcmp(api.z_F_i_x_e_d, zeros.data(), zeros.size()), 0) << "the padding is cleared";
        vt::platform::unloadLibrary(lib.module);
    }
}

TEST_F(DriverTable, BothLibrariesEndADeviceListAlike) {
    vt::test::EmulatedUsbDevice dosimeter(1, 90);  // the virtual dosimeter has one of its own
    for (const DriverLibrary &l : kLibraries) {
        SCOPED_TRACE(l.what);
        const vt::platform::LoadedLibrary lib = vt::platform::loadLibrary(l.path);
        ASSERT_NE(lib.module, nullptr) << lib.error;
        const auto init = entry<KPFN_LstK_Init>(lib.module, "LstK_Init");
        const auto moveNext = entry<KPFN_LstK_MoveNext>(lib.module, "LstK_MoveNext");
        const auto current = entry<KPFN_LstK_Current>(lib.module, "LstK_Current");
        KLST_HANDLE list = nullptr;
        ASSERT_TRUE(init(&list, 0));
        KLST_DEVINFO_HANDLE info = nullptr;
        int entries = 0;
        while (moveNext(list, &info)) ++entries;
        EXPECT_EQ(entries, 1);
        for (int pass = 0; pass < 2; ++pass) {  // at the end, and once more past it
            SCOPED_TRACE(pass);
            info = reinterpret_cast<KLST_DEVINFO_HANDLE>(&list);
            errno = 0;
            EXPECT_FALSE(moveNext(list, &info));
            EXPECT_EQ(info, nullptr);
            EXPECT_EQ(errno, VT_USBK_NO_MORE_ITEMS);
            info = reinterpret_cast<KLST_DEVINFO_HANDLE>(&list);
            EXPECT_FALSE(current(list, &info)) << "no current entry past the end";
            EXPECT_EQ(info, nullptr);
        }
        entry<KPFN_LstK_Free>(lib.module, "LstK_Free")(list);
        vt::platform::unloadLibrary(lib.module);
    }
}

}  // namespace
