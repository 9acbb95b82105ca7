// Termination signals of a command-line run.
#include "cli/interrupt.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "usblink/TVt40Port.h"

namespace vt::cli {

namespace {

std::mutex g_mutex;
std::condition_variable g_signalled;
bool g_terminate = false;     // under g_mutex
TVt40Port *g_port = nullptr;  // under g_portMutex
std::mutex g_portMutex;
constexpr unsigned kWatchSliceMs = 200;
constexpr unsigned kGraceSliceMs = 50;

// After a signal the run ends on its own: the exchange under way is answered
// and the device gets its settings back. Only a transfer that still waits in
// the driver after the grace (a silent device; the read time-out alone would
// be 30 s), or any transfer at a second signal, is aborted.
constexpr auto kAbortGrace = std::chrono::seconds(1);

void abortTransfers() {
    std::lock_guard lock(g_portMutex);
    if (g_port && g_port->ExchangeUnderWay()) g_port->AbortTransfers();
}

// The only reader of the signal descriptor.
void watch() {
    while (!platform::waitForTerminationSignal(kWatchSliceMs)) {
    }
    {
        std::lock_guard lock(g_mutex);
        g_terminate = true;
    }
    g_signalled.notify_all();
    uint64_t seen = 0;  // the transfer in the driver at the last look
    auto seenSince = std::chrono::steady_clock::now();
    for (;;) {
        if (platform::waitForTerminationSignal(kGraceSliceMs)) {
            abortTransfers();
            continue;
        }
        std::lock_guard lock(g_portMutex);
        const uint64_t waiting = g_port ? g_port->TransferInDriver() : 0;
        const auto now = std::chrono::steady_clock::now();
        if (waiting != seen) {
            seen = waiting;
            seenSince = now;
        } else if (waiting != 0 && now - seenSince >= kAbortGrace) {
            g_port->AbortTransfers();
        }
    }
}

}  // namespace

void watchTerminationSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::terminationSignalFd();
        platform::ignoreBrokenPipe();
        std::thread(watch).detach();  // lives as long as the process
    });
}

bool waitForTermination(unsigned ms) {
    std::unique_lock lock(g_mutex);
    return g_signalled.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_terminate; });
}

void setInterruptiblePort(TVt40Port *port) {
    std::lock_guard lock(g_portMutex);
    g_port = port;
}

}  // namespace vt::cli
