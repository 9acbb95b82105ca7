// Program entry.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/dialogs.h"
#include "platform/qt_dialogs.h"
#include "platform/qt_texts.h"
#include "shell/program.h"

namespace {

const char kUsage[] =
    "Usage: vtconf [-serwis] [--simulator] [--records PATH] [--help]\n"
    "  -serwis      service mode: live views and the results table\n"
    "  --simulator  drive the virtual dosimeter instead of a real device\n"
    "  --records PATH\n"
    "               the calibration records file (default: $VTCONF_RECORDS, else\n"
    "               $XDG_DATA_HOME/vtconf/records.sqlite)\n"
    "  --help       show this text\n";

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
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    VtApplication app(argc, argv);
    vt::platform::installPolishQtTexts();
    vt::platform::QtDialogs dialogs;
    vt::platform::setDialogService(&dialogs);
    try {
        vt::runVtConf(argc, argv);
    } catch (const std::exception &e) {
        showException(e.what());
    } catch (...) {
        showException(nullptr);
    }
    vt::platform::setDialogService(nullptr);
    return 0;
}
