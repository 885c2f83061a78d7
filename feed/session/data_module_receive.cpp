// The data module's receive handlers: find the target, hand the message to its store, and post
// the events of what the store took (one when it answers below 100). The only place a received
// message becomes an event. Run on the client-data and monitor threads.
#include <utility>
#include <vector>

#include "base/event_queue.h"
#include "base/market_status_messages.h"
#include "base/record_copy.h"
#include "feed/session/messages/data_events.h"
#include "feed/session/data_module.h"
#include "feed/session/messages/file_messages.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/stores/dm_history_file.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_min_file.h"
#include "feed/stores/dm_rank.h"
#include "feed/stores/dm_signal.h"
#include "feed/stores/dm_symbol.h"
#include "feed/stores/dm_tick_file.h"
#include "feed/stores/dm_tmk_file.h"
#include "feed/stores/dm_trade_signal.h"

namespace {

// Posts an event naming the message's market and symbol (or the given ones).
void dm_post_event(const qvb::ref_ptr<CEventBase>& event, uint8_t service, const std::string& symbol) {
    // Both ids are written before the event is queued, because from then on another thread may
    // read it.
    event->service_id = service;
    event->symbol_id = symbol;
    QvSendEvent(event);
}

// Takes over an event fresh from new: the ref_ptr made here manages it, so callers neither delete
// it nor touch it after the call. Fields must be filled before.
void dm_post_event(CEventBase* event, uint8_t service, const std::string& symbol) {
    dm_post_event(qvb::ref_ptr<CEventBase>(event), service, symbol);
}

// Quote events come at market rate and are read on the UI thread: made with their count in one
// block, so that reading one costs a single cache miss there.
template <class Event, class Fill>
void dm_post_quote_event(uint8_t service, const std::string& symbol, Fill fill) {
    // The pointer has the base type but the object made is an Event, which is what makes the
    // static_cast below valid. The fill runs before the event is posted, so a reader never sees it
    // half filled.
    qvb::ref_ptr<CEventBase> event = qvb::make_ref<CEventBase, Event>();
    fill(static_cast<Event&>(*event));
    dm_post_event(event, service, symbol);
}

void dm_post_event(CEventBase* event, const CSPacket& message) {
    dm_post_event(event, message.GetServiceID(), message.GetSymbolID());
}

}  // namespace

// The three flags are independent. A change with new_tick, tick_count 120, new_tmk and bar_count 7
// but no new_min posts a tick event carrying 120 and then a TMK event carrying 7.
void CDataModule::vPostSymbolChanges(const DMSymbolChanges& changes, uint8_t service, const std::string& symbol) {
    if (changes.new_tick) {
        dm_post_quote_event<CNewTickEvent>(service, symbol,
                                           [&](CNewTickEvent& e) { e.tick_count = changes.tick_count; });
    }
    if (changes.new_min) {
        dm_post_event(new CNewMinEvent(), service, symbol);
    }
    if (changes.new_tmk) {
        CNewTmkEvent* event = new CNewTmkEvent();
        event->bar_count = changes.bar_count;
        dm_post_event(event, service, symbol);
    }
}

