// The command table: every command's name, options, help and handler. The
// parser, --help and the README's synopsis all come from it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>

#include "process/long_options.h"

namespace vt::cli {

class Context;
using Handler = int (*)(Context &);

using Option = LongOption;

struct Command {
    const char *name;       // one or two words, e.g. "status", "settings set"
    const char *arguments;  // positional arguments, for the synopsis ("" when none)
    std::size_t minArgs, maxArgs;
    std::span<const Option> options;
    const char *summary;    // one line for the command list
    const char *help;       // what --help adds below the synopsis
    Handler handler;
    void (*extraHelp)(std::FILE *) = nullptr;  // more help, generated from another table
};

std::span<const Command> Commands();
// The options every command takes (--simulator, --serial, ...).
std::span<const Option> GlobalOptions();

// ---- handlers, one file per family ----
int StatusCommand(Context &);          // status_commands.cpp
int MemoryCommand(Context &);
int FormatCommand(Context &);
int StartCommand(Context &);
int StopCommand(Context &);
int SettingsShowCommand(Context &);    // settings_commands.cpp
int SettingsSetCommand(Context &);
int SettingsSaveCommand(Context &);
int SettingsLoadCommand(Context &);
int ClockSyncCommand(Context &);
int LogCommand(Context &);             // log_command.cpp
int CalibrateCommand(Context &);       // calibrate_command.cpp
int RecordsCommand(Context &);         // records_command.cpp
int ListCommand(Context &);            // fleet_commands.cpp
int PrepareCommand(Context &);

}  // namespace vt::cli
