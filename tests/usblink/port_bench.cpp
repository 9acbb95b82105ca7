// Exchanges per second through the port on the virtual dosimeter, beside the
// same transfers made directly on the driver library (the cost floor).
#include <benchmark/benchmark.h>

#include "drivers/vdosim/vdosim_control.h"
#include "protocol/commands.h"
#include "usblink/TVt40Port.h"
#include "usblink/UsbDriverApi.h"

namespace {

struct Rig {
    Rig() {
        vdosim_reset();
        vdosim_set_step_mode(1);
        vt::setUsbDriverLibraryFile(VT_VDOSIM_PATH);
        port = std::make_unique<vt::TVt40Port>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        port->PollDevice();
    }
    ~Rig() { port.reset(); }
    std::unique_ptr<vt::TVt40Port> port;
};

void BM_PortExchangeReadStatus(benchmark::State &state) {
    Rig rig;
    vt::CommandFrame command;
    vt::ResponseFrame reply;
    for (auto _ : state) {
        vdosim_log_clear();
        command.set(vt::ReadStatus);
        if (vt::exchange(*rig.port, command, reply) != vt::Ok) state.SkipWithError("exchange failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PortExchangeReadStatus);

void BM_DirectTransfersReadStatus(benchmark::State &state) {
    Rig rig;
    KUSB_DRIVER_API &api = rig.port->DriverApi;
    KUSB_HANDLE h = rig.port->UsbHandle;
    vt::CommandFrame command;
    vt::ResponseFrame reply;
    for (auto _ : state) {
        vdosim_log_clear();
        command.set(vt::ReadStatus);
        UINT n = 0;
        api.WritePipe(h, vt::kPipeOut, command.bytes, 8, &n, nullptr);
        api.ReadPipe(h, vt::kPipeIn, reply.bytes, 12, &n, nullptr);
        api.ReadPipe(h, vt::kPipeIn, reply.payload(), reply.length(), &n, nullptr);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectTransfersReadStatus);

}  // namespace

BENCHMARK_MAIN();
