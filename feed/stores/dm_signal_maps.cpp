// The market's list stores: made on demand under the id rule and the cap, walked on changes.
#include "feed/stores/dm_signal_maps.h"

#include <exception>

#include "feed/stores/dm_log.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_signal_ids.h"

// Finds, builds and notifies one market's list stores, kept in three maps by kind. The three
// getters share one template, so the id rule, the cap and the error handling are the same for each
// kind. A change is handed on by copying the references under the lock and calling the stores once
// it is released. On destruction the maps are swapped into locals declared outside the locked
// block, so the references are dropped after the lock is released.
CDMSignalMaps::~CDMSignalMaps() {
    // The stores save their files as they go; not under the map lock.
    std::map<std::string, qvb::ref_ptr<CDMSignal>> signals;
    std::map<std::string, qvb::ref_ptr<CDMTradeSignal>> trade_signals;
    std::map<std::string, qvb::ref_ptr<CDMRank>> ranks;
    {
        qvb::ScopedLock hold(m_lock);
        signals.swap(m_signals);
        trade_signals.swap(m_tradeSignals);
        ranks.swap(m_ranks);
    }
}

template <class Store>
DMRESULT CDMSignalMaps::dmGetStore(std::map<std::string, qvb::ref_ptr<Store>>& map, const char* kind,
                                   const std::string& id, qvb::ref_ptr<Store>& out) {
    out.reset();
    if (!DMIsValidListId(id)) {
        // The refused id stays out of the log line, since its bytes failed the rule.
        DMMainLog().Warn("[%02X] %s id refused: not a plain name", m_market->GetServiceID(), kind);
        return DM_FAILED;
    }
    qvb::ScopedLock hold(m_lock);
    const auto found = map.find(id);
    if (found != map.end()) {
        out = found->second;
        return DM_OK;
    }
    // Tested after the lookup, so a full market still hands out the stores it has: with a cap of
    // 256 the 257th id is refused.
    if (map.size() >= DMListStoreCap()) {
        DMMainLog().Warn("[%02X] %s %s not made: the market holds the most such stores", m_market->GetServiceID(),
                         kind, id.c_str());
        return DM_FAILED;
    }
    try {
        // Built with the map lock held, so two threads asking for the same new id share one store.
        // If the constructor throws, nothing is added and a later call tries again.
        out = qvb::ref_ptr<Store>(new Store(m_market, id));
    } catch (const std::exception& e) {
        DMMainLog().Error("[%02X] %s %s not made: %s", m_market->GetServiceID(), kind, id.c_str(), e.what());
        return DM_FAILED;
    }
    map.emplace(id, out);
    return DM_OK;
}

DMRESULT CDMSignalMaps::dmGetSignal(const std::string& id, qvb::ref_ptr<CDMSignal>& out) {
    return dmGetStore(m_signals, "signal", id, out);
}

DMRESULT CDMSignalMaps::dmGetTradeSignal(const std::string& id, qvb::ref_ptr<CDMTradeSignal>& out) {
    return dmGetStore(m_tradeSignals, "trade signal", id, out);
}

DMRESULT CDMSignalMaps::dmGetRank(const std::string& id, qvb::ref_ptr<CDMRank>& out) {
    return dmGetStore(m_ranks, "rank", id, out);
}

// The copied references keep the stores alive while fn runs. A store added after the copy is not
// visited by this walk.
template <class Fn>
void CDMSignalMaps::vWalk(Fn fn) {
    std::vector<qvb::ref_ptr<CDMSignal>> signals;
    std::vector<qvb::ref_ptr<CDMTradeSignal>> trade_signals;
    std::vector<qvb::ref_ptr<CDMRank>> ranks;
    {
        qvb::ScopedLock hold(m_lock);
        for (const auto& [id, store] : m_signals) {
            signals.push_back(store);
        }
        for (const auto& [id, store] : m_tradeSignals) {
            trade_signals.push_back(store);
        }
        for (const auto& [id, store] : m_ranks) {
            ranks.push_back(store);
        }
    }
    for (const auto& store : signals) {
        fn(*store);
    }
    for (const auto& store : trade_signals) {
        fn(*store);
    }
    for (const auto& store : ranks) {
        fn(*store);
    }
}

void CDMSignalMaps::vOnConnectChanged() {
    vWalk([](auto& store) { store.vOnConnectChanged(); });
}

void CDMSignalMaps::vDisableRequestedFlag() {
    vWalk([](auto& store) { store.vDisableRequestedFlag(); });
}

void CDMSignalMaps::vOnMarketStatusChanged(uint8_t status, const qvb::xdate& market_date, bool new_day) {
    vWalk([&](auto& store) { store.vOnMarketStatusChanged(status, market_date, new_day); });
}
