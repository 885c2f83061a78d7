// The symbol hub: layouts by kind, stores on demand, and real-time data and state changes
// handed to the stores that exist.
#include "feed/stores/dm_symbol.h"

#include "feed/stores/dm_history_file.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_min_file.h"
#include "feed/stores/dm_tick_file.h"
#include "feed/stores/dm_tmk_file.h"

// Ties one symbol to its memory, tick, minute, TMK and history stores. The getters look up or
// build a store under one module-wide lock and hand out a reference; calls on the store follow
// once that lock is released. A real-time record goes to the memory first and then to the tick,
// minute and TMK stores that exist, since ticks are built from what the memory holds. The index
// flag picks between the two sets of layouts, and an empty layout keeps a tick, minute or TMK
// store from being made.
qvb::CriticalSection& DMStoreCreationLock() {
    static qvb::CriticalSection lock(1024);
    return lock;
}

// No store is built here; each waits for the first getter that asks for it. Any nonzero index_flag
// is kept as 1.
CDMSymbol::CDMSymbol(CDMMarket* market, const std::string& id, const std::string& name, uint8_t section,
                     uint8_t digits, uint8_t index_flag)
    : m_market(market),
      m_id(id),
      m_name(name),
      m_indexFlag(index_flag != 0 ? 1 : 0),
      m_section(section),
      m_digits(digits) {}

// Defined here because the header only forward-declares four of the store types, and releasing the
// references needs them complete.
CDMSymbol::~CDMSymbol() = default;

uint16_t CDMSymbol::GetPriceItemNo() const {
    return IsIndex() ? 505 : 125;
}

const CRecordInfo& CDMSymbol::GetActiveMemoryRecordInfo() const {
    return m_market->GetRecordInfo(IsIndex() ? DML_ACTIVEMEMORY_MI : DML_ACTIVEMEMORY);
}

const CRecordInfo& CDMSymbol::GetStaticMemoryRecordInfo() const {
    return m_market->GetRecordInfo(IsIndex() ? DML_STATICMEMORY_MI : DML_STATICMEMORY);
}

const CRecordInfo& CDMSymbol::GetTickRecordInfo() const {
    return m_market->GetRecordInfo(IsIndex() ? DML_TICK_MI : DML_TICK);
}

const CRecordInfo& CDMSymbol::GetMinRecordInfo() const {
    return m_market->GetRecordInfo(IsIndex() ? DML_MIN_MI : DML_MIN);
}

const CRecordInfo& CDMSymbol::GetTmkRecordInfo() const {
    return m_market->GetRecordInfo(IsIndex() ? DML_TMK_MI : DML_TMK);
}

const CRecordInfo& CDMSymbol::GetHistoryRecordInfo(history_t type) const {
    // Static, so the reference returned for an unlisted letter stays valid after the call.
    static const CRecordInfo kNoLayout;
    const bool index = IsIndex();
    switch (type) {
        case 'D':
            return m_market->GetRecordInfo(index ? DML_HIS_DAILY_MI : DML_HIS_DAILY);
        case 'M':
        case 'S':
        case 'U':
        case 'W':
        case 'Y':
            return m_market->GetRecordInfo(index ? DML_HIS_MDAY_MI : DML_HIS_MDAY);
        default:
            // Minute-based periods share one layout, whatever their length.
            if (bIsMinuteHistoryType(type)) {
                return m_market->GetRecordInfo(index ? DML_HIS_1M_MI : DML_HIS_1M);
            }
            return kNoLayout;
    }
}

// Test and creation happen under one lock, so two callers at once get the same memory. If the
// constructor throws, m_memory stays empty and a later call tries again. out is written only on
// DM_OK.
DMRESULT CDMSymbol::dmGetMemory(qvb::ref_ptr<CDMMemory>& out, bool onlyExisting) {
    qvb::ScopedLock hold(DMStoreCreationLock());
    if (!m_memory) {
        if (onlyExisting) {
            return DM_NOT_FOUND;
        }
        try {
            m_memory = qvb::ref_ptr<CDMMemory>(new CDMMemory(this));
        } catch (const std::exception&) {
            return DM_FAILED;
        }
    }
    out = m_memory;
    return DM_OK;
}

