// The symbol hub: layouts by kind, stores on demand, and real-time data and state changes
// handed to the stores that exist.
#include "feed/stores/dm_symbol.h"

#include "feed/stores/dm_history_file.h"
#include "feed/stores/dm_market.h"

qvb::CriticalSection& DMStoreCreationLock() {
    static qvb::CriticalSection lock(1024);
    return lock;
}

CDMSymbol::CDMSymbol(CDMMarket* market, const std::string& id, const std::string& name, uint8_t section,
                     uint8_t digits, uint8_t index_flag)
    : m_market(market),
      m_id(id),
      m_name(name),
      m_indexFlag(index_flag != 0 ? 1 : 0),
      m_section(section),
      m_digits(digits) {}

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
            if (bIsMinuteHistoryType(type)) {
                return m_market->GetRecordInfo(index ? DML_HIS_1M_MI : DML_HIS_1M);
            }
            return kNoLayout;
    }
}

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

DMRESULT CDMSymbol::dmRecvNewMemory(const qvb::recordset& rec, std::vector<unsigned short>& changed) {
    const qvb::fieldinfo* timeField = rec.get_fieldcount() != 0 ? rec.get_fieldinfobyitem(143) : nullptr;
    if (timeField != nullptr && rec.get_reccount() > 0 && F_FieldFitsRecord(*timeField, rec.get_recsize())) {
        qvb::xtime time;
        if (F_ReadRecordItem(timeField, 0, rec.get_record(0), time) && time.isvalid()) {
            m_market->vSetMarketTime(time);
        }
    }
    qvb::ref_ptr<CDMMemory> memory;
    const DMRESULT found = dmGetMemory(memory, false);
    if (!DM_SUCCEEDED(found)) {
        return found;
    }
    bool noTrade = false;
    // The tick, minute and TMK stores that exist take the record after the memory; they post
    // their own new-tick, new-minute and new-TMK events.
    return memory->dmRecvNewMemory(rec, changed, noTrade);
}

DMRESULT CDMSymbol::dmRecvMemoryRecovery(const qvb::recordset& rec) {
    qvb::ref_ptr<CDMMemory> memory;
    const DMRESULT found = dmGetMemory(memory, false);
    return DM_SUCCEEDED(found) ? memory->dmRecvMemoryRecovery(rec) : found;
}

void CDMSymbol::vOnConnectChanged() {
    qvb::ref_ptr<CDMMemory> memory;
    if (dmGetMemory(memory, true) == DM_OK) {
        memory->vOnConnectChanged();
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
}

void CDMSymbol::vOnMarketStatusChanged(const qvb::xdate&, bool newDay) {
    qvb::ref_ptr<CDMMemory> memory;
    if (newDay && dmGetMemory(memory, true) == DM_OK) {
        memory->vOnNewDay();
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
    return (m_market->iGetTotalMinCount() + minutes - 1) / minutes;
}

DMRESULT CDMSymbol::dmGetHistoryFile(qvb::ref_ptr<CDMHistoryFile>& out, bool onlyExisting) {
    qvb::ScopedLock hold(DMStoreCreationLock());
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
    const DMRESULT found = dmGetHistoryFile(history, false);
    if (!DM_SUCCEEDED(found)) {
        return found;
    }
    const DMRESULT saved = history->dmSaveTADailyBased('D');
    return DM_SUCCEEDED(saved) ? saved : DM_FAILED;
}
