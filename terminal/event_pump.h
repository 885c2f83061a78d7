// The main frame's 100 ms tick: the heartbeat towards the servers and the pump that hands data
// events from the process-wide queue to every observer. A tick drains the queue until it is
// empty or its time budget is spent, so a normal tick empties the queue and a burst spreads over
// the next ticks while the window stays responsive. UI thread only; ticks may nest (a message
// box opened while pumping runs its own loop, whose ticks pump on).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/event_base.h"
#include "base/ref_ptr.h"

namespace qvterm {

// What the frame does around the events it handles itself; each defaults to the real call.
struct PumpActions {
    std::function<bool()> is_connected;                                  // quote server connected
    std::function<void()> send_keep_alive;                               // both servers' heartbeats
    std::function<void()> close_platform;                                // on a disconnect event
    std::function<void(const std::string& text, long code)> report_error;  // disconnect with code != 0
    std::function<void()> reregister;                                    // on a reconnect event
};

class CEventPump {
public:
    static constexpr uint32_t kTickMs = 100;
    static constexpr uint32_t kDefaultBudgetMs = 50;
    static constexpr uint32_t kHeartbeatMs = 30000;
    // Events taken from the queue under one hold of its lock: a tick at market rate (a few
    // hundred events) takes the lock once or twice, each time racing the feed's threads for it.
    static constexpr size_t kBatch = 256;
    // How far ahead of the event being handled the batch's events are fetched into the cache.
    static constexpr size_t kPrefetchAhead = 4;

    explicit CEventPump(PumpActions actions = {}, uint32_t budget_ms = kDefaultBudgetMs);

    // One tick: heartbeat, then pump.
    void OnTick();
    void Heartbeat();
    // Handles events until the queue is empty, an empty event arrives or the budget is spent;
    // at least one event is taken per call so that a zero budget still makes progress.
    // Answers the number of events taken. Events are fetched in batches: what a tick leaves of
    // its batch waits here, ahead of the queue, for the next tick (or a nested one).
    int Pump();

    uint32_t BudgetMs() const { return budget_ms_; }
    void SetBudgetMs(uint32_t ms) { budget_ms_ = ms; }
    // The text of the last logon reply that carried one.
    const std::string& ServerMessage() const { return server_message_; }

private:
    // The next event of the batch, fetching a new batch when this one is used up, unless the
    // last fetch of this call already found the queue empty (`drained`, set here).
    bool TakeNext(qvb::ref_ptr<CEventBase>& event, bool& drained);

    PumpActions actions_;
    uint32_t budget_ms_;
    bool stamp_set_ = false;
    uint32_t stamp_ = 0;
    std::string server_message_;
    std::vector<qvb::ref_ptr<CEventBase>> batch_;
    size_t next_ = 0;  // the first event of batch_ not yet handed on
};

// The settings value of the pump's budget: "Sys"/"Pump" "BudgetMs", clamped to one tick.
uint32_t ReadPumpBudgetMs();

// Asks for an event's count and first bytes (type, market, symbol) ahead of its turn, without
// reading the handle's block itself: that read would wait for the very miss being hidden. A
// quote event has its count and itself in one block, two cache lines at most.
inline void PrefetchEvent(const qvb::ref_ptr<CEventBase>& event) {
    if (const auto* block = static_cast<const char*>(event.control())) {
        __builtin_prefetch(block);
        __builtin_prefetch(block + 64);
    }
}

}  // namespace qvterm
