// The device's commands on the port, one exchange each.
#include "protocol/command_exchange.h"

#include <algorithm>

namespace vt {

ExchangeResult exchangeCommand(TVt40Port &port, CommandCode code, ResponseFrame &reply) {
    CommandFrame command;
    command.set(code);
    return exchange(port, command, reply);
}

ExchangeResult exchangeForRecord(TVt40Port &port, CommandCode code, ResponseFrame &reply, std::size_t recordSize) {
    const ExchangeResult r = exchangeCommand(port, code, reply);
    if (r != Ok || reply.length() >= recordSize) return r;
    port.RejectReply();
    return PayloadReadShort;
}

ExchangeResult readSettingsRecord(TVt40Port &port, DeviceSettings &record) {
    ResponseFrame reply;
    const ExchangeResult r = exchangeForRecord(port, ReadSettings, reply, kSettingsSize);
    if (r == Ok) std::copy_n(reply.payload(), kSettingsSize, record.bytes.begin());
    return r;
}

ExchangeResult writeSettingsRecord(TVt40Port &port, const DeviceSettings &record) {
    CommandFrame command;
    command.set(WriteSettings, record.bytes.data(), uint32_t(kSettingsSize));
    ResponseFrame reply;
    return exchange(port, command, reply);
}

ExchangeResult sendDeviceControl(TVt40Port &port, DeviceControlCode code) {
    const uint8_t subCode = code;
    CommandFrame command;
    command.set(DeviceControl, &subCode, 1);
    ResponseFrame reply;
    return exchange(port, command, reply);
}

}  // namespace vt
