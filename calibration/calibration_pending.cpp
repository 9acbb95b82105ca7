// Live levels and calibration arrive later; until then entering the live tabs
// starts nothing and their buttons do nothing.
#include "shell/vt_cmd.h"

namespace vt {

void TVtConfMainForm::EnterLiveMode() {}
void TVtConfMainForm::RenderLiveLevels() {}
void TVtConfMainForm::ShowLiveWindow() {}
void TVtConfMainForm::SendLiveMode() {}
void TVtConfMainForm::RunCalibration() {}
void TVtConfMainForm::ComboBox13Change() {}
void TVtConfMainForm::ComboBox14Change() {}
void TVtConfMainForm::ComboBox15Change() {}

}  // namespace vt
