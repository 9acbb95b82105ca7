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
bool g_terminate = false;             // under g_mutex
TVt40Port *g_port = nullptr;          // under g_portMutex
std::mutex g_portMutex;
constexpr unsigned kWatchSliceMs = 200;

// The only reader of the signal descriptor: marks the run as ending and cuts
// a transfer short (the read time-out alone would be 30 s).
void watch() {
    for (;;) {
        if (!platform::waitForTerminationSignal(kWatchSliceMs)) continue;
        {
            std::lock_guard lock(g_mutex);
            g_terminate = true;
        }
        g_signalled.notify_all();
        std::lock_guard lock(g_portMutex);
        if (g_port && g_port->ExchangeUnderWay()) g_port->AbortTransfers();
    }
}

}  // namespace

void WatchTerminationSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::terminationSignalFd();
        platform::ignoreBrokenPipe();
        std::thread(watch).detach();  // lives as long as the process
    });
}

bool WaitForTermination(unsigned ms) {
    std::unique_lock lock(g_mutex);
    return g_signalled.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_terminate; });
}

void SetInterruptiblePort(TVt40Port *port) {
    std::lock_guard lock(g_portMutex);
    g_port = port;
}

}  // namespace vt::cli
