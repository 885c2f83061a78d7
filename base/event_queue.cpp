// The process-wide event queue. The queue object is owned through g_queue from init to
// destroy; its lock guards the events and the drop counters.
#include "base/event_queue.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>
#include <new>

#include "base/core_log.h"
#include "base/lock.h"
#include "platform/sys/tick.h"
#include "qv_event_codes.h"

namespace {

// What a full queue may give up, cheapest first. A quote event only tells a view to re-read a
// record that the quote memory already holds, and a later one for the symbol does the same; a
// lost session or market-status event would leave the terminal showing a wrong connection or
// trading state, so those are never dropped.
enum class Shed { quote, other, never };
constexpr int kShedKinds = 3;

Shed shed_of(int32_t type) {
    switch (type) {
    case QVEV_NEW_MEMORY:
    case QVEV_NEW_TICK:
        return Shed::quote;
    case QVEV_MARKET_STATUS:
    case QVEV_MARKET_STATUS_RECOVERY:
    case QVEV_UPDATE_MARKET_STATUS:
    case QVEV_DISCONNECT:
    case QVEV_LOGON_RECOVERY:
    case QVEV_RECONNECT:
        return Shed::never;
    default:
        return Shed::other;
    }
}

constexpr uint32_t kReportEveryMs = 1000;

struct Queued {
    uint64_t seq;  // send order across the three lanes
    qvb::ref_ptr<CEventBase> event;
};

// One lane's events in send order, in a ring that keeps its room between reads: a deque hands a
// block back to the allocator every few dozen reads, a block the sending thread made, and at
// market rate those frees cost the reader more than the reading.
class Lane {
public:
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    Queued& front() { return slots_[head_]; }
    const Queued& front() const { return slots_[head_]; }

    void push_back(Queued&& q) {
        if (count_ == slots_.size()) {
            grow();
        }
        slots_[(head_ + count_) & (slots_.size() - 1)] = std::move(q);
        ++count_;
    }

    void pop_front() {
        slots_[head_].event.reset();
        head_ = (head_ + 1) & (slots_.size() - 1);
        if (--count_ == 0) {
            idle();
        }
    }

    // Appends to out, in order, up to n events from the front that were sent before `before`;
    // answers how many.
    size_t move_front(std::vector<qvb::ref_ptr<CEventBase>>& out, size_t n, uint64_t before) {
        const size_t mask = slots_.size() - 1;
        size_t moved = 0;
        for (; moved < n && moved < count_; ++moved) {
            Queued& q = slots_[(head_ + moved) & mask];
            if (q.seq >= before) {
                break;
            }
            out.push_back(std::move(q.event));
        }
        head_ = (head_ + moved) & mask;
        count_ -= moved;
        if (moved > 0 && count_ == 0) {
            idle();
        }
        return moved;
    }

    // Hands every event and the room to `gone`, to be released after the lock.
    void take_all(Lane& gone) {
        std::swap(slots_, gone.slots_);
        std::swap(head_, gone.head_);
        std::swap(count_, gone.count_);
    }

private:
    static constexpr size_t kFirstRoom = 256;
    // Room kept by an empty lane: what a busy market fills between ticks, without holding on to
    // what a burst up to the limit once needed.
    static constexpr size_t kKeptRoom = 16384;

    void grow() {
        std::vector<Queued> bigger(slots_.empty() ? kFirstRoom : 2 * slots_.size());
        for (size_t i = 0; i < count_; ++i) {
            bigger[i] = std::move(slots_[(head_ + i) & (slots_.size() - 1)]);
        }
        slots_.swap(bigger);
        head_ = 0;
    }

    // Every slot is empty here, so letting the room go releases no event.
    void idle() {
        head_ = 0;
        if (slots_.size() > kKeptRoom) {
            std::vector<Queued>().swap(slots_);
        }
    }

