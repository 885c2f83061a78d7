// CDMMemory: the latest quote of one symbol, an active record of real-time items and a static
// record of reference items, answering any item by the chain derived, active, static, computed
// and applying real-time records with the market group's change rules. Owned by its symbol hub.
//
// Every memory shares the one module-wide memory lock (DMMemoryLock). Public operations take it
// for their whole run; the getters marked "memory lock held" run inside it and never take it
// again. Lock order: the registration lock and any store lock come before the memory lock, so a
// memory never asks whether its symbol is registered while holding it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/bbdata.h"
#include "base/fields_info.h"
#include "base/item_rw.h"
#include "base/lock.h"
#include "base/record_info.h"
#include "base/recordset.h"
#include "base/xdate.h"
#include "feed/feed_export.h"
#include "feed/stores/dm_market_ids.h"
#include "qv_dm_result.h"

class CDMSymbol;

QV_FEED_API qvb::CriticalSection& DMMemoryLock();

// Request state of a memory.
enum DMMemoryState : int {
    DMMS_MUST_REQUEST = 0,
    DMMS_REQUESTED = 1,
    DMMS_CURRENT = 2,
};

class QV_FEED_API CDMMemory {
public:
    // owner outlives the memory. State 2 while the module is offline, 0 while online.
    explicit CDMMemory(CDMSymbol* owner);
    virtual ~CDMMemory();
    CDMMemory(const CDMMemory&) = delete;
    CDMMemory& operator=(const CDMMemory&) = delete;

    // State and day changes.
    void vOnConnectChanged();
    void vOnNewDay();
    void vDisableRequestedFlag();
    int GetState() const;

    // Fills one record of `wanted` item by item (fields no stage knows are left alone); 1 when
    // the symbol must be requested from the server (state 0 went to 1), else 0.
    int iGetRecordByItemNo(const CRecordInfo& wanted, unsigned char* record, bool request);
    // True when some wanted item other than 1018 and 2020 is not a static item.
    bool bNeedRequest(const CRecordInfo& wanted) const;
    // One item into out: 0, 105 for a computed item with a zero divisor (out untouched) or 104
    // when no stage knows the item (out untouched).
    DMRESULT dmGetItem(CItemWriter& out, const qvb::fieldinfo& item);
    void GetActiveRecord(qvb::bbdata_t& out) const;

    // Copies the file record's fields that the static (active) layout holds.
    void vLoadStaticRecord(const CFieldsInfo& fileFields, const unsigned char* fileRecord);
    void vLoadActiveRecord(const CFieldsInfo& fileFields, const unsigned char* fileRecord);

    // A real-time record: 0 when applied with the change rules (changed holds the item numbers
    // it changed, ascending; noTrade tells that neither volume nor price moved), 100 while the
    // memory is not loaded (state 0) or for an empty set.
    DMRESULT dmRecvNewMemory(const qvb::recordset& rec, std::vector<unsigned short>& changed, bool& noTrade);
    // A memory response: 0 and state 2 when the symbol is registered, else 100 and state 0.
    DMRESULT dmRecvMemoryRecovery(const qvb::recordset& rec);

    // Memory lock held. The item chain into a typed variable, which an item nobody knows leaves
    // as it was; the codes of dmGetItem.
    DMRESULT GetItemPrice(uint16_t item, qvb::tagSPRICE& out);
    DMRESULT GetItemFloat(uint16_t item, float& out);
    DMRESULT GetItemDouble(uint16_t item, double& out);
    DMRESULT GetItemTime(uint16_t item, qvb::xtime& out);
    DMRESULT GetItemDate(uint16_t item, qvb::xdate& out);

    CDMSymbol* GetOwner() const { return m_owner; }
    DMQuoteGroup GetQuoteGroup() const { return m_group; }
    uint8_t GetServiceID() const;

private:
    friend class CDMChangeRules;
    friend class CDMComputedItems;

    // Memory lock held.
    DMRESULT chain(CItemWriter& out, uint16_t item);
    template <class T>
    DMRESULT chain_into(uint16_t item, T& out);
    DMRESULT ApplyNewRecord(const qvb::recordset& rec, std::vector<unsigned short>& changed, bool& noTrade);
    DMRESULT GetDerivedItem(CItemWriter& out, uint16_t item) const;
    DMRESULT GetComputedItem(CItemWriter& out, uint16_t item);
    DMRESULT CopyRecordToActive(const qvb::recordset& rec);
    void FillPreviousLast();
    static void TakeRecordFields(const qvb::recordset& rec, std::vector<qvb::fieldinfo>& fields);
    void CopyFieldsToActive(const qvb::recordset& rec, const std::vector<qvb::fieldinfo>& fields);
    void vLoadRecord(const CRecordInfo& layout, qvb::bbdata_t& record, const CFieldsInfo& fileFields,
                     const unsigned char* fileRecord);
    // Active-only access for the change rules: 104 and nothing read or written when the active
    // layout lacks the item.
    template <class T>
    DMRESULT ReadActive(uint16_t item, T& out) const;
    template <class T>
    DMRESULT WriteActive(uint16_t item, const T& value);
    bool bHasActiveItem(uint16_t item) const;

    CDMSymbol* m_owner;
    const CRecordInfo* m_activeLayout;
    qvb::bbdata_t m_activeRecord;  // memory lock
    int m_state;                   // memory lock
    const CRecordInfo* m_staticLayout;
    qvb::bbdata_t m_staticRecord;  // memory lock
    DMQuoteGroup m_group;
    std::vector<qvb::fieldinfo> m_activeFields;  // the active layout as a record set's field table
    // Computed items being worked out, innermost last, so that items computed from each other
    // stop instead of asking each other for ever (memory lock).
    std::vector<uint16_t> m_computing;
};

// One field of a record by its descriptor, with the symbol's price digits. Read answers false
// for a null descriptor.
template <class T>
bool F_ReadRecordItem(const qvb::fieldinfo* field, uint8_t digits, const unsigned char* record, T& out) {
    if (field == nullptr) {
        return false;
    }
    const CItemReader reader(record + field->offset, field->type, field->length, digits);
    return reader.Read(out);
}

template <class T>
bool F_WriteRecordItem(const qvb::fieldinfo& field, uint8_t digits, unsigned char* record, const T& value) {
    CItemWriter writer(record + field.offset, field.type, field.length, digits);
    return writer.Write(value);
}

inline bool F_CopyRecordItem(const qvb::fieldinfo& dst, const qvb::fieldinfo& src, uint8_t digits,
                             unsigned char* dstRecord, const unsigned char* srcRecord) {
    return F_CopyItemBuffer(dstRecord + dst.offset, dst.type, dst.length, srcRecord + src.offset, src.type,
                            src.length, digits);
}