DMRESULT CDMSymbol::dmGetMemoryItem(const qvb::fieldinfo& item, CItemWriter& out) {
    qvb::ref_ptr<CDMMemory> memory;
    const DMRESULT found = dmGetMemory(memory, false);
    return DM_SUCCEEDED(found) ? memory->dmGetItem(out, item) : found;
}

DMRESULT CDMSymbol::dmGetMemoryDate(qvb::xdate& out) {
    qvb::ref_ptr<CDMMemory> memory;
    const DMRESULT found = dmGetMemory(memory, false);
    if (!DM_SUCCEEDED(found)) {
        return found;
    }
    // Taken after dmGetMemory has released the creation lock, so the two are not held together
    // here.
    qvb::ScopedLock hold(DMMemoryLock());
    return memory->GetItemDate(144, out);
}

DMRESULT CDMSymbol::dmGetMemoryPrice(const qvb::fieldinfo& item, qvb::tagSPRICE& out) {
    qvb::ref_ptr<CDMMemory> memory;
    const DMRESULT found = dmGetMemory(memory, false);
    if (!DM_SUCCEEDED(found)) {
        return found;
    }
    qvb::ScopedLock hold(DMMemoryLock());
    return memory->GetItemPrice(item.itemno, out);
}

DMRESULT CDMSymbol::dmGetMemoryState(int& out) {
    qvb::ref_ptr<CDMMemory> memory;
    const DMRESULT found = dmGetMemory(memory, false);
    if (!DM_SUCCEEDED(found)) {
        return found;
    }
    out = memory->GetState();
    return DM_OK;
}

bool CDMSymbol::bIsStaticMemoryItem(unsigned short item) const {
    CItemInfo info{};
    return GetStaticMemoryRecordInfo().GetItemInfoByItemno(item, info);
}

DMRESULT CDMSymbol::dmRecvNewMemory(const qvb::recordset& rec, DMSymbolChanges& changes) {
    changes = DMSymbolChanges();
    const qvb::fieldinfo* timeField = rec.get_fieldcount() != 0 ? rec.get_fieldinfobyitem(143) : nullptr;
    // The time is read only from a field that fits the record size, because a short record would
    // otherwise be read past its end. The market time moves before the memory and the other stores
    // take the record.
    if (timeField != nullptr && rec.get_reccount() > 0 && F_FieldFitsRecord(*timeField, rec.get_recsize())) {
        qvb::xtime time;
        if (F_ReadRecordItem(timeField, 0, rec.get_record(0), time) && time.isvalid()) {
            m_market->vSetMarketTime(time);
        }
    }
    qvb::ref_ptr<CDMMemory> memory;
    // false: the first real-time record makes the memory, while the tick, minute and TMK stores
    // below are only looked up.
    const DMRESULT found = dmGetMemory(memory, false);
    if (!DM_SUCCEEDED(found)) {
        return found;
    }
    bool noTrade = false;
    const DMRESULT result = memory->dmRecvNewMemory(rec, changes.items, noTrade);
    if (!DM_SUCCEEDED(result)) {
        // A refused record reports no changes and goes no further, so the other stores do not run
        // ahead of the memory.
        changes.items.clear();
        return result;
    }
    // The stores that exist take the record after the memory.
    qvb::ref_ptr<CDMTickFile> ticks;
    uint32_t count = 0;
    // The tick store reads the memory to build its tick, so it must come after the memory's
    // update. It answers with a failure code while it gathers ticks for a pending request, and
    // then no tick change is reported.
    if (!noTrade && dmGetTickFile(ticks, true) == DM_OK && DM_SUCCEEDED(ticks->dmRecvNewMemory(rec, count))) {
        changes.new_tick = true;
        changes.tick_count = count;
    }
    qvb::ref_ptr<CDMMinFile> minutes;
    changes.new_min = dmGetMinFile(minutes, true) == DM_OK && DM_SUCCEEDED(minutes->dmRecvNewMemory(rec));
    qvb::ref_ptr<CDMTmkFile> bars;
    if (dmGetTmkFile(bars, true) == DM_OK && DM_SUCCEEDED(bars->dmRecvNewMemory(rec, count))) {
        changes.new_tmk = true;
        changes.bar_count = count;
    }
    return result;
}

