// The process-wide event queue. The queue object is owned through g_queue from init to
// destroy; its lock guards the events and the drop counters.
#include "base/event_queue.h"

#include <atomic>
#include <deque>
#include <new>

#include "base/core_log.h"
#include "base/lock.h"

namespace {

struct EventQueue {
    qvb::CriticalSection lock{1024};
    std::deque<qvb::ref_ptr<CEventBase>> events GUARDED_BY(lock);
    uint64_t dropped_total GUARDED_BY(lock) = 0;
    uint64_t dropped_burst GUARDED_BY(lock) = 0;  // dropped since the last report
};

// Written only by init and destroy, which the caller serialises against every other call.
std::atomic<EventQueue*> g_queue{nullptr};

// Reports a finished overflow burst; called without the queue lock.
void report_burst(uint64_t dropped, uint64_t total) {
    if (dropped > 0) {
        QVCoreLog().Warn("event queue: %llu oldest events dropped over the limit of %d (%llu in all)",
                         static_cast<unsigned long long>(dropped), kEventQueueLimit,
                         static_cast<unsigned long long>(total));
    }
}

// A burst ends when the reader has caught up to half the limit, so a queue that hovers at its
// limit gives one line, not one per read.
uint64_t take_finished_burst(EventQueue& q) REQUIRES(q.lock) {
    if (q.dropped_burst == 0 || q.events.size() > static_cast<size_t>(kEventQueueLimit / 2)) {
        return 0;
    }
    const uint64_t n = q.dropped_burst;
    q.dropped_burst = 0;
    return n;
}

}  // namespace

bool QvInitEventQueue() {
    if (g_queue.load(std::memory_order_acquire) != nullptr) {
        return true;
    }
    auto* q = new (std::nothrow) EventQueue;
    if (q == nullptr) {
        return false;
    }
    g_queue.store(q, std::memory_order_release);
    return true;
}

void QvDestroyEventQueue() {
    EventQueue* q = g_queue.exchange(nullptr, std::memory_order_acq_rel);
    if (q == nullptr) {
        return;
    }
    uint64_t burst = 0;
    uint64_t total = 0;
    {
        qvb::ScopedLock guard(q->lock);
        q->events.clear();
        burst = q->dropped_burst;
        total = q->dropped_total;
    }
    report_burst(burst, total);
    delete q;
}

bool QvClearEvents() {
    EventQueue* q = g_queue.load(std::memory_order_acquire);
    if (q == nullptr) {
        return false;
    }
    // Released outside the lock: an event's destructor may be slow or post again.
    std::deque<qvb::ref_ptr<CEventBase>> gone;
    uint64_t burst = 0;
    uint64_t total = 0;
    {
        qvb::ScopedLock guard(q->lock);
        gone.swap(q->events);
        burst = q->dropped_burst;
        q->dropped_burst = 0;
        total = q->dropped_total;
    }
    report_burst(burst, total);
    return true;
}

bool QvSendEvent(const qvb::ref_ptr<CEventBase>& event) {
    EventQueue* q = g_queue.load(std::memory_order_acquire);
    if (q == nullptr) {
        return false;
    }
    qvb::ref_ptr<CEventBase> oldest;  // released after the lock
    {
        qvb::ScopedLock guard(q->lock);
        if (q->events.size() > static_cast<size_t>(kEventQueueLimit)) {
            oldest = std::move(q->events.front());
            q->events.pop_front();
            ++q->dropped_total;
            ++q->dropped_burst;
        }
        q->events.push_back(event);
    }
    return true;
}

bool QvReadEvent(qvb::ref_ptr<CEventBase>& out) {
    EventQueue* q = g_queue.load(std::memory_order_acquire);
    if (q == nullptr) {
        return false;
    }
    qvb::ref_ptr<CEventBase> previous;  // what out held, released after the lock
    uint64_t burst = 0;
    uint64_t total = 0;
    {
        qvb::ScopedLock guard(q->lock);
        if (q->events.empty()) {
            return false;
        }
        previous = std::move(out);
        out = std::move(q->events.front());
        q->events.pop_front();
        burst = take_finished_burst(*q);
        total = q->dropped_total;
    }
    report_burst(burst, total);
    return true;
}

uint64_t QvDroppedEventCount() {
    EventQueue* q = g_queue.load(std::memory_order_acquire);
    if (q == nullptr) {
        return 0;
    }
    qvb::ScopedLock guard(q->lock);
    return q->dropped_total;
}
