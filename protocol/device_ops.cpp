// Device operations of a few exchanges each.
#include "protocol/device_ops.h"

#include <algorithm>

#include "protocol/command_exchange.h"
#include "status/device_text.h"

namespace vt {

namespace {
std::size_t arrived(const ResponseFrame &reply) { return std::min<std::size_t>(reply.length(), kPayloadArea); }
}  // namespace

ExchangeResult readStatusRecord(TVt40Port &port, DeviceStatus &status) {
    ResponseFrame reply;
    const ExchangeResult r = exchangeForRecord(port, ReadStatus, reply, kDeviceStatusSize);
    if (r == Ok) status.take(reply.payload(), kDeviceStatusSize);
    return r;
}

ExchangeResult readMemoryInfoRecord(TVt40Port &port, MemoryInfo &info) {
    ResponseFrame reply;
    const ExchangeResult r = exchangeForRecord(port, ReadMemoryInfo, reply, kMemoryInfoSize);
    if (r == Ok) info.take(reply.payload());
    return r;
}

ExchangeResult formatMemoryAndReadInfo(TVt40Port &port, MemoryInfo &info) {
    ResponseFrame reply;
    const ExchangeResult r = exchangeCommand(port, FormatMemory, reply);
    if (r != Ok) return r;
    return readMemoryInfoRecord(port, info);
}

ExchangeResult readFirmwareText(TVt40Port &port, std::string &text) {
    ResponseFrame reply;
    const ExchangeResult r = exchangeCommand(port, ReadFirmware, reply);
    if (r == Ok) text = firmwareText(reply.payload(), arrived(reply));
    return r;
}

ExchangeResult programDeviceSettings(TVt40Port &port, DeviceSettings &record, const ClockValue &clock) {
    setClockFields(record, clock);
    record.set(SettingsField::AlwaysOne, 1);
    return writeSettingsRecord(port, record);
}

}  // namespace vt
