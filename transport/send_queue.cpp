// Per-connection send queue: shared references until a stream send joins small buffers.
#include "transport/internal/send_queue.h"

#include <cstring>
#include <vector>

// Empty data is dropped here, so a zero-length result from TakeJoined or TakeOne means that
// nothing waits.
void CSendQueue::Push(const qvb::bbdata_t& data) {
    if (data.get_len() == 0) {
        return;
    }
    qvp::ScopedLock lock(m_lock);
    m_buffers.push_back(data);
    ++m_waiting;
    m_bytes_waiting += data.get_len();
}

qvb::bbdata_t CSendQueue::TakeJoined() {
    std::vector<qvb::bbdata_t> taken;
    uint32_t total = 0;
    {
        qvp::ScopedLock lock(m_lock);
        while (!m_buffers.empty()) {
            uint32_t next = m_buffers.front().get_len();
            // The first buffer is taken whatever its size, or one longer than kStreamChunk would
            // block the queue for good. With a limit of 100 and buffers of 60, 30 and 20, the
            // first two join as 90 and the third waits, since 110 is too much.
            if (!taken.empty() && total + next > kStreamChunk) {
                break;
            }
            taken.push_back(std::move(m_buffers.front()));
            m_buffers.pop_front();
            total += next;
            --m_waiting;
            m_bytes_waiting -= next;
            m_bytes_taken += next;
        }
    }
    if (taken.size() == 1) {
        // A lone buffer is copied too, so the caller may reuse its own buffer once it is queued.
        return qvb::bbdata_t(taken.front().get_ptr(), taken.front().get_len());
    }
    if (taken.empty()) {
        return {};
    }
    qvb::bbdata_t joined(total);
    uint32_t at = 0;
    for (const auto& b : taken) {
        std::memcpy(joined.get_ptr() + at, b.get_ptr(), b.get_len());
        at += b.get_len();
    }
    return joined;
}

void CSendQueue::Clear() {
    qvp::ScopedLock lock(m_lock);
    m_buffers.clear();
    m_waiting = 0;
    m_bytes_waiting = 0;
    m_bytes_taken = 0;
    // A send cut off by a close may not give its claim back, so the claim is freed here; otherwise
    // the next connection could not send.
    m_idle.store(1, std::memory_order_release);
}

void CSendQueue::GetInfo(int& buffers, uint32_t& bytes, uint32_t& taken) {
    qvp::ScopedLock lock(m_lock);
    buffers = m_waiting;
    bytes = m_bytes_waiting;
    // Bytes count as taken when they leave the queue, before their send has completed.
    taken = m_bytes_taken;
}

qvb::bbdata_t CSendQueue::TakeOne() {
    qvp::ScopedLock lock(m_lock);
    if (m_buffers.empty()) {
        return {};
    }
    qvb::bbdata_t out = std::move(m_buffers.front());
    m_buffers.pop_front();
    --m_waiting;
    m_bytes_waiting -= out.get_len();
    m_bytes_taken += out.get_len();
    return out;
}

// An empty queue is not enough: the last buffers may have been taken by a send that is still in
// flight.
bool CSendQueue::Drained() {
    qvp::ScopedLock lock(m_lock);
    return m_buffers.empty() && m_idle.load(std::memory_order_acquire) == 1;
}
