// Recording, export and the memory display arrive later; until then these do
// nothing.
#include "shell/vt_cmd.h"

namespace vt {

void TVtConfMainForm::AppendResultsRow() {}
void TVtConfMainForm::ExportResults() {}
void TVtConfMainForm::DeleteResultsRow() {}
void TVtConfMainForm::Button1Click() {}

}  // namespace vt
