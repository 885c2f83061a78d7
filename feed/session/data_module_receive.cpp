// The data module's receive handlers: find the target, make one store call, and post one event
// when the store answers below 100. Run on the client-data and monitor threads.
#include <utility>
#include <vector>

#include "base/event_queue.h"
#include "base/market_status_messages.h"
#include "base/record_copy.h"
#include "feed/session/messages/data_events.h"
#include "feed/session/data_module.h"
#include "feed/session/messages/file_messages.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_symbol.h"

namespace {

// Posts an event naming the message's market and symbol (or the given ones).
void dm_post_event(CEventBase* event, uint8_t service, const std::string& symbol) {
    event->service_id = service;
    event->symbol_id = symbol;
    QvSendEvent(qvb::ref_ptr<CEventBase>(event));
}

void dm_post_event(CEventBase* event, const CSPacket& message) {
    dm_post_event(event, message.GetServiceID(), message.GetSymbolID());
}

// A store kind that is not there yet answers as for an unknown symbol.
template <class Fn, class... Args>
DMRESULT dm_store_call(Fn fn, Args&&... args) {
    return fn != nullptr ? fn(std::forward<Args>(args)...) : DM_NOT_FOUND;
}

// One record of a record set, alone in a set of the same layout.
qvb::recordset dm_one_record(const qvb::recordset& records, int index, uint8_t digits) {
    std::vector<qvb::fieldinfo> table;
    for (int f = 0; f < records.get_fieldcount(); ++f) {
        table.push_back(*records.get_fieldinfo(f));
    }
    qvb::recordset one(static_cast<uint16_t>(table.size()), table.data(), 1, 0);
    one.set_reccount(1);
    xtl_CopyRecordSet(one, 0, records, index, 1, digits);
    return one;
}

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
    std::vector<uint16_t> items;
    result = dm_store_call(stores_.new_memory, *symbol, message->record, items);
    if (DM_SUCCEEDED(result)) {
        CNewMemoryEvent* event = new CNewMemoryEvent();
        event->items = std::move(items);
        dm_post_event(event, *message);
    }
    return result;
}

int CDataModule::dmRecvMemoryResponse(const qvb::ref_ptr<CMemoryResponse>& message) {
    // Pairs whose symbol is unknown or whose store fails are skipped.
    for (const CMemoryResponse::Entry& entry : message->entries) {
        qvb::ref_ptr<CDMSymbol> symbol;
        if (!DM_SUCCEEDED(dmGetSymbol(CSymbolInfo(entry.service_id, entry.symbol_id), symbol))) {
            continue;
        }
        if (DM_SUCCEEDED(dm_store_call(stores_.memory_recovery, *symbol, entry.record))) {
            dm_post_event(new CMemoryRecoveryEvent(), entry.service_id, entry.symbol_id);
        }
    }
    return DM_OK;
}

int CDataModule::dmRecvMultiMemoryResponse(const qvb::ref_ptr<CMultiMemoryResponse>& message) {
    if (message->update_memory && stores_.memory_recovery != nullptr) {
        const unsigned records = message->records.get_reccount();
        for (size_t i = 0; i < message->symbols.size() && i < records; ++i) {
            qvb::ref_ptr<CDMSymbol> symbol;
            if (!DM_SUCCEEDED(dmGetSymbol(message->symbols[i], symbol))) {
                continue;
            }
            const qvb::recordset one =
                dm_one_record(message->records, static_cast<int>(i), symbol->GetPriceDigits());
            stores_.memory_recovery(*symbol, one);
        }
    }
    CMultiMemoryRecoveryEvent* event = new CMultiMemoryRecoveryEvent();
    event->symbols = message->symbols;
    event->records = message->records;
    dm_post_event(event, 0, "^MULTI");
    return DM_OK;
}

int CDataModule::dmRecvSignalBroadcast(const qvb::ref_ptr<CSignalBroadcast>& message) {
    qvb::ref_ptr<CDMMarket> market;
    DMRESULT result = dmGetMarket(message->GetServiceID(), market);
    if (!DM_SUCCEEDED(result)) {
        return result;
    }
    result = dm_store_call(stores_.signal_broadcast, *market, message->GetSymbolID(), message->record);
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
    result = dm_store_call(stores_.signal_response, *market, *message);
    if (DM_SUCCEEDED(result)) {
        CSignalRecoveryEvent* event = new CSignalRecoveryEvent();
        event->records = message->records;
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
    result = dm_store_call(stores_.trade_signal_broadcast, *market, message->GetSymbolID(), message->records);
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
    result = dm_store_call(stores_.trade_signal_response, *market, *message);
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
    result = dm_store_call(stores_.rank_broadcast, *market, message->GetSymbolID(), message->records);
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
    result = dm_store_call(stores_.rank_response, *market, *message);
    if (DM_SUCCEEDED(result)) {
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
    result = dm_store_call(stores_.min_file_response, *symbol, *message);
    if (DM_SUCCEEDED(result)) {
        CMinFileRecoveryEvent* event = new CMinFileRecoveryEvent();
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
    uint32_t count = 0;
    result = dm_store_call(stores_.tmk_file_response, *symbol, *message, count);
    if (DM_SUCCEEDED(result)) {
        CTmkFileRecoveryEvent* event = new CTmkFileRecoveryEvent();
        event->date = message->date;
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
    result = dm_store_call(stores_.history_response, *symbol, *message);
    if (DM_SUCCEEDED(result)) {
        CHistoryEvent* event = new CHistoryEvent();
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
    result = dm_store_call(stores_.tick_file_response, *symbol, *message);
    if (DM_SUCCEEDED(result)) {
        CTickRecoveryEvent* event = new CTickRecoveryEvent();
        event->date = message->trade_date;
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
    const CMarketStatus status = message->GetMarketStatus();
    result = dm_store_call(stores_.market_status, *market, status);
    if (DM_SUCCEEDED(result)) {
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
        result = dm_store_call(stores_.market_status, *market, status);
        if (DM_SUCCEEDED(result)) {
            CMarketStatusEvent* event = new CMarketStatusEvent(QVEV_MARKET_STATUS_RECOVERY);
            dm_fill_status(event, status);
            dm_post_event(event, *message);
        }
    }
    return result;
}
