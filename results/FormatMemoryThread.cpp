#include "results/FormatMemoryThread.h"

#include <chrono>

#include "protocol/command_exchange.h"
#include "protocol/device_ops.h"

namespace vt {

namespace {
constexpr std::chrono::milliseconds kWaitSlice{10};
}

FormatMemoryThread::FormatMemoryThread(std::function<TVt40Port *()> port, Events events)
    : port_(std::move(port)), events_(std::move(events)), thread_([this] { Execute(); }) {}

FormatMemoryThread::~FormatMemoryThread() {
    Terminate();
    if (thread_.joinable()) thread_.join();
}

void FormatMemoryThread::Start() {
    {
        std::lock_guard lock(m_);
        startRequested_ = true;
    }
    wake_.notify_one();
}

void FormatMemoryThread::Terminate() {
    {
        std::lock_guard lock(m_);
        endRequested_ = true;
    }
    wake_.notify_one();
}

void FormatMemoryThread::WaitUntil(const std::function<bool()> &done, const std::function<void()> &meanwhile) {
    std::unique_lock lock(m_);
    while (!done()) {
        if (meanwhile) {
            lock.unlock();
            meanwhile();
            lock.lock();
        }
        changed_.wait_for(lock, kWaitSlice, done);
    }
}

void FormatMemoryThread::WaitForJob(const std::function<void()> &meanwhile) {
    WaitUntil([this] { return !startRequested_ || hasEnded_; }, meanwhile);
}

void FormatMemoryThread::WaitFor(const std::function<void()> &meanwhile) {
    WaitUntil([this] { return hasEnded_; }, meanwhile);
    if (thread_.joinable()) thread_.join();
}

bool FormatMemoryThread::Idle() const {
    std::lock_guard lock(m_);
    return !startRequested_;
}

bool FormatMemoryThread::Ended() const {
    std::lock_guard lock(m_);
    return hasEnded_;
}

void FormatMemoryThread::Execute() {
    for (;;) {
        {
            std::unique_lock lock(m_);
            wake_.wait(lock, [this] { return startRequested_ || endRequested_; });
            if (endRequested_) break;
        }
        TVt40Port *port = port_ ? port_() : nullptr;
        if (portLinkOpen(port)) RunJob(*port);
        {
            std::lock_guard lock(m_);
            startRequested_ = false;  // spent by this job
        }
        changed_.notify_all();
    }
    {
        std::lock_guard lock(m_);
        hasEnded_ = true;
    }
    changed_.notify_all();
}

void FormatMemoryThread::RunJob(TVt40Port &port) {
    if (events_.starting) events_.starting();
    Busy = true;
    // The reply to FormatMemory is the end of formatting; it is not examined.
    MemoryInfo info;
    if (formatMemoryAndReadInfo(port, info) != Ok) {
        // The port has taken the link down and reports it itself.
        if (events_.failed) events_.failed();
        return;
    }
    if (events_.finished) events_.finished(info);
}

}  // namespace vt
