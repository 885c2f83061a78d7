// The traffic monitor's rings, switch, reads and its thread's replay of simulated packets.
#include "feed/session/dm_monitor.h"

#include <exception>

#include "base/news_packet.h"
#include "base/threadbase.h"
#include "feed/session/dispatch.h"
#include "feed/session/net_channels.h"
#include "feed/session/net_platform.h"
#include "feed/stores/dm_log.h"
#include "news/news_api.h"
#include "platform/sys/tick.h"

namespace {

// Keeps copies of messages for a reader and feeds injected packets back through the dispatch.
// vPushMonitor fills the monitor ring and bPop drains it; bPushSimulation fills the simulation
// ring and signals the thread, whose ReplaySimulated copies each packet to the monitor ring before
// dispatching it. bSetEnabled has to switch monitoring on before either ring accepts a message.
// Function numbers with the high byte 0x01, such as 0x0105, count as session messages and enter
// neither ring.
bool monitor_is_session_message(const STPacketInfo& info) {
    return (info.function_no >> 8) == 0x01;
}

}  // namespace

void CMonitorRing::push(const STPacketData& message) {
    slots_[tail_] = message;
    tail_ = next(tail_);
    // Equal indexes mean an empty ring, so a push that makes them meet must give up the oldest
    // slot. With head 0 and tail 7999, the push fills slot 7999, tail wraps to 0 and head moves to
    // 1, which leaves 7999 messages.
    if (tail_ == head_) {
        slots_[head_] = STPacketData();
        head_ = next(head_);
    }
}

bool CMonitorRing::pop(STPacketData& out) {
    if (head_ == tail_) {
        return false;
    }
    out = slots_[head_];
    // Resetting the slot drops the ring's copy of the payload now; otherwise it would be held
    // until a later push reused the slot.
    slots_[head_] = STPacketData();
    head_ = next(head_);
    return true;
}

void CMonitorRing::clear() {
    for (int32_t i = head_; i != tail_; i = next(i)) {
        slots_[i] = STPacketData();
    }
    head_ = 0;
    tail_ = 0;
}

// Wakes for each simulated packet pushed and every 2 s otherwise.
class CMonitorQueue::CMonitorThread final : public qvb::threadbase {
public:
    explicit CMonitorThread(CMonitorQueue* owner)
        : threadbase("SDM:MonitorQueue Thread", kIntervalMs, false), owner_(owner) {}

protected:
    void execute_signal(bool&) override {
        try {
            // A backlog beyond one wake's share is worked off without waiting for another push.
            if (owner_->ReplaySimulated() == kReplayPerWake && owner_->SimulationCount() > 0) {
                signal();
            }
        } catch (const std::exception& e) {
            DMMainLog().Error("monitor thread: %s", e.what());
        }
    }
    void execute_timeout(bool&) override {
        try {
            owner_->vPurgeUnread();
            owner_->ReplaySimulated();
        } catch (const std::exception& e) {
            DMMainLog().Error("monitor thread: %s", e.what());
        }
    }

private:
    CMonitorQueue* owner_;  // stops this thread before it goes
};

CMonitorQueue::CMonitorQueue() : thread_(qvb::make_thread<CMonitorThread>(this)) {}

CMonitorQueue::~CMonitorQueue() {
    vShutdown();
}

void CMonitorQueue::vClearRings() {
    {
        qvb::ScopedLock hold(monitor_lock_);
        monitor_.clear();
    }
    qvb::ScopedLock hold(simulation_lock_);
    simulation_.clear();
}

bool CMonitorQueue::bSetEnabled(bool on) {
    // Asking for the state already in force succeeds without touching the rings, so switching on
    // twice loses no waiting messages.
    if (on == enabled_.load()) {
        return true;
    }
    // The flag goes down before the rings are emptied. vPushMonitor tests it under the monitor
    // lock, so no copy can enter the monitor ring once that has been cleared.
    if (!on) {
        enabled_.store(false);
    }
    vClearRings();
    if (on) {
        if (!thread_->start()) {
            DMMainLog().Error("monitor thread not started");
            return false;
        }
        // The read tick is renewed before the flag goes up; a stale one from an earlier run could
        // make the first timeout purge the ring as long unread.
        last_read_.store(GetTickCount());
        enabled_.store(true);
    } else {
        thread_->stop();
    }
    return true;
}

