// The few texts that name the system's own things (where the driver comes
// from, where the user's data live): one table, a column per system.
#pragma once

#include "platform/platform.h"

namespace vt::platform {

enum class SystemText {
    DriverToInstall,  // what to do when the driver library cannot be loaded
    RecordsVariable,  // the variable that names the records file
    RecordsDefault,   // where the records file lives unless named
    RecordsNoPlace,   // the variables that name no place for the records
};

const char *systemText(SystemText text, System system = thisSystem());

}  // namespace vt::platform
