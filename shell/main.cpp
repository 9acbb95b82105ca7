// Program entry: single instance, service switch, start directory, main window.
#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "platform/dialogs.h"
#include "platform/platform.h"
#include "platform/qt_dialogs.h"
#include "shell/process.h"
#include "shell/vt_cmd.h"
#include "usblink/UsbDriverApi.h"

namespace {

const char kUsage[] =
    "Usage: vtconf [-serwis] [--simulator] [--help]\n"
    "  -serwis      service mode: live views and the results table\n"
    "  --simulator  drive the virtual dosimeter instead of a real device\n"
    "  --help       show this text\n";

void showException(const char *what) {
    vt::platform::dialogs().messageBox(nullptr, "VtConf", what ? what : "Nieznany błąd",
                                       vt::platform::MsgIcon::Error, vt::platform::MsgButtons::Ok);
}

// Shows an exception that escapes an event handler and goes on, as the
// framework's exception box does.
class VtApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            showException(e.what());
        } catch (...) {
            showException(nullptr);
        }
        return false;
    }
};

bool hasArgument(int argc, char **argv, const char *arg) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], arg) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    if (hasArgument(argc, argv, "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    VtApplication app(argc, argv);
    vt::platform::QtDialogs dialogs;
    vt::platform::setDialogService(&dialogs);

    if (!vt::AcquireInstanceMutex()) {
        dialogs.messageBox(nullptr, "Information",
                           "Aplikacja DaDevovi jest już uruchomiona. Dozwolona jest jedna instancja VtConf.",
                           vt::platform::MsgIcon::Information, vt::platform::MsgButtons::Ok);
        return 0;
    }
    vt::ServiceMode = vt::HasServiceSwitch(vt::JoinCommandLine(argc, argv)) ? 1 : 0;
    vt::StartDirectory = vt::platform::currentDirectory().substr(0, vt::kStartDirectoryCapacity - 1);
    if (hasArgument(argc, argv, "--simulator"))
        vt::SetUsbDriverLibraryFile(vt::platform::executableDirectory() + "/" + VT_VDOSIM_FILE);

    vt::platform::markUiThread();
    vt::platform::setMessagePump([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    QApplication::setApplicationName("VtConf");
    QApplication::setApplicationDisplayName("VtConf");
    try {
        vt::TVtConfMainForm form;
        // A termination signal closes the window as its close box does, so the
        // exit-time device writes and the settings file still happen.
        std::unique_ptr<QSocketNotifier> terminationNotifier;
        if (int fd = vt::platform::terminationSignalFd(); fd >= 0) {
            terminationNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(terminationNotifier.get(), &QSocketNotifier::activated, &form, [&form] {
                vt::platform::drainTerminationSignals();
                form.close();
            });
        }
        form.show();
        app.exec();
    } catch (const std::exception &e) {
        showException(e.what());
    }
    vt::CloseInstanceMutex();
    return 0;
}
