// Resident memory of this process, for the soak tools' start and end figures.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace vt::test {

// VmRSS in kB; -1 when /proc does not tell.
inline long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace vt::test
