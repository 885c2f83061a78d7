// The trade-signal store: merge, reads and the request state.
#include "feed/stores/dm_trade_signal.h"

#include <cstring>

#include "base/framing.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/stores/dm_intraday_files.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_store_host.h"

namespace {

// The symbol text of a record field: up to the first zero byte or the field's end.
std::string trade_signal_text(const char* field, size_t size) {
    // A symbol that fills the whole field has no zero byte, and reading it as a plain C string
    // would run past the field.
    return std::string(field, strnlen(field, size));
}

bool trade_signal_kind_matches(const _tag_TradeSignal& s, signal_t kind) {
    return kind == kSignalAllKinds || s.kind == kind;
}

}  // namespace

// Compares the symbols as text, so bytes left over after the zero do not make two signals differ.
// Fields not compared here may change, and the newer signal then replaces the older one.
bool DMTradeSignalEqual(const _tag_TradeSignal& a, const _tag_TradeSignal& b) {
    return a.service_id == b.service_id && a.kind == b.kind && a.date == b.date &&
           trade_signal_text(a.symbol_id, sizeof a.symbol_id) == trade_signal_text(b.symbol_id, sizeof b.symbol_id);
}

qvb::CriticalSection& CDMTradeSignal::Lock() {
    static qvb::CriticalSection lock(1024);
    return lock;
}

CDMTradeSignal::CDMTradeSignal(CDMMarket* market, const std::string& signal_id)
    : m_market(market), m_id(signal_id), m_date(market->GetMarketDate()) {
    vResetState();
}

CDMTradeSignal::~CDMTradeSignal() = default;

void CDMTradeSignal::vResetState() {
    // Offline, state 2 lets merges through and stops requests; online, state 0 refuses merges
    // until a read has asked for the list.
    m_state = DMGetStoreHost().bIsConnected() ? 0 : 2;
}

int CDMTradeSignal::GetState() const {
    qvb::ScopedLock hold(Lock());
    return m_state;
}

// The caller holds the lock. Within one message too, the later of two equal signals wins.
DMRESULT CDMTradeSignal::dmMerge(const std::vector<_tag_TradeSignal>& signals) {
    if (m_state == 0) {
        return DM_NOT_LOADED;
    }
    if (signals.empty()) {
        return DM_FAILED;
    }
    for (const _tag_TradeSignal& incoming : signals) {
        for (auto it = m_records.begin(); it != m_records.end(); ++it) {
            if (DMTradeSignalEqual(*it, incoming)) {
                // Erasing invalidates the iterator, so the loop must end here. One removal is
                // enough, as each signal added has first displaced its equal: A, B followed by a
                // new A becomes B, A.
                m_records.erase(it);
                break;
            }
        }
        m_records.push_back(incoming);
    }
    return DM_OK;
}

DMRESULT CDMTradeSignal::dmRecvTradeSignalBroadcast(const std::vector<_tag_TradeSignal>& signals) {
    qvb::ScopedLock hold(Lock());
    return dmMerge(signals);
}

DMRESULT CDMTradeSignal::dmRecvTradeSignalResponse(const CTradeSignalResponse& message) {
    qvb::ScopedLock hold(Lock());
    return dmMerge(message.records);
}

// The caller holds the lock. A response does not move the state on from 1, so further reads send
// nothing until a reset.
DMRESULT CDMTradeSignal::dmRequest() {
    if (!DMGetStoreHost().bIsConnected() || m_state == 2) {
        return DM_OK;
    }
    if (m_state == 1) {
        return DM_REQUESTED;
    }
    m_state = 1;
    CTradeSignalRequest request(QV_GetNewTXSeq(), CSymbolInfo(m_market->GetServiceID(), m_id));
    return DMSendStoreRequest(request) ? DM_REQUESTED : DM_FAILED;
}

DMRESULT CDMTradeSignal::dmGetTradeSignal(std::vector<_tag_TradeSignal>& out, signal_t kind, bool request) {
    out.clear();
    qvb::ScopedLock hold(Lock());
    if (request) {
        // The result is ignored: the read returns the signals held now, and those from the answer
        // show up in a later read.
        dmRequest();
    }
    for (const _tag_TradeSignal& s : m_records) {
        if (trade_signal_kind_matches(s, kind)) {
            out.push_back(s);
        }
    }
    return DM_OK;
}

DMRESULT CDMTradeSignal::dmGetTradeSignalBySymbolInfo(std::vector<_tag_TradeSignal>& out, signal_t kind,
                                                      const CSymbolInfo& symbol, bool request) {
    out.clear();
    qvb::ScopedLock hold(Lock());
    if (request) {
        dmRequest();
    }
    // Checked after the request, so asking about a symbol of another market still fetches this
    // market's list.
    if (symbol.service_id != m_market->GetServiceID()) {
        return DM_OK;
    }
    for (const _tag_TradeSignal& s : m_records) {
        if (trade_signal_kind_matches(s, kind) &&
            trade_signal_text(s.symbol_id, sizeof s.symbol_id) == symbol.symbol_id) {
            out.push_back(s);
        }
    }
    return DM_OK;
}

void CDMTradeSignal::vOnMarketStatusChanged(uint8_t, const qvb::xdate&, bool new_day) {
    if (new_day) {
        qvb::ScopedLock hold(Lock());
        vResetState();
    }
}

void CDMTradeSignal::vDisableRequestedFlag() {
    // Offline the state has to stay 2; setting it to 0 would make dmMerge refuse signals.
    if (DMGetStoreHost().bIsConnected()) {
        qvb::ScopedLock hold(Lock());
        m_state = 0;
    }
}

void CDMTradeSignal::vOnConnectChanged() {
    qvb::ScopedLock hold(Lock());
    vResetState();
}
