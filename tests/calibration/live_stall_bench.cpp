// How long the user-interface event loop can stall while the window runs live
// mode: 60 simulated seconds on the virtual dosimeter in step mode (one second
// per status poll), the poll's timer shortened so that the run takes about a
// second of wall time, 20 seconds in each live window. A zero-interval probe
// timer runs whenever the loop is free; the longest gap between two of its
// ticks is the longest stall (status poll, rendering, lamps and their
// repaints). Run by hand: build/live_stall_bench [runs].
#include <unistd.h>

#include <time.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "drivers/vdosim/vdosim_control.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "process/process.h"
#include "shell/vt_cmd.h"
#include "text/window_texts.h"
#include "usblink/UsbDriverApi.h"

namespace {

constexpr int kSimulatedSeconds = 60;
constexpr int kPollIntervalMs = 16;
constexpr int kSecondsPerWindow = 20;

struct RunFigures {
    double longestStallMs = 0;     // wall time between two probe ticks
    double longestStallCpuMs = 0;  // this thread's processor time between them (preemption left out)
    double longestPollMs = 0;
};

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

RunFigures runOnce() {
    using namespace vt;
    vdosim_reset();
    vdosim_set_step_mode(1);
    vdosim_set_ambient(82.0);
    RunFigures figures;
    {
        TVtConfMainForm form;
        form.UsbInitTimer1->stop();
        form.RtcTimer1->stop();
        form.show();
        form.UsbInitTimer1Timer();  // connect
        form.SetActiveTab(TabCalibration);
        form.PageControl1Change();  // the scripted question answers Yes: live mode
        form.MeterResultsTimer1->setInterval(kPollIntervalMs);

        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = clock.nsecsElapsed();
        double lastCpu = threadCpuMs();
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const double cpu = threadCpuMs();
            figures.longestStallMs = std::max(figures.longestStallMs, (now - lastTick) / 1e6);
            figures.longestStallCpuMs = std::max(figures.longestStallCpuMs, cpu - lastCpu);
            lastTick = now;
            lastCpu = cpu;
        });

        int seconds = 0;
        QEventLoop loop;
        QObject::connect(form.MeterResultsTimer1, &QTimer::timeout, [&] {
            // Runs after the poll (connected later); the poll's own time is in the probe's gap.
            ++seconds;
            if (seconds % kSecondsPerWindow == 0 && seconds < kSimulatedSeconds) {
                form.ComboBox15->setCurrentIndex(seconds / kSecondsPerWindow);
                form.ComboBox15Change();
            }
            if (seconds >= kSimulatedSeconds) loop.quit();
        });
        probe.start();
        lastTick = clock.nsecsElapsed();
        lastCpu = threadCpuMs();
        loop.exec();
        probe.stop();

        for (int i = 0; i < 10; ++i) {
            QElapsedTimer t;
            t.start();
            form.StatusPoll();
            figures.longestPollMs = std::max(figures.longestPollMs, t.nsecsElapsed() / 1e6);
        }
        form.close();
    }
    return figures;
}

}  // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char runtimeDir[] = "/tmp/vtconf-bench-runtime-XXXXXX";
    char startDir[] = "/tmp/vtconf-bench-XXXXXX";
    if (!mkdtemp(runtimeDir) || !mkdtemp(startDir) || chdir(startDir) != 0) return 1;
    setenv("XDG_RUNTIME_DIR", runtimeDir, 1);
    QApplication app(argc, argv);
    vt::platform::markUiThread();
    vt::platform::setMessagePump([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    static vt::platform::ScriptedDialogs dialogs;
    vt::platform::setDialogService(&dialogs);
    vt::StartDirectory = startDir;
    vt::ServiceMode = 1;
    vt::setUsbDriverLibraryFile(VT_VDOSIM_PATH);

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<double> stalls, cpuStalls;
    double longestPoll = 0;
    for (int i = 0; i < runs; ++i) {
        const RunFigures f = runOnce();
        stalls.push_back(f.longestStallMs);
        cpuStalls.push_back(f.longestStallCpuMs);
        longestPoll = std::max(longestPoll, f.longestPollMs);
        std::printf(
            "run %d: longest event-loop stall %.3f ms wall, %.3f ms processor time, over %d simulated "
            "seconds\n",
            i + 1, f.longestStallMs, f.longestStallCpuMs, kSimulatedSeconds);
    }
    std::sort(stalls.begin(), stalls.end());
    std::sort(cpuStalls.begin(), cpuStalls.end());
    std::printf(
        "longest stall over %d runs: wall median %.3f ms, worst %.3f ms; processor time median %.3f ms, worst "
        "%.3f ms; one status poll with rendering: at most %.3f ms wall\n",
        runs, stalls[stalls.size() / 2], stalls.back(), cpuStalls[cpuStalls.size() / 2], cpuStalls.back(), longestPoll);
    std::error_code ec;
    std::filesystem::remove_all(startDir, ec);
    std::filesystem::remove_all(runtimeDir, ec);
    return 0;
}
