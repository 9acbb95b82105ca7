// Device operations of a few exchanges each.
#include "protocol/device_ops.h"

#include <algorithm>

#include "protocol/command_exchange.h"
#include "status/device_text.h"

namespace vt {

namespace {
std::size_t arrived(const ResponseFrame &reply) { return std::min<std::size_t>(reply.length(), kPayloadArea); }
}  // namespace

ExchangeResult ReadStatusRecord(TVt40Port &port, DeviceStatus &status) {
    ResponseFrame reply;
    const ExchangeResult r = ExchangeForRecord(port, ReadStatus, reply, kDeviceStatusSize);
    if (r == Ok) status.take(reply.payload(), kDeviceStatusSize);
    return r;
}

ExchangeResult ReadMemoryInfoRecord(TVt40Port &port, MemoryInfo &info) {
    ResponseFrame reply;
    const ExchangeResult r = ExchangeForRecord(port, ReadMemoryInfo, reply, kMemoryInfoSize);
    if (r == Ok) info.take(reply.payload());
    return r;
}

ExchangeResult FormatMemoryAndReadInfo(TVt40Port &port, MemoryInfo &info) {
    ResponseFrame reply;
    const ExchangeResult r = ExchangeCommand(port, FormatMemory, reply);
    if (r != Ok) return r;
    return ReadMemoryInfoRecord(port, info);
}

ExchangeResult ReadFirmwareText(TVt40Port &port, std::string &text) {
    ResponseFrame reply;
    const ExchangeResult r = ExchangeCommand(port, ReadFirmware, reply);
    if (r == Ok) text = firmwareText(reply.payload(), arrived(reply));
    return r;
}

ExchangeResult ProgramDeviceSettings(TVt40Port &port, DeviceSettings &record, const ClockValue &clock) {
    SetClockFields(record, clock);
    record.set(SettingsField::AlwaysOne, 1);
    return WriteSettingsRecord(port, record);
}

}  // namespace vt
