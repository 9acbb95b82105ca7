// Soak run of the device port through our libusb-1.0 library on the
// umockdev-emulated bus, in real time: status exchanges back to back, the
// hot-plug probe every 3 s, and the cable pulled every N seconds and put back
// 2 s later (a new device address, as the kernel gives it).
//
//   vtconf_usb_soak [--seconds N] [--unplug-every S]
//
// Reports reconnects, unplugs survived (the link came back and exchanges
// succeed again), exchanges made and failed, the longest exchange and the
// resident memory after warm-up and at the end. Exit code 0 when every unplug
// was survived and every failed exchange fell on an unplug.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialogs.h"
#include "protocol/commands.h"
#include "tests/libusbk/emulated_dosimeter.h"
#include "tests/libusbk/umockdev_preload.h"
#include "usblink/TVt40Port.h"
#include "usblink/UsbDriverApi.h"
#include "tests/soak/resident_memory.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using vt::test::residentKb;

int g_connects = 0, g_disconnects[2] = {};
void onConnect() { ++g_connects; }
void onDisconnect(uint8_t show) { ++g_disconnects[show ? 1 : 0]; }

constexpr auto kProbePeriod = 3s;  // UsbInitTimer1
constexpr auto kUnpluggedFor = 2s;
constexpr int kBus = 1;

}  // namespace

int main(int argc, char **argv) {
    vt::test::runUnderUmockdevPreload(argv);
    long seconds = 180, unplugEvery = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--seconds")
            seconds = std::strtol(argv[i + 1], nullptr, 10);
        else if (a == "--unplug-every")
            unplugEvery = std::strtol(argv[i + 1], nullptr, 10);
    }
    if (argc % 2 == 0 || seconds < 1 || unplugEvery < 8) {
        std::fprintf(stderr, "usage: %s [--seconds N] [--unplug-every S (at least 8)]\n", argv[0]);
        return 2;
    }

    vt::test::usbTestbed();  // before the library starts libusb
    vt::setUsbDriverLibraryFile(VT_USBK_PATH);
    vt::platform::ScriptedDialogs dialogs;
    vt::platform::setDialogService(&dialogs);
    int address = 2;
    auto device = std::make_unique<vt::test::EmulatedUsbDevice>(kBus, address++);
    // The pulled device goes at the replug when the link is down by then (the
    // port may still hold a handle on it), else at the next unplug.
    std::unique_ptr<vt::test::EmulatedUsbDevice> pulled;
    auto port = std::make_unique<vt::TVt40Port>(onConnect, onDisconnect, nullptr, nullptr, nullptr, nullptr);
    if (port->LibraryLoaded != 1) {
        std::fprintf(stderr, "the libusb library did not load\n");
        return 2;
    }

    long exchanges = 0, failed = 0, failedOffCable = 0, unplugs = 0, survived = 0;
    double longestMs = 0;
    bool waitingForReturn = false;
    long rssStart = -1;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    auto nextProbe = start, nextUnplug = start + std::chrono::seconds(unplugEvery), replugAt = Clock::time_point::max();
    bool cableIn = true;
    int connectsAtUnplug = -1;  // the link is the pulled device's until the next connect

    port->PollDevice();
    while (Clock::now() < end) {
        const auto now = Clock::now();
        if (now >= nextProbe) {
            port->PollDevice();
            nextProbe += kProbePeriod;
        }
        if (cableIn && now >= nextUnplug) {
            device->unplug();
            pulled = std::move(device);
            cableIn = false;
            ++unplugs;
            connectsAtUnplug = g_connects;
            waitingForReturn = true;
            replugAt = now + kUnpluggedFor;
            nextUnplug += std::chrono::seconds(unplugEvery);
        }
        if (!cableIn && now >= replugAt) {
            if (port->LinkState != vt::LinkOpen) pulled.reset();
            device = std::make_unique<vt::test::EmulatedUsbDevice>(kBus, address++);
            cableIn = true;
        }
        if (port->LinkState == vt::LinkOpen) {
            vt::CommandFrame command;
            command.set(vt::ReadStatus);
            vt::ResponseFrame reply;
            const auto t0 = Clock::now();
            const vt::ExchangeResult r = vt::exchange(*port, command, reply);
            longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            ++exchanges;
            if (r != vt::Ok) {
                ++failed;
                if (g_connects == connectsAtUnplug) ++failedOffCable;
            } else if (waitingForReturn && cableIn) {
                waitingForReturn = false;
                ++survived;
            }
            if (rssStart < 0 && Clock::now() - start > 5s) rssStart = residentKb();
        } else {
            std::this_thread::sleep_for(10ms);
        }
    }
    const long rssEnd = residentKb();
    port.reset();
    vt::platform::setDialogService(nullptr);

    // An unplug shortly before the end may not have had its replug and probe yet.
    const bool lastPending = waitingForReturn;
    const long expected = unplugs - (lastPending ? 1 : 0);
    const bool ok = survived == expected && failed == failedOffCable;
    std::printf("usb soak: %ld s on the emulated bus (real time), the cable pulled every %ld s for 2 s\n", seconds,
                unplugEvery);
    std::printf("  unplugs survived     %ld of %ld%s\n", survived, expected,
                lastPending ? " (one more at the very end not counted)" : "");
    std::printf("  reconnects           %d\n", g_connects - 1);
    std::printf("  disconnects          %d without message (probe), %d with message (failed transfer)\n",
                g_disconnects[0], g_disconnects[1]);
    std::printf("  exchanges            %ld, %ld failed (%ld of them on a pulled device)\n", exchanges, failed,
                failedOffCable);
    std::printf("  longest exchange     %.1f ms\n", longestMs);
    std::printf("  resident memory      %ld kB after warm-up, %ld kB at the end (%+ld kB)\n", rssStart, rssEnd,
                rssEnd - rssStart);
    std::printf("%s\n", ok ? "usb soak passed" : "usb soak FAILED");
    return ok ? 0 : 1;
}
