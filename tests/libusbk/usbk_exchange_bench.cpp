// Exchanges per second through the device port and the libusb driver library on
// the emulated USB bus (umockdev's ioctl round trips dominate: the figure is for
// comparing versions of our code, not a USB speed).
#include <benchmark/benchmark.h>

#include <memory>

#include "protocol/commands.h"
#include "tests/libusbk/EmulatedDosimeter.h"
#include "tests/libusbk/umockdev_preload.h"
#include "usblink/TVt40Port.h"
#include "usblink/UsbDriverApi.h"

namespace {

void onDisconnect(uint8_t) {}

struct Bench {
    std::unique_ptr<vt::test::EmulatedUsbDevice> device;
    std::unique_ptr<vt::TVt40Port> port;
    Bench() {
        vt::test::usbTestbed();
        vt::SetUsbDriverLibraryFile(VT_USBK_PATH);
        device = std::make_unique<vt::test::EmulatedUsbDevice>(1, 2);
        port = std::make_unique<vt::TVt40Port>(nullptr, onDisconnect, nullptr, nullptr, nullptr, nullptr);
        port->PollDevice();
    }
};

void exchange(benchmark::State &state, vt::CommandFrame command) {
    Bench bench;
    if (bench.port->LinkState != vt::LinkOpen) {
        state.SkipWithError("the emulated dosimeter did not open");
        return;
    }
    vt::ResponseFrame reply;
    for (auto _ : state) {
        if (vt::Exchange(*bench.port, command, reply) != vt::Ok) {
            state.SkipWithError("exchange failed");
            break;
        }
        benchmark::DoNotOptimize(reply.bytes);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ReadStatus(benchmark::State &state) {
    vt::CommandFrame command;
    command.set(vt::ReadStatus);
    exchange(state, command);
}
BENCHMARK(BM_ReadStatus)->Unit(benchmark::kMicrosecond);

void BM_ReadSettings(benchmark::State &state) {
    vt::CommandFrame command;
    command.set(vt::ReadSettings);
    exchange(state, command);
}
BENCHMARK(BM_ReadSettings)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    vt::test::runUnderUmockdevPreload(argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
