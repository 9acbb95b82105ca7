// The window system's side of the two message pumps that the port runs while
// the user-interface thread waits for the device.
#pragma once

namespace vt::platform {

// Marks the calling thread as the user-interface thread and installs both
// pumps on the running QApplication.
void installQtMessagePumps();

}  // namespace vt::platform
