// Time from plugging the virtual dosimeter in to the connected window: the
// driver library's arrival notification, the queued probe, the open and the
// whole connect sequence (three exchanges, the tab change). A benchmark, not
// a test; before hot-plug notification this took up to the 3 s tick.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "drivers/vdosim/vdosim_control.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "process/process.h"
#include "shell/vt_cmd.h"
#include "usblink/TVt40Port.h"
#include "usblink/UsbDriverApi.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kGiveUp = std::chrono::seconds(2);

bool connected(const vt::TVtConfMainForm &form) {
    return form.Port && form.Port->LinkState == vt::LinkOpen && form.TabShown(1);
}

void BM_PlugInToConnectedWindow(benchmark::State &state) {
    vt::TVtConfMainForm form;
    QCoreApplication::processEvents();  // the first probe connects the attached device
    for (auto _ : state) {
        vdosim_set_plugged(0);
        form.UsbInitTimer1Timer();  // the tick notices the removal
        form.UsbInitTimer1->start();
        const auto start = Clock::now();
        vdosim_set_plugged(1);
        while (!connected(form) && Clock::now() - start < kGiveUp) QCoreApplication::processEvents();
        const auto end = Clock::now();
        if (!connected(form)) {
            state.SkipWithError("no connect after the plug-in");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_PlugInToConnectedWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char dir[] = "/tmp/vtconf-bench-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
    setenv("XDG_RUNTIME_DIR", dir, 1);
    vt::StartDirectory = dir;
    QApplication app(argc, argv);
    vt::platform::markUiThread();
    vt::platform::setMessagePump([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    vt::platform::ScriptedDialogs dialogs;
    vt::platform::setDialogService(&dialogs);
    vdosim_reset();
    vdosim_set_step_mode(1);
    vt::setUsbDriverLibraryFile(VT_VDOSIM_PATH);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vt::platform::setDialogService(nullptr);
    return 0;
}
