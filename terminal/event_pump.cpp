#include "terminal/event_pump.h"

#include <algorithm>
#include <string>

#include "base/event_base.h"
#include "base/event_queue.h"
#include "base/ref_ptr.h"
#include "clientdata/session/qv_session.h"
#include "download/fetch/fdc_api.h"
#include "feed/dm_api.h"
#include "feed/nm_api.h"
#include "feed/session/messages/data_events.h"
#include "platform/controls/dialog.h"
#include "platform/sys/tick.h"
#include "qv_event_codes.h"
#include "terminal/reregister.h"
#include "util/settings_functions.h"

namespace qvterm {

namespace {

PumpActions WithDefaults(PumpActions a) {
    if (!a.is_connected) {
        a.is_connected = [] { return DM_bIsConnect(); };
    }
    if (!a.send_keep_alive) {
        a.send_keep_alive = [] {
            NM_SendAliveRequest();
            if (FDC_bConnected2Server()) {
                FDC_SendHeartBeat();
            }
        };
    }
    if (!a.close_platform) {
        a.close_platform = [] { NM_CloseNetPlatform(); };
    }
    if (!a.report_error) {
        a.report_error = [](const std::string& text, long code) {
            const std::string shown = text + "(" + std::to_string(code) + ")";
            AfxMessageBox(shown.c_str());
        };
    }
    if (!a.reregister) {
        a.reregister = [] { ReregisterSymbols(); };
    }
    return a;
}

}  // namespace

CEventPump::CEventPump(PumpActions actions, uint32_t budget_ms)
    : actions_(WithDefaults(std::move(actions))), budget_ms_(budget_ms) {}

void CEventPump::OnTick() {
    Heartbeat();
    Pump();
}

void CEventPump::Heartbeat() {
    const uint32_t now = GetTickCount();
    if (!stamp_set_) {
        stamp_set_ = true;
        stamp_ = now;
        return;
    }
    if (qvp::TickElapsed(stamp_, now) <= kHeartbeatMs) {
        return;
    }
    // The stamp moves while disconnected too: the first keep-alive after a reconnection comes
    // up to one period later.
    if (actions_.is_connected()) {
        actions_.send_keep_alive();
    }
    stamp_ = now;
}

bool CEventPump::TakeNext(qvb::ref_ptr<CEventBase>& event, bool& drained) {
    if (next_ == batch_.size()) {
        // A short fetch emptied the queue: what came since waits for the next tick rather than
        // costing this one another round on the lock the feed's threads send under.
        if (drained) {
            return false;
        }
        batch_.clear();
        next_ = 0;
        batch_.reserve(kBatch);
        const size_t got = QvReadEvents(batch_, kBatch);
        drained = got < kBatch;
        if (got == 0) {
            return false;
        }
        for (size_t i = 0; i < std::min(kPrefetchAhead, batch_.size()); ++i) {
            PrefetchEvent(batch_[i]);
        }
    }
    // The batch's events were just made on another thread, and handling one takes long enough
    // that their cache misses would come one after another; asking a few places ahead lets them
    // overlap the handling of the events before.
    if (next_ + kPrefetchAhead < batch_.size()) {
        PrefetchEvent(batch_[next_ + kPrefetchAhead]);
    }
    // Moved out before it is handled: a nested tick goes on from the next one.
    event = std::move(batch_[next_++]);
    return true;
}

int CEventPump::Pump() {
    // The clock is read after every event while events take time, and after every second,
    // then every fourth while it does not move: cheap events need not pay for it, and slow
    // events that follow cheap ones overrun the budget by three at most.
    constexpr int kMaxStride = 4;
    const uint32_t start = GetTickCount();
    uint32_t last = start;
    int stride = 1;
    int until_check = 1;
    int taken = 0;
    bool drained = false;
    for (;;) {
        if (taken > 0 && --until_check == 0) {
            const uint32_t now = GetTickCount();
            if (qvp::TickElapsed(start, now) >= budget_ms_) {
                break;  // the rest waits for the next tick
            }
            stride = now == last ? std::min(stride * 2, kMaxStride) : 1;
            last = now;
            until_check = stride;
        }
        qvb::ref_ptr<CEventBase> event;
        if (!TakeNext(event, drained) || !event) {
            break;
        }
        ++taken;
        switch (event->type_code) {
        case 0:
            return taken;
        case QVEV_DISCONNECT: {
            const auto* e = dynamic_cast<const CDisconnectEvent*>(event.get());
            const long code = e ? e->code : 0;
            actions_.close_platform();
            DM_GetMainLog().Debug("EVT_DISCONNECT (%ld) \n", code);
            if (code != 0) {
                // Runs a modal loop: its ticks pump the next events, nested.
                actions_.report_error(e ? e->text : std::string(), code);
            }
            break;
        }
        case QVEV_LOGON_RECOVERY: {
            const auto* e = dynamic_cast<const CLogonRecoveryEvent*>(event.get());
            if (e && !e->text.empty()) {
                server_message_ = e->text;
            }
            break;
        }
        case QVEV_RECONNECT:
            DM_GetMainLog().Debug("EVT_RECONNECTED \n");
            actions_.reregister();
            break;
        default:
            break;
        }
        CQVSession::ProcessDataEvent(event);
    }
    return taken;
}

uint32_t ReadPumpBudgetMs() {
    CQVAttrTreeNode* key = QVS_GetKey("Sys", "Pump");
    const int ms = key ? QVS_GetIntAttr(key, "BudgetMs", int(CEventPump::kDefaultBudgetMs))
                       : int(CEventPump::kDefaultBudgetMs);
    return uint32_t(std::clamp(ms, 1, int(CEventPump::kTickMs)));
}

}  // namespace qvterm
