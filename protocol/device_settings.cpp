// Reading the device's settings into the editor and programming the editor's
// settings into the device.
#include "protocol/command_exchange.h"
#include "protocol/device_ops.h"
#include "shell/vt_cmd.h"

namespace vt {

void TVtConfMainForm::ReadSettingsFromDevice() {
    if (!portLinkOpen(Port)) return;
    DeviceSettings record;
    if (readSettingsRecord(*Port, record) != Ok) return;
    Settings = record;
    ShowSettings(Settings);
    NoteEditorOrigin(EditorOrigin::Device);
    UpdateProgramButton();
}

bool TVtConfMainForm::ProgramSettings() {
    // The file keeps the settings from before this programming.
    SaveSettingsFile();
    if (!portLinkOpen(Port)) return false;
    // Built on a copy, so that a days text that is no number leaves the record as it was.
    DeviceSettings record = Settings;
    if (!TakeEditorIntoRecord(record)) return false;
    Settings = record;
    const ExchangeResult written = programDeviceSettings(*Port, Settings, CurrentClock());
    SettingsScratch = Settings;
    if (written == Ok) LevelsEdited = false;
    return written == Ok;
}

}  // namespace vt
