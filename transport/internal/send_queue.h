// CSendQueue: the per-connection queue of outgoing buffers with at most one send in flight.
// Push, take and clear run on any thread under the queue's own lock; the idle flag is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/sys/thread_annotations.h"
#include "base/bbdata.h"

// A stream send joins queued buffers up to this many bytes, the payload of one Ethernet frame.
constexpr uint32_t kStreamChunk = 1460;

class CSendQueue {
public:
    // Appends a shared reference; an empty buffer is ignored.
    void Push(const qvb::bbdata_t& data);
    // The oldest buffer joined with the following ones while the total stays within kStreamChunk
    // (a longer first buffer goes alone); an empty handle when nothing waits.
    qvb::bbdata_t TakeJoined();
    // The oldest buffer alone (one datagram), shared, not copied; an empty handle when nothing waits.
    qvb::bbdata_t TakeOne();
    void Clear();
    void GetInfo(int& buffers, uint32_t& bytes, uint32_t& taken);
    // Nothing waits and no send is in flight.
    bool Drained();

    // 1 -> 0; false when a send was already in flight.
    bool TryBeginSend() {
        int32_t expected = 1;
        return m_idle.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
    }
    void EndSend() { m_idle.store(1, std::memory_order_release); }

private:
    qvp::CheckedMutex m_lock;
    std::deque<qvb::bbdata_t> m_buffers GUARDED_BY(m_lock);
    int m_waiting GUARDED_BY(m_lock) = 0;
    uint32_t m_bytes_waiting GUARDED_BY(m_lock) = 0;
    uint32_t m_bytes_taken GUARDED_BY(m_lock) = 0;
    std::atomic<int32_t> m_idle{1};  // 1 while no send is in flight
};