    std::vector<Queued> slots_;  // a power of two long, or empty
    size_t head_ = 0;
    size_t count_ = 0;
};

// What one warning line says; filled under the lock, written after it.
struct DropReport {
    uint64_t quote = 0;
    uint64_t other = 0;
    uint64_t total = 0;
    size_t over_limit = 0;  // unsheddable events held beyond the limit
    bool due = false;
};

struct EventQueue {
    qvb::CriticalSection lock{1024};
    // One lane per kind, each in send order; a read takes the lowest sequence of the fronts.
    Lane lanes[kShedKinds] GUARDED_BY(lock);
    uint64_t next_seq GUARDED_BY(lock) = 0;
    uint64_t dropped_total GUARDED_BY(lock) = 0;
    uint64_t unreported_quote GUARDED_BY(lock) = 0;
    uint64_t unreported_other GUARDED_BY(lock) = 0;
    size_t over_limit_unreported GUARDED_BY(lock) = 0;  // most held past the limit since the last line
    bool reported_once GUARDED_BY(lock) = false;
    uint32_t last_report GUARDED_BY(lock) = 0;

    size_t size() const REQUIRES(lock) {
        return lanes[0].size() + lanes[1].size() + lanes[2].size();
    }
    Lane& lane(Shed s) REQUIRES(lock) { return lanes[static_cast<int>(s)]; }
    bool has_unreported() const REQUIRES(lock) {
        return unreported_quote + unreported_other > 0 || over_limit_unreported > 0;
    }
};

// Written only by init and destroy, which the caller serialises against every other call.
std::atomic<EventQueue*> g_queue{nullptr};

void write_report(const DropReport& r) {
    if (!r.due) {
        return;
    }
    if (r.quote + r.other > 0) {
        QVCoreLog().Warn("event queue: dropped %llu at the limit of %d (%llu quote, %llu other; %llu in all)",
                         static_cast<unsigned long long>(r.quote + r.other), kEventQueueLimit,
                         static_cast<unsigned long long>(r.quote), static_cast<unsigned long long>(r.other),
                         static_cast<unsigned long long>(r.total));
    }
    if (r.over_limit > 0) {
        QVCoreLog().Warn("event queue: %zu session and market-status events held over the limit of %d",
                         r.over_limit, kEventQueueLimit);
    }
}

// The first line of a drop comes at once, later ones at most once a second with what
// happened since; `force` writes whatever is left (clear, destroy).
DropReport take_report(EventQueue& q, bool force) REQUIRES(q.lock) {
    DropReport r;
    if (!q.has_unreported()) {
        return r;
    }
    const uint32_t now = GetTickCount();
    if (!force && q.reported_once && qvp::TickElapsed(q.last_report, now) < kReportEveryMs) {
        return r;
    }
    r.due = true;
    r.quote = q.unreported_quote;
    r.other = q.unreported_other;
    r.total = q.dropped_total;
    r.over_limit = q.over_limit_unreported;
    q.unreported_quote = 0;
    q.unreported_other = 0;
    q.over_limit_unreported = 0;
    q.reported_once = true;
    q.last_report = now;
    return r;
}

void empty_lanes(EventQueue& q, Lane (&gone)[kShedKinds]) REQUIRES(q.lock) {
    for (int i = 0; i < kShedKinds; ++i) {
        q.lanes[i].take_all(gone[i]);
    }
}

// Makes room for one event of kind `incoming` in a queue past its limit: the oldest quote
// event goes first, then the oldest other event. Answers false when the incoming event itself
// is the one to give up; a queue of nothing but unsheddable events grows past the limit.
bool shed_one(EventQueue& q, Shed incoming, qvb::ref_ptr<CEventBase>& dropped) REQUIRES(q.lock) {
    for (Shed s : {Shed::quote, Shed::other}) {
        if (incoming == s && q.lane(s).empty()) {
            ++(s == Shed::quote ? q.unreported_quote : q.unreported_other);
            ++q.dropped_total;
            return false;
        }
        if (!q.lane(s).empty()) {
            dropped = std::move(q.lane(s).front().event);
            q.lane(s).pop_front();
            ++(s == Shed::quote ? q.unreported_quote : q.unreported_other);
            ++q.dropped_total;
            return true;
        }
    }
    // The incoming event makes one more than the limit's own extra place.
    q.over_limit_unreported = std::max(q.over_limit_unreported, q.size() - static_cast<size_t>(kEventQueueLimit));
    return true;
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
    Lane gone[kShedKinds];
    DropReport report;
    {
        qvb::ScopedLock guard(q->lock);
        report = take_report(*q, true);
        empty_lanes(*q, gone);
    }
    write_report(report);
    delete q;
}

bool QvClearEvents() {
    EventQueue* q = g_queue.load(std::memory_order_acquire);
    if (q == nullptr) {
        return false;
    }
    // Released outside the lock: an event's destructor may be slow or post again.
    Lane gone[kShedKinds];
    DropReport report;
    {
        qvb::ScopedLock guard(q->lock);
        report = take_report(*q, true);
        empty_lanes(*q, gone);
    }
    write_report(report);
    return true;
}

bool QvSendEvent(const qvb::ref_ptr<CEventBase>& event) {
    EventQueue* q = g_queue.load(std::memory_order_acquire);
    if (q == nullptr) {
        return false;
    }
    const Shed kind = event ? shed_of(event->type_code) : Shed::other;
    qvb::ref_ptr<CEventBase> dropped;  // released after the lock
    DropReport report;
    {
        qvb::ScopedLock guard(q->lock);
        bool keep = true;
        if (q->size() > static_cast<size_t>(kEventQueueLimit)) {
            keep = shed_one(*q, kind, dropped);
        }
        if (keep) {
            q->lane(kind).push_back(Queued{q->next_seq++, event});
        }
        report = take_report(*q, false);
    }
    write_report(report);
    return true;
}

namespace {

// The lane whose front was sent first, or null when all are empty.
Lane* oldest_lane(EventQueue& q) REQUIRES(q.lock) {
    Lane* oldest = nullptr;
    for (auto& lane : q.lanes) {
        if (!lane.empty() && (oldest == nullptr || lane.front().seq < oldest->front().seq)) {
            oldest = &lane;
        }
    }
    return oldest;
}

}  // namespace

bool QvReadEvent(qvb::ref_ptr<CEventBase>& out) {
    EventQueue* q = g_queue.load(std::memory_order_acquire);
    if (q == nullptr) {
        return false;
    }
    qvb::ref_ptr<CEventBase> previous;  // what out held, released after the lock
    DropReport report;
    {
        qvb::ScopedLock guard(q->lock);
        Lane* oldest = oldest_lane(*q);
        if (oldest == nullptr) {
            return false;
        }
        previous = std::move(out);
        out = std::move(oldest->front().event);
        oldest->pop_front();
        report = take_report(*q, false);
    }
    write_report(report);
    return true;
}

size_t QvReadEvents(std::vector<qvb::ref_ptr<CEventBase>>& out, size_t max) {
    EventQueue* q = g_queue.load(std::memory_order_acquire);
    if (q == nullptr || max == 0) {
        return 0;
    }
    size_t moved = 0;
    DropReport report;
    {
        qvb::ScopedLock guard(q->lock);
        // The oldest lane's events go in a run, up to the first one sent after another lane's
        // front: at market rate one lane holds everything and a read is a single run.
        for (Lane* oldest; moved < max && (oldest = oldest_lane(*q)) != nullptr;) {
            uint64_t before = UINT64_MAX;
            for (const Lane& lane : q->lanes) {
                if (&lane != oldest && !lane.empty()) {
                    before = std::min(before, lane.front().seq);
                }
            }
            moved += oldest->move_front(out, max - moved, before);
        }
        report = take_report(*q, false);
    }
    write_report(report);
    return moved;
}

uint64_t QvDroppedEventCount() {
    EventQueue* q = g_queue.load(std::memory_order_acquire);
    if (q == nullptr) {
        return 0;
    }
    qvb::ScopedLock guard(q->lock);
    return q->dropped_total;
}
