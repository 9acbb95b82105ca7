// Exchanges per second through the device port and the libusb driver library on
// the emulated USB bus (umockdev's ioctl round trips dominate: the figure is for
// comparing versions of our code, not a USB speed).
#include <benchmark/benchmark.h>

#include <memory>

#include "protocol/commands.h"
#include "usblink/frames.h"
#include "tests/libusbk/emulated_dosimeter.h"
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
        vt::setUsbDriverLibraryFile(VT_USBK_PATH);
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
        if (vt::exchange(*bench.port, command, reply) != vt::Ok) {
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

// Two dosimeters on the bus, each driven by its own thread straight through the
// library (as two programs would drive them): ReadStatus exchanges with one
// thread, then with two side by side.
struct SideBySide {
    std::unique_ptr<vt::test::EmulatedUsbDevice> devices[2];
    KUSB_HANDLE handles[2] = {};
    KLST_HANDLE list = nullptr;
    bool ok = false;
    SideBySide() {
        vt::test::usbTestbed();
        vt::setUsbDriverLibraryFile(VT_USBK_PATH);
        if (vt::LoadUsbDriverApi() != 0) return;
        devices[0] = std::make_unique<vt::test::EmulatedUsbDevice>(1, 30);
        devices[1] = std::make_unique<vt::test::EmulatedUsbDevice>(1, 31,
                                                                   vt::test::UsbIdentity{.serialText = u"S012346"});
        if (!vt::fwd::LstK_Init(&list, 0)) return;
        KLST_DEVINFO_HANDLE info = nullptr;
        int opened = 0;
        while (vt::fwd::LstK_MoveNext(list, &info) && info && opened < 2) {
            const int i = info->DeviceAddress == 30 ? 0 : info->DeviceAddress == 31 ? 1 : -1;
            if (i < 0 || !vt::fwd::UsbK_Init(&handles[i], info) || !vt::fwd::UsbK_ClaimInterface(handles[i], 0, 0))
                continue;
            UINT timeout = 5000;
            vt::fwd::UsbK_SetPipePolicy(handles[i], vt::kPipeIn, KUSB_POLICY_PIPE_TRANSFER_TIMEOUT, 4, &timeout);
            ++opened;
        }
        ok = opened == 2;
    }
    ~SideBySide() {
        for (KUSB_HANDLE h : handles)
            if (h) vt::fwd::UsbK_Free(h);
        if (list) vt::fwd::LstK_Free(list);
        for (auto &d : devices) d.reset();
        vt::UnloadUsbDriverApi();
    }
    bool exchange(int i) {
        vt::CommandFrame command;
        command.set(vt::ReadStatus);
        UINT moved = 0;
        vt::fwd::UsbK_WritePipe(handles[i], vt::kPipeOut, command.bytes, vt::kCommandHeaderSize, &moved, nullptr);
        vt::ResponseFrame reply;
        UINT got = 0;
        vt::fwd::UsbK_ReadPipe(handles[i], vt::kPipeIn, reply.bytes, vt::kResponseHeaderSize, &got, nullptr);
        if (got != vt::kResponseHeaderSize) return false;
        vt::fwd::UsbK_ReadPipe(handles[i], vt::kPipeIn, reply.payload(), reply.length(), &got, nullptr);
        return got == reply.length();
    }
};

// Made once by the first thread, before the loop's start barrier; kept to the end.
SideBySide *g_sideBySide = nullptr;

void BM_ReadStatusSideBySide(benchmark::State &state) {
    if (state.thread_index() == 0 && !g_sideBySide) g_sideBySide = new SideBySide;
    for (auto _ : state)
        if (!g_sideBySide->ok || !g_sideBySide->exchange(state.thread_index())) {
            state.SkipWithError("the emulated dosimeters did not answer");
            break;
        }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadStatusSideBySide)->Threads(1)->Threads(2)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    vt::test::runUnderUmockdevPreload(argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    delete g_sideBySide;
    benchmark::Shutdown();
    return 0;
}
