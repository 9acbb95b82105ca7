// The program's start-up steps, separate from main() so tests can run them
// with scripted dialogs inside an existing application object.
#pragma once

namespace vt {

// Single instance, service switch, start directory, main window and its event
// loop. Needs a QApplication and a dialog service; returns the exit code (0).
int runVtConf(int argc, char **argv);

}  // namespace vt
