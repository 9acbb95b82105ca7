// Renders every tab of the main window offscreen into PNG files, without and
// with service mode: screenshots/tab<N>-<caption>[-serwis].png.
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "exposure/level_history_window.h"
#include "survey/survey_window.h"
#include "drivers/vdosim/vdosim_control.h"
#include "platform/dialogs.h"
#include "process/process.h"
#include "shell/vt_cmd.h"
#include "usblink/UsbDriverApi.h"
#include "widgets/level_chart.h"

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

// "Kalibracja" and "Informacje" with the virtual dosimeter connected: the live
// level on a 94 dB calibrator, the check's group after one check, the serial
// beside the firmware, and the line under the tabs.
// tab2-kalibracja-polaczony.png, tab3-informacje-polaczony.png.
bool renderConnected(const QDir &out) {
    QTemporaryDir startDir;
    vt::StartDirectory = startDir.path().toStdString();
    vt::ServiceMode = 0;
    // The check's record goes to a file of this run, never the user's.
    qputenv("VTCONF_RECORDS", startDir.filePath(QStringLiteral("records.sqlite")).toLocal8Bit());
    vdosim_reset();
    vdosim_set_step_mode(1);
    vdosim_set_calibrator(94.0);
    vdosim_set_sensitivity_error(0.2);
    vt::TVtConfMainForm form;
    form.UsbInitTimer1->stop();
    form.RtcTimer1->stop();
    form.show();
    form.UsbInitTimer1Timer();  // connects
    form.SetActiveTab(2);
    form.PageControl1Change();  // the scripted question answers Yes: live mode starts
    form.MeterResultsTimer1->stop();
    if (!form.LiveModeOn) return false;
    form.CalibrationWaitHook = [&form] { form.MeterResultsTimer1Timer(); };
    for (int s = 0; s < 3; ++s) form.MeterResultsTimer1Timer();
    form.RunCheck();
    form.MeterResultsTimer1->stop();
    for (int s = 0; s < 3; ++s) form.MeterResultsTimer1Timer();
    bool ok = true;
    for (int tab : {2, 3}) {
        if (tab == 3) {
            form.SetActiveTab(3);
            form.PageControl1Change();
        }
        QApplication::processEvents();
        const QString file = out.filePath(
            QStringLiteral("tab%1-%2-polaczony.png").arg(tab).arg(QLatin1String(kFileNames[tab])));
        ok = form.grab().save(file) && ok;
        std::printf("%s\n", qPrintable(file));
    }
    form.close();
    qunsetenv("VTCONF_RECORDS");
    return ok;
}

// The level history window after a quarter of an hour on the virtual
// dosimeter (one status poll a simulated second): ambient noise, a calibrator
// at 94 dB while a check runs (its seconds marked as the calibrator's),
// louder work with bursts. level-history.png.
int64_t g_replayMs = 0;
int64_t replayClock() { return g_replayMs; }

bool renderLevelHistory(const QDir &out) {
    QTemporaryDir startDir;
    vt::StartDirectory = startDir.path().toStdString();
    vt::ServiceMode = 1;  // the weighting can be chosen
    vdosim_reset();
    vdosim_set_step_mode(1);
    vt::TVtConfMainForm form;
    form.UsbInitTimer1->stop();
    form.RtcTimer1->stop();
    form.UsbInitTimer1Timer();  // connects
    form.SetActiveTab(2);
    form.PageControl1Change();  // the scripted question answers Yes: live mode starts
    form.MeterResultsTimer1->stop();
    if (!form.LiveModeOn) return false;
    form.ComboBox15->setCurrentIndex(1);  // "Okno 2"
    form.ComboBox15Change();
    form.MeterResultsTimer1->stop();
    g_replayMs = QDateTime(QDate(2026, 12, 14), QTime(9, 0, 0)).toMSecsSinceEpoch();
    vt::setLevelHistoryClock(replayClock);
    // A weighting changed to C and back (service mode's selectors), and the
    // event loop held for 8 s (a question left open): missed seconds.
    enum Action { None, WeightingC, WeightingA, Held };
    struct Phase {
        int seconds;
        double db;
        bool calibrator;
        Action action;
    } const phases[] = {{300, 72, false, None}, {150, 94, true, None},     {60, 68, false, None},
                        {180, 86, false, None}, {0, 0, false, WeightingC}, {20, 104, false, None},
                        {120, 83, false, None}, {0, 0, false, WeightingA}, {0, 0, false, Held},
                        {15, 108, false, None}, {120, 78, false, None}};
    for (const Phase &ph : phases) {
        if (ph.action == WeightingC || ph.action == WeightingA) {
            form.ComboBox13->setCurrentIndex(ph.action == WeightingC ? 1 : 0);
            form.ComboBox13Change();
            form.MeterResultsTimer1->stop();
            continue;
        }
        if (ph.action == Held) {
            vdosim_set_seconds(vt::StatusBuffer.seconds() + 8);
            g_replayMs += 8000;
            continue;
        }
        ph.calibrator ? vdosim_set_calibrator(ph.db) : vdosim_set_ambient(ph.db);
        // The seconds of a check under way are the calibrator's, as the window marks them.
        form.CalibrationRunning = ph.calibrator;
        for (int s = 0; s < ph.seconds; ++s, g_replayMs += 1000) form.MeterResultsTimer1Timer();
        form.CalibrationRunning = false;
    }
    vt::setLevelHistoryClock(nullptr);
    form.LevelHistoryOpen();
    vt::TLevelHistoryForm *w = form.LevelHistoryForm;
    w->resize(900, 560);
    w->Chart->view().spanMs = 18 * 60'000;
    w->Chart->followNewest();
    QApplication::processEvents();
    const QString file = out.filePath(QStringLiteral("level-history.png"));
    bool ok = w->grab().save(file);
    std::printf("%s\n", qPrintable(file));

    // "Pomiar ISO 9612..." with the worked example of the documentation
    // opened. survey.png.
    w->SurveyClick();
    vt::TSurveyForm *survey = w->SurveyForm;
    std::string error;
    if (!survey->OpenFrom(VT_SURVEY_EXAMPLE, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        ok = false;
    }
    survey->resize(960, 900);
    QApplication::processEvents();
    const QString surveyFile = out.filePath(QStringLiteral("survey.png"));
    ok = survey->grab().save(surveyFile) && ok;
    std::printf("%s\n", qPrintable(surveyFile));
    form.close();
    vt::ServiceMode = 0;
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    vt::platform::ScriptedDialogs dialogs;  // no box may wait for a user
    vt::platform::setDialogService(&dialogs);
    vt::setUsbDriverLibraryFile(VT_VDOSIM_PATH);

    const QString outPath = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VT_SCREENSHOT_DIR);
    QDir out;
    if (!out.mkpath(outPath)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outPath));
        return 1;
    }
    out.setPath(outPath);
    const bool ok = renderTabs(out, false) && renderTabs(out, true) && renderConnected(out) && renderLevelHistory(out);
    return ok ? 0 : 1;
}
