// Threads for the system's workers. A thread is never killed: stopping is cooperative (the
// body watches its own event or flag), and one that does not end in time is left running.
#pragma once

#include "platform/sys/platform_export.h"
#include "platform/sys/sync.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

// A small integer naming the calling thread, stable for its life and never 0.
QV_PLATFORM_API uint32_t GetCurrentThreadId();

namespace qvp {

// Exit code while the thread is still running, as the original reports it.
constexpr unsigned kStillActive = 259;
// Exit code of a body that ended by an exception.
constexpr unsigned kThreadFailed = 0xFFFFFFFF;

struct ThreadState;

// One thread of execution. The body and its exit code are shared with the running thread, so
// a Thread object that is destroyed or detached while its body runs leaves both intact.
class QV_PLATFORM_API Thread {
public:
    Thread();
    // Joins a finished thread; a running one is logged and left detached, never killed.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when already started or when the thread cannot be created.
    bool start(std::function<unsigned()> body);
    // True when the thread has ended (and is then joined); on time-out it keeps running.
    bool join(uint32_t ms);
    // Leaves the thread running with its resources; this object no longer refers to it.
    void detach();
    bool joinable() const;
    // GetCurrentThreadId of the started thread; 0 before start.
    uint32_t id() const;
    // The body's result, kStillActive while running, kThreadFailed when it threw.
    unsigned exit_code() const;
    // Set (manual reset) when the body has returned; nullptr before start. Lives as long as
    // this object or the running body, whichever is longer.
    Event* ended_event() const;

private:
    std::shared_ptr<ThreadState> state_;  // shared with the running body
    std::thread thread_;
};

}  // namespace qvp
