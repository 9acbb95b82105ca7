// Process-wide values and the command-line rules.
#include "process/process.h"

namespace vt {

uint8_t ServiceMode = 0;
std::string StartDirectory;
DeviceSettings Settings;
DeviceSettings SettingsScratch;

bool hasServiceSwitch(const std::string &commandLine) {
    static constexpr char kSwitch[] = "-serwis";
    const std::size_t n = sizeof kSwitch - 1;
    for (std::size_t i = 0; i < commandLine.size(); ++i)
        if (commandLine[i] == '-' && commandLine.compare(i, n, kSwitch) == 0) return true;
    return false;
}

std::string joinCommandLine(int argc, char **argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

}  // namespace vt