namespace {

// A market-wide store of the message's id takes it, made on demand (an id that may not name a
// store, or one past the market's cap, answers 100).
template <class Store, class Take>
DMRESULT dm_market_store(CDMMarket& market, const std::string& id,
                         DMRESULT (CDMMarket::*find)(const std::string&, qvb::ref_ptr<Store>&), Take take) {
    // The member pointer picks the kind of store, so signals, trade signals and ranks share this
    // path. The local reference holds the store while take works on it.
    qvb::ref_ptr<Store> store;
    const DMRESULT found = (market.*find)(id, store);
    // Take runs only after exactly DM_OK; another code goes back unchanged and becomes the
    // handler's result.
    return found == DM_OK ? take(*store) : found;
}

// A per-symbol file store takes an answer; an answer for a store the market does not keep
// answers 100.
template <class Store, class Take>
DMRESULT dm_symbol_store(CDMSymbol& symbol, DMRESULT (CDMSymbol::*find)(qvb::ref_ptr<Store>&, bool), Take take) {
    qvb::ref_ptr<Store> store;
    // The flag is false here, unlike in dmRecvHistoryResponse, which accepts only a history that
    // already exists.
    const DMRESULT found = (symbol.*find)(store, false);
    return found == DM_OK ? take(*store) : found;
}

// One record of a record set, alone in a set of the same layout.
qvb::recordset dm_one_record(const qvb::recordset& records, int index, uint8_t digits) {
    // The field descriptions are copied one by one from the source, so that the new set has the
    // same layout and the row can be copied field for field.
    std::vector<qvb::fieldinfo> table;
    for (int f = 0; f < records.get_fieldcount(); ++f) {
        table.push_back(*records.get_fieldinfo(f));
    }
    qvb::recordset one(static_cast<uint16_t>(table.size()), table.data(), 1, 0);
    // The set is made with room for one record and none in it; the count is raised first so that
    // row 0 exists as the target. For index 2, row 2 of the source becomes row 0 here.
    one.set_reccount(1);
    xtl_CopyRecordSet(one, 0, records, index, 1, digits);
    return one;
}

// Shared by the broadcast and the response handler, so both kinds of status event carry the same
// fields.
template <class Event>
void dm_fill_status(Event* event, const CMarketStatus& status) {
    event->status_text = status.status_text;
    event->market_date = status.market_date;
    event->time = status.time;
    event->status = status.state;
}

}  // namespace

int CDataModule::dmRecvMemoryBroadcast(const qvb::ref_ptr<CMemoryBroadcast>& message) {
    qvb::ref_ptr<CDMSymbol> symbol;
    DMRESULT result = dmGetSymbol(message->GetSymbolInfo(), symbol);
    if (!DM_SUCCEEDED(result)) {
        return result;
    }
    // Filled by the store while it takes the record: which of tick, minute and TMK bar are new,
    // with their counts, and the items for the memory event.
    DMSymbolChanges changes;
    result = symbol->dmRecvNewMemory(message->record, changes);
    if (DM_SUCCEEDED(result)) {
        // The tick, minute and TMK events go out before the memory event. The memory event follows
        // whenever the store succeeded, even if none of the three flags is set.
        vPostSymbolChanges(changes, message->GetServiceID(), message->GetSymbolID());
        // The item list is moved into the event, not copied, so changes.items must not be read
        // after this.
        dm_post_quote_event<CNewMemoryEvent>(message->GetServiceID(), message->GetSymbolID(),
                                             [&](CNewMemoryEvent& e) { e.items = std::move(changes.items); });
    }
    return result;
}

// One answer may span several services, so each event carries the ids of its entry and not those
// of the message. With three entries of which the second is unknown, two events are posted. The
// answer is DM_OK even when every entry was skipped.
int CDataModule::dmRecvMemoryResponse(const qvb::ref_ptr<CMemoryResponse>& message) {
    // Pairs whose symbol is unknown or whose store fails are skipped.
    for (const CMemoryResponse::Entry& entry : message->entries) {
        qvb::ref_ptr<CDMSymbol> symbol;
        if (!DM_SUCCEEDED(dmGetSymbol(CSymbolInfo(entry.service_id, entry.symbol_id), symbol))) {
            continue;
        }
        if (DM_SUCCEEDED(symbol->dmRecvMemoryRecovery(entry.record))) {
            dm_post_event(new CMemoryRecoveryEvent(), entry.service_id, entry.symbol_id);
        }
    }
    return DM_OK;
}

