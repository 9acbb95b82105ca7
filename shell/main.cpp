// Program entry.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/platform.h"
#include "platform/qt_dialogs.h"
#include "platform/qt_texts.h"
#include "platform/system_texts.h"
#include "shell/program.h"

namespace {

void printUsage() {
    std::printf(
        "Usage: vtconf [-serwis] [--simulator] [--records PATH] [--help]\n"
        "  -serwis      service mode: live views and the results table\n"
        "  --simulator  drive the virtual dosimeter instead of a real device\n"
        "  --records PATH\n"
        "               the calibration records file (default: %s, else\n"
        "               %s)\n"
        "  --help       show this text\n",
        vt::platform::systemText(vt::platform::SystemText::RecordsVariable),
        vt::platform::systemText(vt::platform::SystemText::RecordsDefault));
}

void showException(const char *what) {
    vt::platform::dialogs().messageBox(nullptr, "VtConf", what ? what : "Nieznany błąd", vt::platform::MsgIcon::Error,
                                       vt::platform::MsgButtons::Ok);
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

}  // namespace

int main(int argc, char **argv) {
    vt::platform::restrictLibrarySearch();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0) {
            printUsage();
            return 0;
        }
    VtApplication app(argc, argv);
    vt::platform::installPolishQtTexts();
    vt::platform::QtDialogs dialogs;
    vt::platform::setDialogService(&dialogs);
    // The arguments in UTF-8: on Windows from the UTF-16 command line, so that
    // a --records path beyond the code page stays whole.
    std::vector<std::string> args = vt::platform::commandLineArguments(argc, argv);
    std::vector<char *> utf8;
    for (std::string &a : args) utf8.push_back(a.data());
    utf8.push_back(nullptr);
    try {
        vt::runVtConf(int(args.size()), utf8.data());
    } catch (const std::exception &e) {
        showException(e.what());
    } catch (...) {
        showException(nullptr);
    }
    vt::platform::setDialogService(nullptr);
    return 0;
}
