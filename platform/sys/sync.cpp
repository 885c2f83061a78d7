// Locks and events on the standard library's mutexes and condition variables. (<chrono>
// itself is not included: its "µs" literal has no GBK form; <thread> brings the clocks.)
#include "platform/sys/sync.h"

#include <algorithm>

void Sleep(uint32_t ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace qvp {

namespace {

using SteadyClock = std::chrono::steady_clock;

SteadyClock::time_point deadline_after(uint32_t ms) {
    return SteadyClock::now() + std::chrono::milliseconds(ms);
}

}  // namespace

// The wake-up channel of one WaitForAny call: events it is registered with poke it on set.
class EventWaiter {
public:
    void poke() {
        std::lock_guard<std::mutex> hold(mutex_);
        poked_ = true;
        cv_.notify_one();
    }

    // False on time-out; clears the poke it consumed.
    bool wait_until(bool forever, SteadyClock::time_point deadline) {
        std::unique_lock<std::mutex> hold(mutex_);
        if (forever) {
            cv_.wait(hold, [this] { return poked_; });
        } else if (!cv_.wait_until(hold, deadline, [this] { return poked_; })) {
            return false;
        }
        poked_ = false;
        return true;
    }

private:
    std::mutex mutex_;  // guards poked_
    std::condition_variable cv_;
    bool poked_ = false;
};

CriticalSection::CriticalSection(uint32_t /*spin_count*/) {}

void CriticalSection::lock() {
    mutex_.lock();
}

bool CriticalSection::try_lock() {
    return mutex_.try_lock();
}

void CriticalSection::unlock() {
    mutex_.unlock();
}

void Mutex::lock() {
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> hold(state_mutex_);
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return;
    }
    released_.wait(hold, [this] { return depth_ == 0; });
    owner_ = me;
    depth_ = 1;
}

bool Mutex::try_lock() {
    const auto me = std::this_thread::get_id();
    std::lock_guard<std::mutex> hold(state_mutex_);
    if (depth_ > 0 && owner_ != me) {
        return false;
    }
    owner_ = me;
    ++depth_;
    return true;
}

bool Mutex::unlock() {
    std::lock_guard<std::mutex> hold(state_mutex_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) {
        return false;
    }
    if (--depth_ == 0) {
        owner_ = std::thread::id();
        released_.notify_one();
    }
    return true;
}

Event::Event(bool manual_reset, bool initially_set)
    : manual_reset_(manual_reset), signalled_(initially_set) {}

Event::~Event() = default;

void Event::set() {
    std::lock_guard<std::mutex> hold(mutex_);
    signalled_ = true;
    if (manual_reset_) {
        cv_.notify_all();
    } else {
        cv_.notify_one();
    }
    for (EventWaiter* waiter : waiters_) {
        waiter->poke();
    }
}

void Event::reset() {
    std::lock_guard<std::mutex> hold(mutex_);
    signalled_ = false;
}

bool Event::try_consume_locked() {
    if (!signalled_) {
        return false;
    }
    if (!manual_reset_) {
        signalled_ = false;
    }
    return true;
}

bool Event::wait(uint32_t ms) {
    std::unique_lock<std::mutex> hold(mutex_);
    auto ready = [this] { return signalled_; };
    if (ms == 0) {
        // A poll: a timed wait on a deadline already passed may still put the thread to sleep.
        if (!signalled_) {
            return false;
        }
    } else if (ms == INFINITE) {
        cv_.wait(hold, ready);
    } else if (!cv_.wait_until(hold, deadline_after(ms), ready)) {
        return false;
    }
    return try_consume_locked();
}

uint32_t WaitForAny(std::span<Event* const> events, uint32_t ms) {
    if (events.empty() || std::find(events.begin(), events.end(), nullptr) != events.end()) {
        return kWaitFailed;
    }
    const bool forever = ms == INFINITE;
    const auto deadline = forever ? SteadyClock::time_point() : deadline_after(ms);
    // Registered before the first look, so a set between the look and the wait still wakes us.
    EventWaiter waiter;
    for (Event* event : events) {
        std::lock_guard<std::mutex> hold(event->mutex_);
        event->waiters_.push_back(&waiter);
    }
    uint32_t result = kWaitTimeout;
    for (;;) {
        for (size_t i = 0; i < events.size() && result == kWaitTimeout; ++i) {
            std::lock_guard<std::mutex> hold(events[i]->mutex_);
            if (events[i]->try_consume_locked()) {
                result = static_cast<uint32_t>(i);
            }
        }
        if (result != kWaitTimeout || !waiter.wait_until(forever, deadline)) {
            break;
        }
    }
    for (Event* event : events) {
        std::lock_guard<std::mutex> hold(event->mutex_);
        auto& list = event->waiters_;
        list.erase(std::find(list.begin(), list.end(), &waiter));
    }
    return result;
}

}  // namespace qvp
