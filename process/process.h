// Process-wide start-up values, the command-line rule and the single-instance
// guard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/DeviceSettings.h"
#include "platform/instance_guard.h"

namespace vt {

// Alive from start-up to the end of the process.
extern uint8_t ServiceMode;         // 1 when the command line holds "-serwis"
extern std::string StartDirectory;  // current directory at start, whole; the settings file lives there
extern DeviceSettings Settings;     // the current settings record
extern DeviceSettings SettingsScratch;

// True when "-serwis" stands anywhere in the command line (case-sensitive,
// also glued to other characters).
bool hasServiceSwitch(const std::string &commandLine);

// The command line as one text: the arguments after the program name joined by
// single spaces.
std::string joinCommandLine(int argc, char **argv);

}  // namespace vt