DMRESULT CDMSymbol::dmRecvMemoryRecovery(const qvb::recordset& rec) {
    qvb::ref_ptr<CDMMemory> memory;
    const DMRESULT found = dmGetMemory(memory, false);
    return DM_SUCCEEDED(found) ? memory->dmRecvMemoryRecovery(rec) : found;
}

// Each lookup passes true, so a connection change creates no store, and each store is called after
// its lookup has released the creation lock.
void CDMSymbol::vOnConnectChanged() {
    qvb::ref_ptr<CDMMemory> memory;
    if (dmGetMemory(memory, true) == DM_OK) {
        memory->vOnConnectChanged();
    }
    qvb::ref_ptr<CDMTickFile> ticks;
    if (dmGetTickFile(ticks, true) == DM_OK) {
        ticks->vOnConnectChanged();
    }
    qvb::ref_ptr<CDMMinFile> minutes;
    if (dmGetMinFile(minutes, true) == DM_OK) {
        minutes->vOnConnectChanged();
    }
    qvb::ref_ptr<CDMTmkFile> bars;
    if (dmGetTmkFile(bars, true) == DM_OK) {
        bars->vOnConnectChanged();
    }
    qvb::ref_ptr<CDMHistoryFile> history;
    if (dmGetHistoryFile(history, true) == DM_OK) {
        history->vOnConnectChanged();
    }
}

void CDMSymbol::vDisableRequestedFlag() {
    qvb::ref_ptr<CDMMemory> memory;
    if (dmGetMemory(memory, true) == DM_OK) {
        memory->vDisableRequestedFlag();
    }
    qvb::ref_ptr<CDMTickFile> ticks;
    if (dmGetTickFile(ticks, true) == DM_OK) {
        ticks->vDisableRequestedFlag();
    }
    qvb::ref_ptr<CDMMinFile> minutes;
    if (dmGetMinFile(minutes, true) == DM_OK) {
        minutes->vDisableRequestedFlag();
    }
    qvb::ref_ptr<CDMTmkFile> bars;
    if (dmGetTmkFile(bars, true) == DM_OK) {
        bars->vDisableRequestedFlag();
    }
}

// The memory and the history hear only of a new day; the history treats it as a connection change.
// The tick, minute and TMK stores get each status change together with newDay.
void CDMSymbol::vOnMarketStatusChanged(const qvb::xdate& marketDate, bool newDay) {
    qvb::ref_ptr<CDMMemory> memory;
    if (newDay && dmGetMemory(memory, true) == DM_OK) {
        memory->vOnNewDay();
    }
    qvb::ref_ptr<CDMTickFile> ticks;
    if (dmGetTickFile(ticks, true) == DM_OK) {
        ticks->vOnMarketStatusChanged(marketDate, newDay);
    }
    qvb::ref_ptr<CDMMinFile> minutes;
    if (dmGetMinFile(minutes, true) == DM_OK) {
        minutes->vOnMarketStatusChanged(marketDate, newDay);
    }
    qvb::ref_ptr<CDMTmkFile> bars;
    if (dmGetTmkFile(bars, true) == DM_OK) {
        bars->vOnMarketStatusChanged(marketDate, newDay);
    }
    qvb::ref_ptr<CDMHistoryFile> history;
    if (newDay && dmGetHistoryFile(history, true) == DM_OK) {
        history->vOnConnectChanged();
    }
}

int CDMSymbol::iGetMinBasedHistoryCountPerDay(history_t type) const {
    int minutes = 0;
    if (!bIsMinuteHistoryType(type) || !bGetMinBaseOfHistoryType(type, minutes) || minutes <= 0) {
        return 0;
    }
    // Rounds up so that a short last bar counts: 270 minutes in 60-minute bars give (270 + 59) /
    // 60 = 5.
    return (m_market->iGetTotalMinCount() + minutes - 1) / minutes;
}

