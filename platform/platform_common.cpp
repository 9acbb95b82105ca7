// The platform layer's parts that are the same on every system.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "platform/platform_os.h"

namespace vt::platform {

namespace {
std::mutex g_sinkMutex;
std::function<void(const std::string &)> g_sink;
std::atomic<std::thread::id> g_uiThread{};
std::function<void()> g_pump;
std::function<void()> g_busyPump;
}  // namespace

void debugOutput(const std::string &text) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    if (g_sink) {
        g_sink(text);
        return;
    }
    systemDebugOutput(text);
}

void setDebugOutputSink(std::function<void(const std::string &)> sink) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = std::move(sink);
}

void sleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void markUiThread() { g_uiThread = std::this_thread::get_id(); }
bool isUiThread() { return g_uiThread.load() == std::this_thread::get_id(); }
void setMessagePump(std::function<void()> pump) { g_pump = std::move(pump); }
void processPendingMessages() {
    if (g_pump && isUiThread()) g_pump();
}
void setBusyMessagePump(std::function<void()> pump) { g_busyPump = std::move(pump); }
void processMessagesWhileBusy() {
    if (!isUiThread()) return;
    if (g_busyPump)
        g_busyPump();
    else if (g_pump)
        g_pump();
}

bool writeNewFile(const std::string &path, std::string_view bytes) {
    std::FILE *f = openFile(path, "wbx");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (written && closed) return true;
    const int why = errno != 0 ? errno : EIO;
    std::error_code ec;
    std::filesystem::remove(pathOf(path), ec);
    errno = why;
    return false;
}

}  // namespace vt::platform
