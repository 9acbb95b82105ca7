// status, memory, format, start, stop.
#include <string>

#include "cli/context.h"
#include "cli/json_output.h"
#include "protocol/command_exchange.h"
#include "protocol/device_ops.h"
#include "protocol/settings_rules.h"
#include "results/MemoryInfo.h"
#include "status/DeviceStatus.h"
#include "status/device_text.h"
#include "status/status_rules.h"
#include "text/cp1250.h"

namespace vt::cli {

namespace {

// English names of the DeviceState codes 0 to 7.
constexpr const char *kStateNames[] = {"power off",   "finished",  "running",       "warm-up",
                                       "calibration", "streaming", "start trigger", "stop trigger"};

const char *cellTempName(CellTemp t) {
    switch (t) {
    case CellTemp::NoCharger: return "not judged without a charger";
    case CellTemp::TooLow: return "too low for charging";
    case CellTemp::Ok: return "good";
    case CellTemp::TooHigh: return "too high for charging";
    case CellTemp::Unknown: break;
    }
    return "unknown";
}

Json memoryJson(const MemoryInfo &info) {
    const MemoryWords w = memoryWordsOf(info);
    return {{"state", w.state},
            {"file_system", w.fileSystem},
            {"size_mb", unsigned(info.capacity() / kSectorsPerMegabyte)},
            {"sectors", unsigned(info.capacity())}};
}

void printMemory(Context &c, const MemoryInfo &info, bool json) {
    const MemoryWords w = memoryWordsOf(info);
    if (json) {
        std::fputs(jsonText(memoryJson(info)).c_str(), c.out());
    } else {
        std::fprintf(c.out(), "memory       %s\nfile system  %s\nsize         %s\n", w.state.c_str(),
                     w.fileSystem.c_str(), memoryTexts(info).size.c_str());
    }
}

int readStatus(Context &c, DeviceStatus &status) {
    return readStatusRecord(c.port(), status) == Ok ? 0 : c.deviceLost();
}

// Start and stop: only in the states where the window offers them.
int control(Context &c, DeviceControlCode code) {
    if (int rc = c.openDevice()) return rc;
    DeviceStatus status;
    if (int rc = readStatus(c, status)) return rc;
    const DeviceStateInfo &info = deviceStateInfo(status.state());
    const bool start = code == StartMeasurement;
    if (!(start ? info.startEnabled : info.stopEnabled))
        return c.fail(kExitDevice, "the dosimeter is " + stateName(status.state()),
                      start ? "a measurement starts only when the device is finished"
                            : "only a running measurement can be stopped");
    if (sendDeviceControl(c.port(), code) != Ok) return c.deviceLost();
    if (int rc = readStatus(c, status)) return rc;
    std::fprintf(c.out(), "state        %s\n", stateName(status.state()).c_str());
    return kExitDone;
}

}  // namespace

MemoryWords memoryWordsOf(const MemoryInfo &info) {
    const MemoryTexts t = memoryTexts(info);
    if (info.fatType() != 0) return {"initialised", "FAT" + std::to_string(info.fatType())};
    return {t.formatAllowed ? "no valid file system" : "physically damaged", "none"};
}

std::string stateName(uint8_t code) { return code < std::size(kStateNames) ? kStateNames[code] : "unknown"; }

int requireDeviceState(Context &c, bool (*allowed)(uint8_t), const char *todo) {
    DeviceStatus status;
    if (int rc = readStatus(c, status)) return rc;
    if (allowed(status.state())) return 0;
    return c.fail(kExitDevice, "the dosimeter is " + stateName(status.state()), todo);
}

bool settingsWritable(uint8_t state) { return programButtonEnabled(false, false, true, state); }
bool liveModeAllowed(uint8_t state) { return deviceStateInfo(state).liveTabs == LiveTabs::Show; }

int statusCommand(Context &c) {
    if (int rc = c.openDevice()) return rc;
    DeviceStatus status;
    std::string firmware;
    MemoryInfo memory;
    if (int rc = readStatus(c, status)) return rc;
    if (readFirmwareText(c.port(), firmware) != Ok || readMemoryInfoRecord(c.port(), memory) != Ok)
        return c.deviceLost();

    const std::string device = cp1250ToUtf8(c.port().DeviceDescription);
    const std::string serial = shownSerial(c.port().SerialText);
    const uint8_t state = status.state();
    const uint32_t seconds = status.seconds();
    // The battery reading settles during the first seconds of a run.
    const bool batteryKnown = seconds > kBatterySettleSeconds;
    const int battery = batteryBar(status.battery(), seconds);
    const bool charger = status.charger() != 0;
    const CellTemp cell = cellTempJudgement(status.charger(), status.cellTemp());

    if (c.has("json")) {
        const Json j = {{"device", device},
                        {"serial", serial},
                        {"firmware", cp1250ToUtf8(firmware)},
                        {"state", stateName(state)},
                        {"state_code", unsigned(state)},
                        {"elapsed_s", unsigned(seconds)},
                        {"elapsed", elapsedText(seconds)},
                        {"battery_percent", batteryKnown ? Json(battery) : Json(nullptr)},
                        {"charger", charger},
                        {"cell_temperature", cellTempName(cell)},
                        {"cell_temperature_raw", unsigned(status.cellTemp())},
                        {"memory", memoryJson(memory)}};
        std::fputs(jsonText(j).c_str(), c.out());
        return kExitDone;
    }
    std::fprintf(c.out(),
                 "device       %s\nserial       %s\nfirmware     %s\nstate        %s\nelapsed      %s\n"
                 "battery      %s\ncharger      %s\ncell temp.   %s\n",
                 device.c_str(), serial.c_str(), cp1250ToUtf8(firmware).c_str(), stateName(state).c_str(),
                 elapsedText(seconds).c_str(),
                 batteryKnown ? (std::to_string(battery) + " %").c_str() : "not known yet (run under 3 s)",
                 charger ? "connected" : "not connected", cellTempName(cell));
    printMemory(c, memory, false);
    return kExitDone;
}

int memoryCommand(Context &c) {
    if (int rc = c.openDevice()) return rc;
    MemoryInfo memory;
    if (readMemoryInfoRecord(c.port(), memory) != Ok) return c.deviceLost();
    printMemory(c, memory, c.has("json"));
    return kExitDone;
}

int formatCommand(Context &c) {
    if (!c.has("yes"))
        return c.fail(kExitUsage, "formatting erases all data in the dosimeter's memory", "add --yes to confirm");
    if (int rc = c.openDevice()) return rc;
    DeviceStatus status;
    MemoryInfo memory;
    if (int rc = readStatus(c, status)) return rc;
    if (!deviceStateInfo(status.state()).formatEnabled)
        return c.fail(kExitDevice, "the dosimeter is " + stateName(status.state()),
                      "the memory can be formatted only when the device is finished");
    if (readMemoryInfoRecord(c.port(), memory) != Ok) return c.deviceLost();
    if (!memoryTexts(memory).formatAllowed)
        return c.fail(kExitDevice, "the dosimeter's memory is physically damaged", "formatting is refused");
    c.note("formatting the memory ...");
    if (formatMemoryAndReadInfo(c.port(), memory) != Ok) return c.deviceLost();
    printMemory(c, memory, false);
    return kExitDone;
}

int startCommand(Context &c) { return control(c, StartMeasurement); }
int stopCommand(Context &c) { return control(c, Stop); }

}  // namespace vt::cli
