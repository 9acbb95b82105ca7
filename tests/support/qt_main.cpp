// Test main for window tests: Qt's offscreen platform, scripted dialogs, a
// private lock directory, and the user-interface thread marked for the port.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "tests/support/window_fixture.h"

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char lockDir[] = "/tmp/vtconf-test-lock-XXXXXX";
    if (mkdtemp(lockDir)) setenv("VTCONF_LOCK_DIR", lockDir, 1);
    QApplication app(argc, argv);
    vt::platform::markUiThread();
    vt::platform::setMessagePump([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    vt::platform::setDialogService(&vt::test::Dialogs());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
