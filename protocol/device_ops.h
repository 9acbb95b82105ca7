// Device operations of a few exchanges each, shared by the window and the
// command-line tool. The caller checks portLinkOpen first; every result is the
// port's (0 success), and a failed step ends the operation.
#pragma once

#include <string>

#include "protocol/DeviceSettings.h"
#include "protocol/settings_rules.h"
#include "results/MemoryInfo.h"
#include "status/DeviceStatus.h"
#include "usblink/TVt40Port.h"

namespace vt {

// ReadStatus into `status`; a reply shorter than the record is a bad reply
// (the link ends) and leaves `status` as it was.
ExchangeResult readStatusRecord(TVt40Port &port, DeviceStatus &status);
// ReadMemoryInfo: the reply's first 5 payload bytes (fewer: a bad reply).
ExchangeResult readMemoryInfoRecord(TVt40Port &port, MemoryInfo &info);
// FormatMemory (its reply is the end of formatting), then ReadMemoryInfo.
ExchangeResult formatMemoryAndReadInfo(TVt40Port &port, MemoryInfo &info);
// ReadFirmware: the text up to its zero byte (code page 1250).
ExchangeResult readFirmwareText(TVt40Port &port, std::string &text);
// WriteSettings of `record` with the clock fields set to `clock` and
// AlwaysOne 1 (the record keeps them).
ExchangeResult programDeviceSettings(TVt40Port &port, DeviceSettings &record, const ClockValue &clock);

}  // namespace vt
