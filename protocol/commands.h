// The dosimeter's command catalogue: codes of the first request word and the
// sub-codes of DeviceControl's single payload byte.
#pragma once

#include <cstdint>

namespace vt {

enum CommandCode : uint32_t {
    ReadSettings = 17,    // no payload; reply: 256-byte DeviceSettings
    WriteSettings = 18,   // payload: 256-byte DeviceSettings; reply not interpreted
    ReadMemoryInfo = 19,  // no payload; reply: 5 bytes of memory information
    FormatMemory = 20,    // no payload; reply not interpreted
    ReadFirmware = 21,    // no payload; reply: text ended by a zero byte
    DeviceControl = 22,   // payload: one sub-code byte; reply not interpreted
    ReadStatus = 49,      // no payload; reply: 67-byte DeviceStatus
};

enum DeviceControlCode : uint8_t {
    StartLiveMode = 4,     // live levels with the settings written just before
    StartMeasurement = 6,  // a measurement with the programmed settings
    Stop = 7,              // ends a measurement or live mode
};

}  // namespace vt
