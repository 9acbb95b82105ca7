// The memory-formatting worker: a thread of its own that waits for a start
// request and then runs one format job, FormatMemory followed by
// ReadMemoryInfo, so that the window stays usable while the device formats.
//
// It touches no window. What the window must show is handed over through three
// events, which are called on the worker thread and must only queue the work
// for the user-interface thread (in the order called) and never wait for it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "results/MemoryInfo.h"

namespace vt {

class TVt40Port;

class FormatMemoryThread {
public:
    struct Events {
        std::function<void()> starting;                    // the busy look, before FormatMemory
        std::function<void(const MemoryInfo &)> finished;  // the new information; clears Busy
        std::function<void()> failed;                      // an exchange failed; clears Busy
    };

    // `port` is asked for the device port at the start of every job.
    FormatMemoryThread(std::function<TVt40Port *()> port, Events events);
    // Ends the thread (Terminate, then waits for it without running anything).
    ~FormatMemoryThread();
    FormatMemoryThread(const FormatMemoryThread &) = delete;
    FormatMemoryThread &operator=(const FormatMemoryThread &) = delete;

    // A format job is under way: set just before FormatMemory is sent; cleared
    // by the window when it takes the job's end.
    std::atomic<bool> Busy{false};

    // Wakes the idle worker for one job. A request made while one is pending
    // or running is part of that one.
    void Start();
    // The end request, then the wake-up: a woken worker never starts a job.
    void Terminate();
    // Waits until no job is pending or running, running `meanwhile` (if any)
    // between short waits.
    void WaitForJob(const std::function<void()> &meanwhile);
    // Waits until the thread has ended (call Terminate first), likewise.
    void WaitFor(const std::function<void()> &meanwhile);
    // No start request pending and no job running.
    bool Idle() const;
    bool Ended() const;

private:
    void Execute();
    void RunJob(TVt40Port &port);
    void WaitUntil(const std::function<bool()> &done, const std::function<void()> &meanwhile);

    std::function<TVt40Port *()> port_;
    Events events_;
    mutable std::mutex m_;
    std::condition_variable wake_;
    std::condition_variable changed_;  // a job or the thread ended
    bool startRequested_ = false;
    bool endRequested_ = false;
    bool hasEnded_ = false;
    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace vt
