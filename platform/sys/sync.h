// Locks and events the system's threads share: recursive critical sections, owner-tracked
// mutexes, manual/auto-reset events with wait-for-any, and Sleep. Usable from any thread.
#pragma once

#include "platform/sys/platform_export.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

// Wait forever.
constexpr uint32_t INFINITE = 0xFFFFFFFF;

// Suspends the calling thread; Sleep(0) only yields.
QV_PLATFORM_API void Sleep(uint32_t ms);

namespace qvp {

constexpr uint32_t kWaitTimeout = 0x102;
// Returned by WaitForAny when given no events or a null one.
constexpr uint32_t kWaitFailed = 0xFFFFFFFF;

// Recursive lock; the spin count of the original is accepted and has no effect.
class QV_PLATFORM_API CriticalSection {
public:
    explicit CriticalSection(uint32_t spin_count = 0);
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void lock();
    bool try_lock();
    void unlock();

private:
    std::recursive_mutex mutex_;
};

// A lock owned by one thread at a time and recursive for its owner. unlock by a thread that
// does not own it is refused (false) instead of corrupting the lock.
class QV_PLATFORM_API Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    bool try_lock();
    bool unlock();

private:
    std::mutex state_mutex_;  // guards owner_ and depth_
    std::condition_variable released_;
    std::thread::id owner_;
    uint32_t depth_ = 0;
};

class EventWaiter;

// Manual-reset events stay set until reset; auto-reset events are consumed by the one wait
// that sees them. Time-outs are real time (a TestClock does not affect them).
class QV_PLATFORM_API Event {
public:
    Event(bool manual_reset, bool initially_set);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    // True when signalled within ms (INFINITE: no time-out).
    bool wait(uint32_t ms);

private:
    friend uint32_t WaitForAny(std::span<Event* const> events, uint32_t ms);
    bool try_consume_locked();

    const bool manual_reset_;
    std::mutex mutex_;  // guards signalled_ and waiters_
    std::condition_variable cv_;
    bool signalled_;
    std::vector<EventWaiter*> waiters_;  // borrowed: each WaitForAny call unregisters itself
};

// Index of the first signalled event (auto-reset ones consumed), kWaitTimeout when none is
// signalled within ms, kWaitFailed for an empty list or a null entry.
QV_PLATFORM_API uint32_t WaitForAny(std::span<Event* const> events, uint32_t ms);

}  // namespace qvp
