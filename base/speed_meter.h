// CSpeedMeter: bytes and events per second over a sliding window of time slots, on the
// platform tick. Trigger, SampleStat, the speeds and Reset may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/lock.h"
#include "base/core_export.h"

namespace qvb {

class QV_CORE_API CSpeedMeter {
public:
    // 250 ms slots, 20 of them: a window of 5 seconds.
    CSpeedMeter() : CSpeedMeter(250, 20) {}
    // qv_except 2 when either is 0.
    CSpeedMeter(uint32_t slot_ms, uint32_t slot_count);

    // Counts one event of that many bytes.
    void Trigger(int64_t bytes);
    // Per second over the finished slots of the window; the slot still filling is left out.
    double GetBytesSpeed();
    double GetCountSpeed();
    void GetSpeed(double& bytes_per_second, double& events_per_second);
    // Sums over the finished slots of the window.
    void SampleStat(int64_t& bytes, uint32_t& count);
    void Reset();
    // Since construction or the last Reset; read without the lock.
    int64_t GetTotalBytes() const { return m_total_bytes.load(std::memory_order_relaxed); }
    uint32_t GetTotalCount() const { return m_total_count.load(std::memory_order_relaxed); }

private:
    struct slot {
        uint32_t start = 0;  // tick at the slot's start; 0 while unused
        uint32_t count = 0;
        uint64_t bytes = 0;
    };

    uint32_t current_slot_start() const;

    const uint32_t m_slot_ms;
    const uint32_t m_slot_count;
    CriticalSection m_lock;  // guards the ring, the index and the writing of the totals
    std::atomic<int64_t> m_total_bytes{0};
    std::atomic<uint32_t> m_total_count{0};
    std::vector<slot> m_ring;  // slot count + 1 entries
    size_t m_index = 0;
};

}  // namespace qvb
