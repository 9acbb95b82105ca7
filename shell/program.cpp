// Program start-up: single instance, service switch, start directory, window.
#include "shell/program.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstring>
#include <memory>
#include <string>

#include "platform/dialogs.h"
#include "platform/platform.h"
#include "platform/qt_message_pump.h"
#include "process/process.h"
#include "shell/vt_cmd.h"
#include "usblink/UsbDriverApi.h"
#include "usblink/simulator_library.h"

namespace vt {

namespace {

bool hasArgument(int argc, char **argv, const char *arg) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], arg) == 0) return true;
    return false;
}

}  // namespace

int runVtConf(int argc, char **argv) {
    if (!acquireInstanceMutex()) {
        platform::dialogs().messageBox(
            nullptr, "Information", "Aplikacja DaDevovi jest już uruchomiona. Dozwolona jest jedna instancja VtConf.",
            platform::MsgIcon::Information, platform::MsgButtons::Ok);
        return 0;
    }
    // The device the window opens is its own: vtconf-cli leaves it alone.
    useDeviceLocks(true);
    ServiceMode = hasServiceSwitch(joinCommandLine(argc, argv)) ? 1 : 0;
    // Kept whole: a path cut to a fixed length would name another directory.
    StartDirectory = platform::currentDirectory();
    if (hasArgument(argc, argv, "--simulator")) setUsbDriverLibraryFile(simulatorLibraryPath());
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--records") == 0) TVtConfMainForm::RecordsOption = argv[i + 1];

    platform::installQtMessagePumps();
    // The application's title; no display name, which Qt would append to
    // every window caption.
    QApplication::setApplicationName("VtConf");
    {
        TVtConfMainForm form;
        // A termination signal closes the window as its close box does, so the
        // exit-time device writes and the settings file still happen.
        std::unique_ptr<QSocketNotifier> terminationNotifier;
        if (int fd = platform::terminationSignalFd(); fd >= 0) {
            terminationNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(terminationNotifier.get(), &QSocketNotifier::activated, &form, [&form] {
                platform::drainTerminationSignals();
                form.close();
            });
        }
        form.show();
        QApplication::exec();
    }
    closeInstanceMutex();
    return 0;
}

}  // namespace vt
