// What a command handler gets: its parsed command line, the streams and clock
// of the run, error reporting, and the device session.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/command_table.h"
#include "protocol/DeviceSettings.h"
#include "results/MemoryInfo.h"
#include "records/recorder.h"
#include "usblink/TVt40Port.h"

namespace vt::cli {

class Context {
public:
    Context(Environment env, const Command &command, bool simulator)
        : env_(std::move(env)), command_(command), simulator_(simulator) {}
    ~Context();

    const Command &command() const { return command_; }
    std::vector<std::string> args;
    std::map<std::string, std::string> options;  // given options; flags hold ""
    std::vector<std::string> serials;            // --serial, in order, each once

    bool has(const std::string &option) const { return options.count(option) != 0; }
    std::optional<std::string> option(const std::string &name) const;

    const Environment &env() const { return env_; }
    std::FILE *out() const { return env_.out; }
    std::FILE *err() const { return env_.err; }
    std::time_t now() const { return env_.now(); }
    // Waits up to `ms`; true when the run is asked to end (a signal).
    bool wait(unsigned ms) const { return env_.wait(ms); }
    // Milliseconds between status polls: twice a second, so that no device
    // second is missed, unless the hidden --poll-ms says otherwise.
    unsigned pollMs() const;

    // One line on the error stream, "vtconf-cli: <what>; <todo>"; returns code.
    int fail(int code, const std::string &what, const std::string &todo = {}) const;
    // A progress or notice line on the error stream.
    void note(const std::string &text) const;
    // A line on the error stream that names the program, "vtconf-cli: <text>".
    void remark(const std::string &text) const;

    // ---- the device ----
    // Binds the driver library and opens the one dosimeter the command works
    // on: the one --serial names, or the only one attached (with several and
    // no --serial it refuses, sending nothing). 0, or the exit code after its
    // message.
    int openDevice();
    // Binds the driver library (once). 0, or the exit code after its message.
    int bindDriver();
    // Every attached dosimeter (after bindDriver).
    std::vector<AttachedDevice> attached() const;
    // Closes the open device, if any, and opens the one with this serial
    // number (the list entry's text). 0, or the exit code; the message is
    // left to the caller when `quiet`.
    int openSerial(const std::string &serial, bool quiet = false);
    // Why the last openSerial failed, in a few words (quiet mode).
    const std::string &openFailure() const { return openFailure_; }
    TVt40Port &port() { return *port_; }
    bool linkOpen() const;
    // One hot-plug step; true when the device is open afterwards.
    bool probe();
    // The message and code for an exchange that failed.
    int deviceLost() const;
    // The open device's serial number as shown, and its firmware (read at the open).
    const std::string &serial() const { return serial_; }
    const std::string &firmware() const { return firmware_; }

    // ---- the calibration records ----
    std::string recordsPath;  // --records; empty: VTCONF_RECORDS or the default
    records::Recorder &recorder();
    // Prints the recorder's one warning, if it has one.
    void recordsWarning() const;
    // At the end of the run: what did not reach the department store
    // ("queued, N waiting"), unless the command said it itself.
    void finishRecords() const;
    void quietDepartment() { departmentSaid_ = true; }

private:
    Environment env_;
    const Command &command_;
    bool simulator_;
    bool quiet_ = false;  // installed the silent dialog service
    std::unique_ptr<TVt40Port> port_;
    std::string openFailure_;
    std::string serial_, firmware_;
    std::unique_ptr<records::Recorder> recorder_;
    bool departmentSaid_ = false;
};

// The memory's state ("initialised", "no valid file system", "physically
// damaged") and file system ("FAT16", "none").
struct MemoryWords {
    std::string state, fileSystem;
};
MemoryWords memoryWordsOf(const MemoryInfo &info);
// A settings file checked as the editor checks it; nullopt (after the error
// line, exit 1) when it cannot be read or fails the check.
std::optional<DeviceSettings> readSettingsFile(const Context &c, const std::string &path);

// --lref of a calibration or, with `check`, of a check: 0 with the level in
// `lref`, or exit 1 after the error line.
int readLref(const Context &c, bool check, double &lref);

// A calibrator's level, a check's deviation or drift as every text of it
// shows it (dB to hundredths; `sign` puts + before a positive one).
std::string checkLevel(double db, bool sign = false);

// The record's clock, "YYYY-MM-DD<separator>HH:MM:SS".
std::string clockText(const DeviceSettings &record, char separator);

// English name of a DeviceState code.
std::string stateName(uint8_t code);
// Reads the device's state and refuses (exit 4, saying `todo`) unless
// allowed(state); 0 when allowed.
int requireDeviceState(Context &c, bool (*allowed)(uint8_t state), const char *todo);
// The window's rules: settings are programmed only while the device is idle;
// live mode runs only while it reports Finished.
bool settingsWritable(uint8_t state);
bool liveModeAllowed(uint8_t state);

// printf into a std::string.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vt::cli