int CDataModule::dmRecvMultiMemoryResponse(const qvb::ref_ptr<CMultiMemoryResponse>& message) {
    // Without this flag the records only pass through to the event and no quote memory is touched.
    if (message->update_memory) {
        const unsigned records = message->records.get_reccount();
        // Record i belongs to symbols[i], and the loop stops at the shorter of the two: five
        // symbols with three records update only the first three.
        for (size_t i = 0; i < message->symbols.size() && i < records; ++i) {
            qvb::ref_ptr<CDMSymbol> symbol;
            if (!DM_SUCCEEDED(dmGetSymbol(message->symbols[i], symbol))) {
                continue;
            }
            // The store takes a record set of its own for one symbol, so the row is cut out of the
            // common set, using that symbol's price digits.
            const qvb::recordset one =
                dm_one_record(message->records, static_cast<int>(i), symbol->GetPriceDigits());
            // The code is not looked at: a store that refuses its record neither stops the others
            // nor holds back the event below.
            symbol->dmRecvMemoryRecovery(one);
        }
    }
    // Posted once for the whole message, whether or not the memories were updated, with the
    // complete lists and not just the symbols known here.
    CMultiMemoryRecoveryEvent* event = new CMultiMemoryRecoveryEvent();
    event->symbols = message->symbols;
    event->records = message->records;
    // The event covers many symbols, so it carries the same service 0 and ^MULTI that the request
    // was sent with.
    dm_post_event(event, 0, "^MULTI");
    return DM_OK;
}

int CDataModule::dmRecvSignalBroadcast(const qvb::ref_ptr<CSignalBroadcast>& message) {
    // The local reference keeps the market alive while the handler works, even if the map is
    // rebuilt in the meantime.
    qvb::ref_ptr<CDMMarket> market;
    DMRESULT result = dmGetMarket(message->GetServiceID(), market);
    if (!DM_SUCCEEDED(result)) {
        return result;
    }
    // The message's symbol id names a market-wide store here and is not looked up as a symbol of
    // the market. The store's code replaces the lookup's, so a record it refuses posts no event.
    result = dm_market_store(*market, message->GetSymbolID(), &CDMMarket::dmGetSignalObject,
                             [&](CDMSignal& store) { return store.dmRecvSignalBroadcast(message->record); });
    if (DM_SUCCEEDED(result)) {
        CNewSignalEvent* event = new CNewSignalEvent();
        event->records = message->record;
        dm_post_event(event, *message);
    }
    return result;
}

int CDataModule::dmRecvSignalResponse(const qvb::ref_ptr<CSignalResponse>& message) {
    qvb::ref_ptr<CDMMarket> market;
    DMRESULT result = dmGetMarket(message->GetServiceID(), market);
    if (!DM_SUCCEEDED(result)) {
        return result;
    }
    // The store gets the whole message here, where the broadcast handler passes only the record.
    result = dm_market_store(*market, message->GetSymbolID(), &CDMMarket::dmGetSignalObject,
                             [&](CDMSignal& store) { return store.dmRecvSignalResponse(*message); });
    if (DM_SUCCEEDED(result)) {
        CSignalRecoveryEvent* event = new CSignalRecoveryEvent();
        event->records = message->records;
        // The event names the date of the answer, so a listener can tell which day's signals were
        // recovered.
        event->date = message->signal_date;
        dm_post_event(event, *message);
    }
    return result;
}

int CDataModule::dmRecvTradeSignalBroadcast(const qvb::ref_ptr<CTradeSignalBroadcast>& message) {
    qvb::ref_ptr<CDMMarket> market;
    DMRESULT result = dmGetMarket(message->GetServiceID(), market);
    if (!DM_SUCCEEDED(result)) {
        return result;
    }
    // The store takes the records alone; the symbol list that came with them goes only into the
    // event.
    result = dm_market_store(*market, message->GetSymbolID(), &CDMMarket::dmGetTradeSignalObject,
                             [&](CDMTradeSignal& store) { return store.dmRecvTradeSignalBroadcast(message->records); });
    if (DM_SUCCEEDED(result)) {
        CNewTradeSignalEvent* event = new CNewTradeSignalEvent();
        event->signals = message->records;
        event->symbols = message->symbols;
        dm_post_event(event, *message);
    }
    return result;
}

