// Reading the device's settings into the editor and programming the editor's
// settings into the device.
#include <algorithm>

#include "protocol/command_exchange.h"
#include "shell/vt_cmd.h"

namespace vt {

ExchangeResult ExchangeCommand(TVt40Port &port, CommandCode code, ResponseFrame &reply) {
    CommandFrame command;
    command.set(code);
    return Exchange(port, command, reply);
}

ExchangeResult ReadSettingsRecord(TVt40Port &port, DeviceSettings &record) {
    ResponseFrame reply;
    const ExchangeResult r = ExchangeCommand(port, ReadSettings, reply);
    if (r == Ok) std::copy_n(reply.payload(), kSettingsSize, record.bytes.begin());
    return r;
}

ExchangeResult WriteSettingsRecord(TVt40Port &port, const DeviceSettings &record) {
    CommandFrame command;
    command.set(WriteSettings, record.bytes.data(), uint32_t(kSettingsSize));
    ResponseFrame reply;
    return Exchange(port, command, reply);
}

ExchangeResult SendDeviceControl(TVt40Port &port, DeviceControlCode code) {
    const uint8_t subCode = code;
    CommandFrame command;
    command.set(DeviceControl, &subCode, 1);
    ResponseFrame reply;
    return Exchange(port, command, reply);
}

void TVtConfMainForm::ReadSettingsFromDevice() {
    if (!PortLinkOpen(Port)) return;
    DeviceSettings record;
    if (ReadSettingsRecord(*Port, record) != Ok) return;
    Settings = record;
    ShowSettings(Settings);
    UpdateProgramButton();
}

void TVtConfMainForm::ProgramSettings() {
    // The file keeps the settings from before this programming.
    SaveSettingsFile();
    if (!PortLinkOpen(Port)) return;
    // Built on a copy, so that a days text that is no number leaves the record as it was.
    DeviceSettings record = Settings;
    FillClockFields(record);
    if (!TakeEditorIntoRecord(record)) return;
    Settings = record;
    SettingsScratch = Settings;
    if (WriteSettingsRecord(*Port, Settings) == Ok) LevelsEdited = false;
}

}  // namespace vt
