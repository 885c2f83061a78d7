// CDMSymbol: one symbol of a market, created when the market loads SYM_%02X and held by the
// market's symbol map. Its identity never changes after creation, so it is read without a lock.
// It chooses each store's layout for its kind, creates its stores on demand under the
// module-wide store-creation lock and hands real-time data and state changes to those that exist.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/item_rw.h"
#include "base/lock.h"
#include "base/record_info.h"
#include "base/recordset.h"
#include "base/ref_ptr.h"
#include "base/xdate.h"
#include "feed/feed_export.h"
#include "feed/stores/dm_history_type.h"
#include "feed/stores/dm_memory.h"
#include "qv_dm_result.h"

class CDMMarket;
class CDMTickFile;
class CDMMinFile;
class CDMTmkFile;
class CDMHistoryFile;

// What a real-time record or a walk changed in a symbol's stores: the data module posts one event
// for each (tick, minute and TMK first, then the memory's items).
struct DMSymbolChanges {
    std::vector<uint16_t> items;  // memory items the record changed
    bool new_tick = false;
    uint32_t tick_count = 0;
    bool new_min = false;
    bool new_tmk = false;
    uint32_t bar_count = 0;
};

// Held only while a store reference is looked at or a store is built, never while a store works.
QV_FEED_API qvb::CriticalSection& DMStoreCreationLock();

class QV_FEED_API CDMSymbol {
public:
    // market is the owner and outlives the hub.
    CDMSymbol(CDMMarket* market, const std::string& id, const std::string& name, uint8_t section,
              uint8_t digits, uint8_t index_flag);
    virtual ~CDMSymbol();
    CDMSymbol(const CDMSymbol&) = delete;
    CDMSymbol& operator=(const CDMSymbol&) = delete;

    // The item carrying the current price: 505 (index value) for an index, 125 (last price) else.
    virtual uint16_t GetPriceItemNo() const;

    CDMMarket* GetMarket() const { return m_market; }
    const std::string& GetSymbolID() const { return m_id; }
    const std::string& GetName() const { return m_name; }
    uint8_t GetSectionID() const { return m_section; }
    uint8_t GetPriceDigits() const { return m_digits; }
    // Index symbols use the market's _MI layouts.
    bool IsIndex() const { return m_indexFlag != 0; }

    // Layouts of the symbol's kind; an empty one means the market keeps no such store.
    const CRecordInfo& GetActiveMemoryRecordInfo() const;
    const CRecordInfo& GetStaticMemoryRecordInfo() const;
    const CRecordInfo& GetTickRecordInfo() const;
    const CRecordInfo& GetMinRecordInfo() const;
    const CRecordInfo& GetTmkRecordInfo() const;
    // The history layout of a period letter; an empty layout for letters outside the table.
    const CRecordInfo& GetHistoryRecordInfo(history_t type) const;

    // The memory: 0 with out set when it exists or was made; 103 when it does not exist and
    // only an existing one was asked for; 100 when it could not be made.
    DMRESULT dmGetMemory(qvb::ref_ptr<CDMMemory>& out, bool onlyExisting);

    // Item access through the memory, made on demand.
    DMRESULT dmGetMemoryItem(const qvb::fieldinfo& item, CItemWriter& out);
    DMRESULT dmGetMemoryDate(qvb::xdate& out);
    DMRESULT dmGetMemoryPrice(const qvb::fieldinfo& item, qvb::tagSPRICE& out);
    DMRESULT dmGetMemoryState(int& out);
    bool bIsStaticMemoryItem(unsigned short item) const;

    // Client-data thread: a real-time record (the market time advances with its item 143) and a
    // memory response. Stores that do not exist yet are not made by real-time data. changes is
    // cleared first and holds what the stores took.
    DMRESULT dmRecvNewMemory(const qvb::recordset& rec, DMSymbolChanges& changes);
    DMRESULT dmRecvMemoryRecovery(const qvb::recordset& rec);

    // State changes, passed to the stores that exist.
    void vOnConnectChanged();
    void vDisableRequestedFlag();
    void vOnMarketStatusChanged(const qvb::xdate& marketDate, bool newDay);

    // Bars per trading day of a minute-based period; 0 for the others.
    int iGetMinBasedHistoryCountPerDay(history_t type) const;

    // One item of the memory as a float, under the memory lock; the memory is made on demand.
    DMRESULT dmGetMemoryFloat(uint16_t item, float& out);
    // The per-symbol stores: 0 with out set when the store exists or was made; 103 when it does
    // not exist and only an existing one was asked for; 100 when the market keeps no such data
    // (an empty layout) or it could not be made.
    DMRESULT dmGetTickFile(qvb::ref_ptr<CDMTickFile>& out, bool onlyExisting);
    DMRESULT dmGetMinFile(qvb::ref_ptr<CDMMinFile>& out, bool onlyExisting);
    DMRESULT dmGetTmkFile(qvb::ref_ptr<CDMTmkFile>& out, bool onlyExisting);
    // Serv thread, every 15 s: the stores that exist look for new bars and write what waits;
    // changes is cleared first and holds the new minute and TMK bars.
    void vCheckNewMinTmk(DMSymbolChanges& changes);
    // The history, made on demand unless only an existing one is asked for (then 103 without one).
    DMRESULT dmGetHistoryFile(qvb::ref_ptr<CDMHistoryFile>& out, bool onlyExisting);
    // Today's daily bar into the 'D' history: the history's code below 100, else 100.
    DMRESULT dmSaveTADailyBased();

private:
    template <class Store>
    DMRESULT symbol_store(qvb::ref_ptr<Store>& slot, const CRecordInfo& layout, qvb::ref_ptr<Store>& out,
                          bool onlyExisting);

    CDMMarket* m_market;
    std::string m_id;
    std::string m_name;
    uint8_t m_indexFlag;
    uint8_t m_section;
    uint8_t m_digits;
    qvb::ref_ptr<CDMMemory> m_memory;  // store-creation lock
    qvb::ref_ptr<CDMTickFile> m_tickFile;  // store-creation lock
    qvb::ref_ptr<CDMMinFile> m_minFile;    // store-creation lock
    qvb::ref_ptr<CDMTmkFile> m_tmkFile;    // store-creation lock
    // Last, so that it is released first.
    qvb::ref_ptr<CDMHistoryFile> m_history;  // store-creation lock
};
