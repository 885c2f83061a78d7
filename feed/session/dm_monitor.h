// CMonitorQueue: the data module's traffic monitor. Two rings of 8000 slots (one always free): the
// monitor ring of copied messages, written by every thread that sends or receives and read by a
// monitor window on the UI thread, and the simulation ring of injected packets, replayed through
// the dispatch by the monitor thread, which runs only while monitoring is on. Each ring has its
// own lock and no path holds both; the enabled flag and the last-read tick are atomics.
// One queue serves the process (DMMonitorQueue); the data module switches it off and stops its
// thread whenever it uninitialises.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/lock.h"
#include "feed/session/data_links.h"
#include "feed/session/messages/packet_data.h"

class CMonitorRing {
public:
    static constexpr int32_t kSlots = 8000;

    CMonitorRing() : slots_(kSlots) {}
    // A full ring drops its oldest message.
    void push(const STPacketData& message);
    bool pop(STPacketData& out);
    void clear();
    // 7999 messages wait: the next push would drop one.
    bool full() const { return next(tail_) == head_; }
    int32_t size() const { return (tail_ - head_ + kSlots) % kSlots; }

private:
    static int32_t next(int32_t i) { return i + 1 == kSlots ? 0 : i + 1; }

    std::vector<STPacketData> slots_;  // allocated once
    int32_t head_ = 0;
    int32_t tail_ = 0;
};

class CMonitorQueue final : public CTrafficMonitorLinks {
public:
    static constexpr int kReplayPerWake = 100;
    static constexpr int kNewsPerWake = 100;
    static constexpr uint32_t kIntervalMs = 2000;
    static constexpr uint32_t kUnreadPurgeMs = 40000;

    CMonitorQueue();
    ~CMonitorQueue();
    CMonitorQueue(const CMonitorQueue&) = delete;
    CMonitorQueue& operator=(const CMonitorQueue&) = delete;

    bool bIsEnabled() const { return enabled_.load(); }
    bool bSetEnabled(bool on);
    bool bPop(STPacketData& out);
    bool bPushSimulation(const STPacketData& packet);
    bool bIsSimulationFull();
    // What the session asks of the traffic monitor: whether it records, and a copy of a sent or
    // received message, kept while monitoring is on (never a session message).
    bool bMonitoring() override { return bIsEnabled(); }
    void vPushMonitor(const STPacketInfo& info, const qvb::bbdata_t& payload) override;
    // The data module's uninitialisation: off, both rings empty, the thread stopped.
    void vShutdown();

    // The monitor thread's work, public so that the batching can be seen: replays up to
    // kReplayPerWake simulated packets (the number replayed) and sends waiting news requests.
    int ReplaySimulated();
    // Empties the monitor ring when nobody has read it for more than 40 s.
    void vPurgeUnread();
    // Tests.
    int32_t MonitorCount();
    int32_t SimulationCount();

private:
    class CMonitorThread;

    void vClearRings();

    std::shared_ptr<CMonitorThread> thread_;  // made with the queue, started while monitoring is on
    std::atomic<bool> enabled_{false};
    qvb::CriticalSection monitor_lock_{1024};
    CMonitorRing monitor_;  // guarded by monitor_lock_
    qvb::CriticalSection simulation_lock_{1024};
    CMonitorRing simulation_;  // guarded by simulation_lock_
    std::atomic<uint32_t> last_read_{0};
};

// The process's monitor queue, made on first use and never destroyed: sends and receives may
// reach it while static objects are torn down at exit.
CMonitorQueue& DMMonitorQueue();
