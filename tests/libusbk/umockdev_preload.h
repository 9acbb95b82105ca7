// Programs on the emulated USB bus run under umockdev's preload library, so that
// libusb sees the testbed; started again with it when it is missing.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vt::test {

// Returns only when already running under the preload library (or exec failed).
inline void runUnderUmockdevPreload(char **argv) {
    constexpr const char *kPreload = "libumockdev-preload.so.0";
    const char *preload = std::getenv("LD_PRELOAD");
    if (preload && std::strstr(preload, "libumockdev-preload")) return;
    const std::string value = preload && *preload ? std::string(kPreload) + ":" + preload : kPreload;
    setenv("LD_PRELOAD", value.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::perror("execv");
    std::exit(1);
}

}  // namespace vt::test
