// The formatting worker arrives with memory formatting; until then there is none
// and it is never busy.
#include "shell/vt_cmd.h"

namespace vt {

bool TVtConfMainForm::WorkerBusy() const { return false; }
void TVtConfMainForm::StopWorker() {}

}  // namespace vt