DMRESULT CDMSymbol::dmGetMemoryFloat(uint16_t item, float& out) {
    qvb::ref_ptr<CDMMemory> memory;
    const DMRESULT found = dmGetMemory(memory, false);
    if (!DM_SUCCEEDED(found)) {
        return found;
    }
    // The tick store calls this with the tick lock held, so the memory lock comes after the tick
    // lock; taking them the other way round elsewhere could deadlock.
    qvb::ScopedLock hold(DMMemoryLock());
    return memory->GetItemFloat(item, out);
}

template <class Store>
DMRESULT CDMSymbol::symbol_store(qvb::ref_ptr<Store>& slot, const CRecordInfo& layout, qvb::ref_ptr<Store>& out,
                                 bool onlyExisting) {
    qvb::ScopedLock hold(DMStoreCreationLock());
    if (!slot) {
        // Answered before the layout test, so a lookup of a missing store gives DM_NOT_FOUND even
        // where the market keeps no such data.
        if (onlyExisting) {
            return DM_NOT_FOUND;
        }
        if (layout.IsEmpty()) {
            return DM_FAILED;
        }
        try {
            // The constructor runs with the creation lock held, so it must not wait for a thread
            // that needs that lock.
            slot = qvb::ref_ptr<Store>(new Store(this));
        } catch (const std::exception&) {
            return DM_FAILED;
        }
    }
    out = slot;
    return DM_OK;
}

DMRESULT CDMSymbol::dmGetTickFile(qvb::ref_ptr<CDMTickFile>& out, bool onlyExisting) {
    return symbol_store(m_tickFile, GetTickRecordInfo(), out, onlyExisting);
}

DMRESULT CDMSymbol::dmGetMinFile(qvb::ref_ptr<CDMMinFile>& out, bool onlyExisting) {
    return symbol_store(m_minFile, GetMinRecordInfo(), out, onlyExisting);
}

DMRESULT CDMSymbol::dmGetTmkFile(qvb::ref_ptr<CDMTmkFile>& out, bool onlyExisting) {
    return symbol_store(m_tmkFile, GetTmkRecordInfo(), out, onlyExisting);
}

void CDMSymbol::vCheckNewMinTmk(DMSymbolChanges& changes) {
    changes = DMSymbolChanges();
    qvb::ref_ptr<CDMMinFile> minutes;
    changes.new_min = dmGetMinFile(minutes, true) == DM_OK && DM_SUCCEEDED(minutes->dmCheckNewMin());
    qvb::ref_ptr<CDMTmkFile> bars;
    uint32_t count = 0;
    if (dmGetTmkFile(bars, true) == DM_OK && DM_SUCCEEDED(bars->dmCheckNewTmk(count))) {
        changes.new_tmk = true;
        changes.bar_count = count;
    }
    qvb::ref_ptr<CDMTickFile> ticks;
    if (dmGetTickFile(ticks, true) == DM_OK) {
        // Ticks report no change here; this call only lets waiting ticks reach the file.
        ticks->vCheckFlush();
    }
}

DMRESULT CDMSymbol::dmGetHistoryFile(qvb::ref_ptr<CDMHistoryFile>& out, bool onlyExisting) {
    qvb::ScopedLock hold(DMStoreCreationLock());
    // No layout test as in symbol_store: the history layout depends on the period letter, which is
    // not known here.
    if (!m_history) {
        if (onlyExisting) {
            return DM_NOT_FOUND;
        }
        try {
            m_history = qvb::ref_ptr<CDMHistoryFile>(new CDMHistoryFile(this));
        } catch (const std::exception&) {
            return DM_FAILED;
        }
    }
    out = m_history;
    return DM_OK;
}

DMRESULT CDMSymbol::dmSaveTADailyBased() {
    qvb::ref_ptr<CDMHistoryFile> history;
    // false, so the daily bar is saved even if nobody has opened the history yet.
    const DMRESULT found = dmGetHistoryFile(history, false);
    if (!DM_SUCCEEDED(found)) {
        return found;
    }
    const DMRESULT saved = history->dmSaveTADailyBased('D');
    return DM_SUCCEEDED(saved) ? saved : DM_FAILED;
}
