// Time from plugging the dosimeter in on the emulated USB bus (umockdev) to a
// connected link through our libusb driver library: the library's hot-plug
// notification wakes the waiting thread (as the program's queued call wakes
// its window), which probes, opens and runs the connect sequence's three
// exchanges. A benchmark, not a test.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "protocol/commands.h"
#include "tests/libusbk/emulated_dosimeter.h"
#include "tests/libusbk/umockdev_preload.h"
#include "usblink/TVt40Port.h"
#include "usblink/UsbDriverApi.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_m;
std::condition_variable g_cv;
int g_arrivals = 0;
vt::TVt40Port *g_port = nullptr;
bool g_synchronised = false;

void KUSB_API onHotPlug(KHOT_HANDLE, KLST_DEVINFO_HANDLE, KLST_SYNC_FLAG plugType) {
    if (!(plugType & KLST_SYNC_FLAG_ADDED)) return;
    std::lock_guard lock(g_m);
    ++g_arrivals;
    g_cv.notify_all();
}

// The connect sequence's exchanges: read, program, read back.
void onConnect() {
    vt::CommandFrame command;
    vt::ResponseFrame reply;
    command.set(vt::ReadSettings);
    if (vt::exchange(*g_port, command, reply) != vt::Ok) return;
    vt::CommandFrame write;
    write.set(vt::WriteSettings, reply.payload(), reply.length());
    if (vt::exchange(*g_port, write, reply) != vt::Ok) return;
    g_synchronised = vt::exchange(*g_port, command, reply) == vt::Ok;
}
void onDisconnect(uint8_t) {}

void BM_PlugInToConnected(benchmark::State &state) {
    vt::test::usbTestbed();
    vt::setUsbDriverLibraryFile(VT_USBK_PATH);
    vt::TVt40Port port(onConnect, onDisconnect, nullptr, nullptr, nullptr, nullptr);
    g_port = &port;
    KHOT_PARAMS params{};
    params.OnHotPlug = onHotPlug;
    KHOT_HANDLE hot = nullptr;
    if (!port.LibraryLoaded || !vt::fwd::HotK_Init(&hot, &params)) {
        state.SkipWithError("no hot-plug notification");
        return;
    }
    int address = 2;
    for (auto _ : state) {
        g_synchronised = false;
        std::unique_lock lock(g_m);
        const int seen = g_arrivals;
        const auto start = Clock::now();
        auto device = std::make_unique<vt::test::EmulatedUsbDevice>(1, address++);
        const bool arrived = g_cv.wait_for(lock, std::chrono::seconds(2), [&] { return g_arrivals > seen; });
        lock.unlock();
        if (arrived) port.PollDevice();
        const auto end = Clock::now();
        if (!arrived || !g_synchronised) {
            state.SkipWithError("no connect after the plug-in");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        device->unplug();
        port.PollDevice();
    }
    vt::fwd::HotK_Free(hot);
    g_port = nullptr;
}
BENCHMARK(BM_PlugInToConnected)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char **argv) {
    vt::test::runUnderUmockdevPreload(argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
