// vtconf-report entry: Qt GUI for the PDF's painting, on the offscreen
// platform unless told otherwise, so that no display is needed.
#include <QGuiApplication>
#include <cstdlib>

#include "report/report_cli.h"

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt's own options (-platform ...) are not ours: give Qt only the name.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    return vt::report::run(argc, argv);
}
