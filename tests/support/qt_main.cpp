// Test main for window tests: Qt's offscreen platform, scripted dialogs, a
// private lock directory, and the user-interface thread marked for the port.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "platform/qt_message_pump.h"
#include "tests/support/test_os.h"
#include "tests/support/window_fixture.h"

int main(int argc, char **argv) {
    vt::test::SetEnv("QT_QPA_PLATFORM", "offscreen");
    // A runtime directory of its own, so the instance lock never meets a
    // running program's (on Linux; Windows names its locks in the session).
    if (const std::string runtimeDir = vt::test::MakeTempDir("vtconf-test-runtime"); !runtimeDir.empty())
        vt::test::SetEnv("XDG_RUNTIME_DIR", runtimeDir);
    QApplication app(argc, argv);
    vt::platform::installQtMessagePumps();
    vt::platform::setDialogService(&vt::test::Dialogs());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
