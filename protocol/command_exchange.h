// The device's commands on the port, one exchange each. The caller checks
// portLinkOpen first; every result is the port's (0 success).
#pragma once

#include "protocol/DeviceSettings.h"
#include "protocol/commands.h"
#include "usblink/TVt40Port.h"

namespace vt {

inline bool portLinkOpen(const TVt40Port *port) { return port && port->LinkState == LinkOpen; }

// A command without request payload (ReadMemoryInfo, ReadFirmware, ReadStatus);
// the reply is left in `reply`.
ExchangeResult exchangeCommand(TVt40Port &port, CommandCode code, ResponseFrame &reply);
// A command whose reply stands for a record of `recordSize` bytes. A reply
// that carries fewer is a bad reply: the port ends the link as for a short
// read (PayloadReadShort), and nothing may take zeros or stale bytes for it.
ExchangeResult exchangeForRecord(TVt40Port &port, CommandCode code, ResponseFrame &reply, std::size_t recordSize);
// ReadSettings: on success the reply's first 256 payload bytes are the record.
ExchangeResult readSettingsRecord(TVt40Port &port, DeviceSettings &record);
// WriteSettings with the whole 256-byte record.
ExchangeResult writeSettingsRecord(TVt40Port &port, const DeviceSettings &record);
// DeviceControl with its one sub-code byte.
ExchangeResult sendDeviceControl(TVt40Port &port, DeviceControlCode code);

}  // namespace vt