int CDataModule::dmRecvTradeSignalResponse(const qvb::ref_ptr<CTradeSignalResponse>& message) {
    qvb::ref_ptr<CDMMarket> market;
    DMRESULT result = dmGetMarket(message->GetServiceID(), market);
    if (!DM_SUCCEEDED(result)) {
        return result;
    }
    // Same store as for the broadcast, found by the same id, so live and recovered trade signals
    // of one id meet in one place.
    result = dm_market_store(*market, message->GetSymbolID(), &CDMMarket::dmGetTradeSignalObject,
                             [&](CDMTradeSignal& store) { return store.dmRecvTradeSignalResponse(*message); });
    if (DM_SUCCEEDED(result)) {
        CTradeSignalRecoveryEvent* event = new CTradeSignalRecoveryEvent();
        event->signals = message->records;
        event->symbols = message->symbols;
        dm_post_event(event, *message);
    }
    return result;
}

int CDataModule::dmRecvRankDataBroadcast(const qvb::ref_ptr<CRankDataBroadcast>& message) {
    qvb::ref_ptr<CDMMarket> market;
    DMRESULT result = dmGetMarket(message->GetServiceID(), market);
    if (!DM_SUCCEEDED(result)) {
        return result;
    }
    // A rank store is found by the message's id in the same way as the signal stores, and its
    // refusal likewise leaves the listeners without an event.
    result = dm_market_store(*market, message->GetSymbolID(), &CDMMarket::dmGetRankObject,
                             [&](CDMRank& store) { return store.dmRecvRankDataBroadcast(message->records); });
    if (DM_SUCCEEDED(result)) {
        CNewRankDataEvent* event = new CNewRankDataEvent();
        event->rows = message->records;
        event->symbols = message->symbols;
        dm_post_event(event, *message);
    }
    return result;
}

int CDataModule::dmRecvRankDataResponse(const qvb::ref_ptr<CRankDataResponse>& message) {
    qvb::ref_ptr<CDMMarket> market;
    DMRESULT result = dmGetMarket(message->GetServiceID(), market);
    if (!DM_SUCCEEDED(result)) {
        return result;
    }
    result = dm_market_store(*market, message->GetSymbolID(), &CDMMarket::dmGetRankObject,
                             [&](CDMRank& store) { return store.dmRecvRankDataResponse(*message); });
    if (DM_SUCCEEDED(result)) {
        // A type of its own, apart from CNewRankDataEvent, lets listeners tell a recovered table
        // from a live update although both carry rows and symbols.
        CRankDataRecoveryEvent* event = new CRankDataRecoveryEvent();
        event->rows = message->records;
        event->symbols = message->symbols;
        dm_post_event(event, *message);
    }
    return result;
}

int CDataModule::dmRecvMinFileResponse(const qvb::ref_ptr<CMinFileResponse>& message) {
    qvb::ref_ptr<CDMSymbol> symbol;
    DMRESULT result = dmGetSymbol(message->GetSymbolInfo(), symbol);
    if (!DM_SUCCEEDED(result)) {
        return result;
    }
    // File stores hang on the symbol and not on the market, hence the symbol lookup above and
    // dm_symbol_store here.
    result = dm_symbol_store(*symbol, &CDMSymbol::dmGetMinFile,
                             [&](CDMMinFile& store) { return store.dmRecvMinFileResponse(*message); });
    if (DM_SUCCEEDED(result)) {
        CMinFileRecoveryEvent* event = new CMinFileRecoveryEvent();
        // The event carries the date and time range stated in the message, not the rows; those
        // went to the store.
        event->date = message->date;
        event->begin_time = message->begin_time;
        event->end_time = message->end_time;
        dm_post_event(event, *message);
    }
    return result;
}

int CDataModule::dmRecvTmkFileResponse(const qvb::ref_ptr<CTmkFileResponse>& message) {
    qvb::ref_ptr<CDMSymbol> symbol;
    DMRESULT result = dmGetSymbol(message->GetSymbolInfo(), symbol);
    if (!DM_SUCCEEDED(result)) {
        return result;
    }
    // Written by the store through the reference the lambda captures, and read only after it
    // succeeded. It starts at 0 in case the store leaves it alone.
    uint32_t count = 0;
    result = dm_symbol_store(*symbol, &CDMSymbol::dmGetTmkFile,
                             [&](CDMTmkFile& store) { return store.dmRecvTmkFileResponse(*message, count); });
    if (DM_SUCCEEDED(result)) {
        CTmkFileRecoveryEvent* event = new CTmkFileRecoveryEvent();
        event->date = message->date;
        // This is the count the store reported, unlike the tick-file event, which passes on the
        // count stated in the message.
        event->count = count;
        dm_post_event(event, *message);
    }
    return result;
}

