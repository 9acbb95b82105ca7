// Test main for window tests: Qt's offscreen platform, scripted dialogs, a
// private lock directory, and the user-interface thread marked for the port.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "platform/qt_message_pump.h"
#include "tests/support/window_fixture.h"

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A runtime directory of its own, so the instance lock never meets a
    // running program's.
    char runtimeDir[] = "/tmp/vtconf-test-runtime-XXXXXX";
    if (mkdtemp(runtimeDir)) setenv("XDG_RUNTIME_DIR", runtimeDir, 1);
    QApplication app(argc, argv);
    vt::platform::installQtMessagePumps();
    vt::platform::setDialogService(&vt::test::Dialogs());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
