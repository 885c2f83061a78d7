// Rate meter over a ring of time slots.
#include "base/speed_meter.h"

#include "base/qv_except.h"
#include "platform/sys/tick.h"

namespace qvb {

CSpeedMeter::CSpeedMeter(uint32_t slot_ms, uint32_t slot_count)
    : m_slot_ms(slot_ms), m_slot_count(slot_count) {
    // current_slot_start divides by slot_ms and GetSpeed by the product of both, so neither may be
    // 0.
    if (slot_ms == 0 || slot_count == 0) {
        throw qv_except(QVE_BADARG);
    }
    // One entry holds the slot still filling, the others a full window of finished ones: 21
    // entries for the default 20.
    m_ring.resize(static_cast<size_t>(slot_count) + 1);
}

uint32_t CSpeedMeter::current_slot_start() const {
    // Rounds the tick down to a slot boundary: tick 1234 with 250 ms slots gives 1000.
    return GetTickCount() / m_slot_ms * m_slot_ms;
}

void CSpeedMeter::Trigger(int64_t bytes) {
    ScopedLock hold(m_lock);
    m_total_bytes.fetch_add(bytes, std::memory_order_relaxed);
    m_total_count.fetch_add(1, std::memory_order_relaxed);
    uint32_t start = current_slot_start();
    slot& current = m_ring[m_index];
    if (current.start == start) {
        current.count += 1;
        current.bytes += static_cast<uint64_t>(bytes);
        return;
    }
    // A used entry stays behind as finished and the next one round the ring is overwritten; a
    // blank entry is filled in place.
    if (current.start != 0) {
        m_index = (m_index + 1) % m_ring.size();
    }
    m_ring[m_index] = slot{start, 1, static_cast<uint64_t>(bytes)};
}

void CSpeedMeter::SampleStat(int64_t& bytes, uint32_t& count) {
    ScopedLock hold(m_lock);
    uint64_t sum_bytes = 0;
    uint32_t sum_count = 0;
    uint32_t now = current_slot_start();
    uint64_t window = static_cast<uint64_t>(m_slot_ms) * m_slot_count;
    for (slot& s : m_ring) {
        if (s.start == 0) {
            continue;
        }
        uint32_t age = now - s.start;
        // Trigger moves the ring only when an event comes, so after a pause old slots remain until
        // their age drops them here. With the defaults, ages 250 to 5000 count, and age 0 is the
        // slot still filling.
        if (age > window) {
            s = slot{};
        } else if (age != 0) {
            sum_bytes += s.bytes;
            sum_count += s.count;
        }
    }
    bytes = static_cast<int64_t>(sum_bytes);
    count = sum_count;
}

void CSpeedMeter::GetSpeed(double& bytes_per_second, double& events_per_second) {
    int64_t bytes = 0;
    uint32_t count = 0;
    SampleStat(bytes, count);
    // The divisor is the full window however little of it has run: by default, 1000 bytes in a
    // single finished slot read as 200 per second.
    double window_ms = static_cast<double>(m_slot_ms) * m_slot_count;
    bytes_per_second = static_cast<double>(bytes) / window_ms * 1000.0;
    events_per_second = static_cast<double>(count) / window_ms * 1000.0;
}

double CSpeedMeter::GetBytesSpeed() {
    double bytes = 0;
    double events = 0;
    GetSpeed(bytes, events);
    return bytes;
}

double CSpeedMeter::GetCountSpeed() {
    double bytes = 0;
    double events = 0;
    GetSpeed(bytes, events);
    return events;
}

void CSpeedMeter::Reset() {
    ScopedLock hold(m_lock);
    for (slot& s : m_ring) {
        s = slot{};
    }
    m_index = 0;
    m_total_bytes.store(0, std::memory_order_relaxed);
    m_total_count.store(0, std::memory_order_relaxed);
}

}  // namespace qvb