int CDataModule::dmRecvHistoryResponse(const qvb::ref_ptr<CHistoryResponse>& message) {
    qvb::ref_ptr<CDMSymbol> symbol;
    DMRESULT result = dmGetSymbol(message->GetSymbolInfo(), symbol);
    if (!DM_SUCCEEDED(result)) {
        return result;
    }
    // Only a history that exists has asked, so only one that exists can take an answer.
    qvb::ref_ptr<CDMHistoryFile> history;
    // The true asks for an existing history only, so that a stray answer does not create one.
    result = symbol->dmGetHistoryFile(history, true);
    // A missing history answers DM_FAILED whatever code the lookup gave, and history is used only
    // when the lookup succeeded.
    result = DM_SUCCEEDED(result) ? history->dmRecvHistoryResponse(*message) : DM_FAILED;
    if (DM_SUCCEEDED(result)) {
        CHistoryEvent* event = new CHistoryEvent();
        // The type tells listeners which of the symbol's histories changed; the bars themselves
        // are not in the event.
        event->history_type = message->history_type;
        dm_post_event(event, *message);
    }
    return result;
}

int CDataModule::dmRecvTickFileResponse(const qvb::ref_ptr<CTickFileResponse>& message) {
    qvb::ref_ptr<CDMSymbol> symbol;
    DMRESULT result = dmGetSymbol(message->GetSymbolInfo(), symbol);
    if (!DM_SUCCEEDED(result)) {
        return result;
    }
    result = dm_symbol_store(*symbol, &CDMSymbol::dmGetTickFile,
                             [&](CDMTickFile& store) { return store.dmRecvTickFileResponse(*message); });
    if (DM_SUCCEEDED(result)) {
        CTickRecoveryEvent* event = new CTickRecoveryEvent();
        event->date = message->trade_date;
        // The count comes from the message as the server stated it, not from what the store took.
        event->count = message->server_count;
        dm_post_event(event, *message);
    }
    return result;
}

int CDataModule::dmRecvMarketStatusBroadcast(const qvb::ref_ptr<CMarketStatusBroadcast>& message) {
    qvb::ref_ptr<CDMMarket> market;
    DMRESULT result = dmGetMarket(message->GetServiceID(), market);
    if (!DM_SUCCEEDED(result)) {
        return result;
    }
    // Read once into a local, so that the market and the event are given the same values.
    const CMarketStatus status = message->GetMarketStatus();
    result = market->dmUpdateMarketStatus(status);
    if (DM_SUCCEEDED(result)) {
        // The id passed here is what separates a live change from a recovered one: the response
        // handler posts the same class with QVEV_MARKET_STATUS_RECOVERY.
        CMarketStatusEvent* event = new CMarketStatusEvent(QVEV_MARKET_STATUS);
        dm_fill_status(event, status);
        dm_post_event(event, *message);
    }
    return result;
}

int CDataModule::dmRecvMarketStatusResponse(const qvb::ref_ptr<CMarketStatusResponse>& message) {
    qvb::ref_ptr<CDMMarket> market;
    DMRESULT result = dmGetMarket(message->GetServiceID(), market);
    if (!DM_SUCCEEDED(result)) {
        return result;
    }
    // Each status in order; the last one's code is the answer.
    for (const CMarketStatus& status : message->statuses) {
        result = market->dmUpdateMarketStatus(status);
        if (DM_SUCCEEDED(result)) {
            CMarketStatusEvent* event = new CMarketStatusEvent(QVEV_MARKET_STATUS_RECOVERY);
            dm_fill_status(event, status);
            dm_post_event(event, *message);
        }
    }
    return result;
}
