// Renders every tab of the main window offscreen into PNG files, without and
// with service mode: screenshots/tab<N>-<caption>[-serwis].png.
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "platform/dialogs.h"
#include "shell/process.h"
#include "shell/vt_cmd.h"
#include "usblink/UsbDriverApi.h"

namespace {

constexpr int kTabCount = 5;
constexpr int TabResults = 4;
const char *const kFileNames[kTabCount] = {"ustawienia", "zegar", "kalibracja", "informacje", "pomiar"};

// Renders the five tabs of one window; false when a file could not be written.
bool renderTabs(const QDir &out, bool serviceMode) {
    QTemporaryDir startDir;  // the window reads and writes its settings file here
    vt::StartDirectory = startDir.path().toStdString();
    vt::ServiceMode = serviceMode ? 1 : 0;
    vt::TVtConfMainForm form;
    form.UsbInitTimer1->stop();
    form.RtcTimer1->stop();
    form.show();
    bool ok = true;
    for (int tab = 0; tab < kTabCount; ++tab) {
        // The tabs a connected device shows; the results tab also when it is the one drawn.
        for (int t = 0; t < kTabCount; ++t) form.ShowTab(t, t != TabResults || serviceMode || t == tab);
        form.SetActiveTab(tab);
        QApplication::processEvents();
        const QString file = out.filePath(QStringLiteral("tab%1-%2%3.png")
                                              .arg(tab)
                                              .arg(QLatin1String(kFileNames[tab]))
                                              .arg(serviceMode ? QStringLiteral("-serwis") : QString()));
        if (!form.grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            ok = false;
        } else {
            std::printf("%s\n", qPrintable(file));
        }
    }
    form.close();
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    vt::platform::ScriptedDialogs dialogs;  // no box may wait for a user
    vt::platform::setDialogService(&dialogs);
    vt::SetUsbDriverLibraryFile(VT_VDOSIM_PATH);

    const QString outPath = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VT_SCREENSHOT_DIR);
    QDir out;
    if (!out.mkpath(outPath)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outPath));
        return 1;
    }
    out.setPath(outPath);
    const bool ok = renderTabs(out, false) && renderTabs(out, true);
    return ok ? 0 : 1;
}
