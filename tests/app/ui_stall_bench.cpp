// Benchmark, not a test: the longest stall of the window's event loop while a
// read waits for a device that does not answer (the virtual dosimeter with its
// "stops answering" fault, the read time-out capped).
//
//   ui_stall_bench [--timeout-ms N] [--blocking]
//
// --blocking makes the driver call on the window's thread, as the port did
// before it had a driver thread: the loop then stalls for the whole time-out.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "drivers/vdosim/vdosim_control.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "platform/qt_message_pump.h"
#include "process/process.h"
#include "shell/vt_cmd.h"
#include "usblink/UsbDriverApi.h"

int main(int argc, char **argv) {
    int timeoutMs = 3000;
    bool blocking = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--blocking")) blocking = true;
        if (!std::strcmp(argv[i], "--timeout-ms") && i + 1 < argc) timeoutMs = std::atoi(argv[++i]);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    vt::platform::installQtMessagePumps();
    if (blocking) std::thread([] { vt::platform::markUiThread(); }).join();  // no window thread for the port
    vt::platform::ScriptedDialogs dialogs;
    vt::platform::setDialogService(&dialogs);
    char dir[] = "/tmp/vtconf-stall-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
    vt::StartDirectory = dir;
    vdosim_reset();
    vdosim_set_step_mode(1);
    vt::setUsbDriverLibraryFile(VT_VDOSIM_PATH);

    qint64 longest = 0, total = 0;
    int ticks = 0;
    {
        vt::TVtConfMainForm form;
        form.UsbInitTimer1->stop();
        form.RtcTimer1->stop();
        form.show();
        form.UsbInitTimer1Timer();  // connects
        vdosim_set_timeout_cap_ms(timeoutMs);
        vdosim_inject_fault(VDOSIM_FAULT_STOPS_ANSWERING);

        QElapsedTimer clock;
        qint64 last = 0;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
            ++ticks;
        });
        clock.start();
        probe.start();
        form.ReadSettingsFromDevice();  // waits for the time-out
        total = clock.elapsed();
        longest = std::max(longest, total - last);
        probe.stop();
    }
    std::printf("silent read of %d ms (%s): %lld ms in all, %d event-loop ticks, longest stall %lld ms\n", timeoutMs,
                blocking ? "driver call on the window's thread" : "driver thread", static_cast<long long>(total), ticks,
                static_cast<long long>(longest));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