// Unlike bSetEnabled(false), which returns early when monitoring is already off, this clears the
// rings and stops the thread whatever the flag says.
void CMonitorQueue::vShutdown() {
    enabled_.store(false);
    vClearRings();
    thread_->stop();
}

bool CMonitorQueue::bPop(STPacketData& out) {
    if (!enabled_.load()) {
        return false;
    }
    // A pop that finds the ring empty still counts as a read, so a reader that keeps polling holds
    // off the purge.
    last_read_.store(GetTickCount());
    qvb::ScopedLock hold(monitor_lock_);
    // The flag is tested again because monitoring may have been switched off while this call
    // waited for the lock.
    return enabled_.load() && monitor_.pop(out);
}

bool CMonitorQueue::bPushSimulation(const STPacketData& packet) {
    if (!enabled_.load() || monitor_is_session_message(packet.info)) {
        return false;
    }
    {
        qvb::ScopedLock hold(simulation_lock_);
        simulation_.push(packet);
    }
    thread_->signal();
    return true;
}

bool CMonitorQueue::bIsSimulationFull() {
    qvb::ScopedLock hold(simulation_lock_);
    // False means either that there is room or that monitoring is off, so it does not promise that
    // bPushSimulation will accept a packet.
    return enabled_.load() && simulation_.full();
}

void CMonitorQueue::vPushMonitor(const STPacketInfo& info, const qvb::bbdata_t& payload) {
    if (monitor_is_session_message(info)) {
        return;
    }
    qvb::ScopedLock hold(monitor_lock_);
    if (enabled_.load()) {
        monitor_.push(STPacketData{info, payload});
    }
}

int CMonitorQueue::ReplaySimulated() {
    int replayed = 0;
    while (replayed < kReplayPerWake) {
        STPacketData packet;
        {
            // The lock covers only the pop, so other threads can push packets while this one is
            // being dispatched.
            qvb::ScopedLock hold(simulation_lock_);
            if (!simulation_.pop(packet)) {
                break;
            }
        }
        // Counted before the dispatch, so a packet whose handler throws still uses up part of the
        // wake's share and the loop stays bounded.
        ++replayed;
        vPushMonitor(packet.info, packet.payload);
        try {
            bDispatchPacket(STConnInfo{}, packet.info, packet.payload);
        } catch (const std::exception& e) {
            // A handler's failure loses its own packet, never the others or the thread.
            DMMainLog().Error("simulated packet %04X: %s", packet.info.function_no, e.what());
        }
    }
    CNewsPacket news;
    // The count is tested before a packet is fetched, so the loop ends at 100 without taking one
    // more from the news queue and losing it. Packets that are not sent count as well.
    for (int sent = 0; sent < kNewsPerWake && NEWSAPI_bGetOneSendPacket(news); ++sent) {
        if (NM_bNewsPacketGoesOut(news.header.function_no)) {
            if (const CNetPlatformRef platform = CSNetPlatform::CurrentInstance()) {
                platform->bSendRequest(news.header, news.payload);
            }
        }
    }
    return replayed;
}

void CMonitorQueue::vPurgeUnread() {
    if (!enabled_.load()) {
        return;
    }
    const uint32_t now = GetTickCount();
    if (qvp::TickElapsed(last_read_.load(), now) > kUnreadPurgeMs) {
        // Restarting the span here spaces the purges out; without it, each later timeout would
        // empty the ring again until somebody read.
        last_read_.store(now);
        qvb::ScopedLock hold(monitor_lock_);
        monitor_.clear();
    }
}

int32_t CMonitorQueue::MonitorCount() {
    qvb::ScopedLock hold(monitor_lock_);
    return monitor_.size();
}

int32_t CMonitorQueue::SimulationCount() {
    qvb::ScopedLock hold(simulation_lock_);
    return simulation_.size();
}

CMonitorQueue& DMMonitorQueue() {
    static CMonitorQueue* queue = new CMonitorQueue();
    return *queue;
}
