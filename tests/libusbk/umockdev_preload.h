// Programs on the emulated USB bus run under umockdev's preload library, so that
// libusb sees the testbed; started again with it when it is missing.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define VT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VT_TEST_ASAN 1
#endif
#endif

#ifdef VT_TEST_ASAN
extern "C" void __asan_init();
#endif

namespace vt::test {

// The AddressSanitizer runtime's file when it is a shared library of its own
// (GCC links it so); empty otherwise. It must stay first in the preload list.
inline std::string sharedAsanRuntime() {
#ifdef VT_TEST_ASAN
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&__asan_init), &info) && info.dli_fname && std::strstr(info.dli_fname, ".so"))
        return info.dli_fname;
#endif
    return {};
}

// The preload list with umockdev's library added after what is there, and the
// sanitizer runtime (when shared) in front of everything.
inline std::string umockdevPreloadList(const char *current, const std::string &asanRuntime) {
    constexpr const char *kPreload = "libumockdev-preload.so.0";
    std::string value;
    if (!asanRuntime.empty() && !(current && std::strstr(current, asanRuntime.c_str()))) value = asanRuntime;
    if (current && *current) value += (value.empty() ? "" : ":") + std::string(current);
    value += (value.empty() ? "" : ":") + std::string(kPreload);
    return value;
}

// Returns only when already running under the preload library (or exec failed).
inline void runUnderUmockdevPreload(char **argv) {
    const char *preload = std::getenv("LD_PRELOAD");
    if (preload && std::strstr(preload, "libumockdev-preload")) return;
    const std::string value = umockdevPreloadList(preload, sharedAsanRuntime());
    setenv("LD_PRELOAD", value.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::perror("execv");
    std::exit(1);
}

}  // namespace vt::test
