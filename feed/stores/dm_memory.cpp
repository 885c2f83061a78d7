// The quote memory: its state, the item chain and the loading and taking-in of records. The
// computed items and the change rules are in dm_items.cpp.
#include "feed/stores/dm_memory.h"

#include <algorithm>
#include <cstring>

#include "feed/stores/dm_items.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_market_ids.h"
#include "feed/stores/dm_store_host.h"
#include "feed/stores/dm_symbol.h"

namespace {

// Holds one symbol's quote as two byte records, active and static, and answers item numbers from
// them. Reads go through chain, which tries market and symbol values, the active record, the
// static record and then a computation. Server and file records are copied in field by field,
// matched by item number, or whole when a broadcast has the active layout. A state decides whether
// a read asks its caller to request data and whether a broadcast is applied with change marks. One
// lock shared by all memories guards records and state, and registration is looked up before
// taking it.
constexpr uint16_t kMemItemMarketDate = 144;
constexpr uint16_t kMemItemTradeDate = 145;
constexpr uint16_t kMemItemSymbolId = 1018;
constexpr uint16_t kMemItemSymbolName = 2020;

bool memory_layout_has(const CRecordInfo& layout, uint16_t item, CItemInfo& info) {
    return layout.GetItemInfoByItemno(item, info);
}

// A connected memory starts by needing a request; offline it counts as current, so reads do not
// ask for data that cannot come.
int memory_state_for_connection() {
    return DMGetStoreHost().bIsConnected() ? DMMS_MUST_REQUEST : DMMS_CURRENT;
}

}  // namespace

// One lock serves every memory, so a slow holder delays reads of all symbols. The static is built
// on first use, which C++ makes thread-safe.
qvb::CriticalSection& DMMemoryLock() {
    static qvb::CriticalSection lock(1024);
    return lock;
}

// The layouts are kept as pointers to what the owner returns, and the owner is used throughout, so
// it must outlive the memory. The group follows the service id: 0x1B gives kFiveLevel, 0x08 gives
// kTenLevel and an id outside the table kPlain.
CDMMemory::CDMMemory(CDMSymbol* owner)
    : m_owner(owner),
      m_activeLayout(&owner->GetActiveMemoryRecordInfo()),
      m_activeRecord(m_activeLayout->GetTotalBytes()),
      m_state(memory_state_for_connection()),
      m_staticLayout(&owner->GetStaticMemoryRecordInfo()),
      m_staticRecord(m_staticLayout->GetTotalBytes()),
      m_group(DMGetQuoteGroup(owner->GetMarket()->GetServiceID())) {
    // The active layout is kept a second time as field descriptors, in layout order, so that
    // CopyFieldsToActive can compare a broadcast's field table with it byte for byte.
    for (unsigned i = 0; i < m_activeLayout->GetItemCount(); ++i) {
        CItemInfo info{};
        m_activeLayout->GetItemInfo(i, info);
        m_activeFields.push_back(QVItemInfo2FieldInfo(info));
    }
}

CDMMemory::~CDMMemory() = default;

uint8_t CDMMemory::GetServiceID() const {
    return m_owner->GetMarket()->GetServiceID();
}

// Only the state changes; the records keep their last values, so quotes stay readable after a
// disconnect.
void CDMMemory::vOnConnectChanged() {
    const int state = memory_state_for_connection();
    qvb::ScopedLock hold(DMMemoryLock());
    m_state = state;
}

void CDMMemory::vOnNewDay() {
    // Asked before the memory lock: the registration lock is taken first everywhere.
    int state = DMMS_CURRENT;
    if (DMGetStoreHost().bIsConnected()) {
        state = DMGetStoreHost().bIsSymbolRegistered(GetServiceID(), m_owner->GetSymbolID())
                    ? DMMS_CURRENT
                    : DMMS_MUST_REQUEST;
    }
    qvb::ScopedLock hold(DMMemoryLock());
    m_state = state;
    // The old day's quote is zeroed while the static record stays as it is.
    if (m_activeRecord.get_len() != 0) {
        std::memset(m_activeRecord.get_ptr(), 0, m_activeRecord.get_len());
    }
}

// Puts even a current memory back to needing a request, so the next iGetRecordByItemNo that allows
// one and wants quote items returns 1. Offline the state is left alone.
void CDMMemory::vDisableRequestedFlag() {
    if (!DMGetStoreHost().bIsConnected()) {
        return;
    }
    qvb::ScopedLock hold(DMMemoryLock());
    m_state = DMMS_MUST_REQUEST;
}

int CDMMemory::GetState() const {
    qvb::ScopedLock hold(DMMemoryLock());
    return m_state;
}

// Id, name and static items can be answered without a request. A layout with just 1018 and 2020
// gives false; adding 125 gives true unless the static layout holds 125.
bool CDMMemory::bNeedRequest(const CRecordInfo& wanted) const {
    for (unsigned i = 0; i < wanted.GetItemCount(); ++i) {
        CItemInfo info{};
        CItemInfo held{};
        wanted.GetItemInfo(i, info);
        if (info.itemno != kMemItemSymbolId && info.itemno != kMemItemSymbolName &&
            !memory_layout_has(*m_staticLayout, info.itemno, held)) {
            return true;
        }
    }
    return false;
}

// Fills record with what is held now and returns 1 when a request is due. The test and the move to
// DMMS_REQUESTED happen under one lock, so of two readers arriving together only the first gets 1.
// record must have room for each field that wanted describes.
int CDMMemory::iGetRecordByItemNo(const CRecordInfo& wanted, unsigned char* record, bool request) {
    qvb::ScopedLock hold(DMMemoryLock());
    int answer = 0;
    if (m_state == DMMS_MUST_REQUEST && request && bNeedRequest(wanted)) {
        m_state = DMMS_REQUESTED;
        answer = 1;
    }
    const uint8_t digits = m_owner->GetPriceDigits();
    for (unsigned i = 0; i < wanted.GetItemCount(); ++i) {
        CItemInfo info{};
        wanted.GetItemInfo(i, info);
        CItemWriter field(record + info.offset, info.type, info.length, digits);
        (void)chain(field, info.itemno);
    }
    return answer;
}

DMRESULT CDMMemory::dmGetItem(CItemWriter& out, const qvb::fieldinfo& item) {
    qvb::ScopedLock hold(DMMemoryLock());
    return chain(out, item.itemno);
}

// Copies under the lock, so the caller gets one consistent quote and not a mix of two updates.
void CDMMemory::GetActiveRecord(qvb::bbdata_t& out) const {
    qvb::ScopedLock hold(DMMemoryLock());
    out.assign(m_activeRecord.get_ptr(), m_activeRecord.get_len());
}

// Takes no lock: the caller must hold the memory lock, which also guards m_computing. A value held
// in a record wins over a computed one, and the active record wins over the static one.
DMRESULT CDMMemory::chain(CItemWriter& out, uint16_t item) {
    DMRESULT result = GetDerivedItem(out, item);
    if (result != DM_ITEM_NOT_HELD) {
        return result;
    }
    CItemInfo info{};
    const uint8_t digits = m_owner->GetPriceDigits();
    if (memory_layout_has(*m_activeLayout, item, info)) {
        const CItemReader field(m_activeRecord.get_ptr() + info.offset, info.type, info.length, digits);
        F_CopyItemBuffer(out, field);
        return DM_OK;
    }
    if (memory_layout_has(*m_staticLayout, item, info)) {
        const CItemReader field(m_staticRecord.get_ptr() + info.offset, info.type, info.length, digits);
        F_CopyItemBuffer(out, field);
        return DM_OK;
    }
    // An item already being worked out further up is not known here: the pairs computed from
    // each other (401 and 32770, 420 and 32771) end when neither record holds them.
    if (std::find(m_computing.begin(), m_computing.end(), item) != m_computing.end()) {
        return DM_ITEM_NOT_HELD;
    }
    // m_computing works as a stack of the items in progress. The entry must come off on both ways
    // out, because one left behind would make later reads of that item answer DM_ITEM_NOT_HELD
    // without computing it.
    m_computing.push_back(item);
    try {
        result = GetComputedItem(out, item);
    } catch (...) {
        m_computing.pop_back();
        throw;
    }
    m_computing.pop_back();
    return result;
}

// These four come from the market and the symbol, and chain asks here first, so a field of the
// same number in a record is not consulted.
DMRESULT CDMMemory::GetDerivedItem(CItemWriter& out, uint16_t item) const {
    switch (item) {
        case kMemItemMarketDate:
            out.Write(m_owner->GetMarket()->GetMarketDate());
            return DM_OK;
        case kMemItemTradeDate:
            out.Write(m_owner->GetMarket()->GetTradeDate());
            return DM_OK;
        case kMemItemSymbolId:
            out.Write(m_owner->GetSymbolID());
            return DM_OK;
        case kMemItemSymbolName:
            out.Write(m_owner->GetName());
            return DM_OK;
        default:
            return DM_ITEM_NOT_HELD;
    }
}

// The writer fills a local copy, so out keeps its old value when chain fails, even if something
// had been written to the buffer.
template <class T>
DMRESULT CDMMemory::chain_into(uint16_t item, T& out) {
    T value = out;
    CItemWriter writer(m_owner->GetPriceDigits());
    writer.SetBuffer(value);
    const DMRESULT result = chain(writer, item);
    if (result == DM_OK) {
        out = value;
    }
    return result;
}

// This getter and the four after it fix the type that the item is converted to. None of them
// locks, so the memory lock must already be held.
DMRESULT CDMMemory::GetItemPrice(uint16_t item, qvb::tagSPRICE& out) {
    return chain_into(item, out);
}

DMRESULT CDMMemory::GetItemFloat(uint16_t item, float& out) {
    return chain_into(item, out);
}

DMRESULT CDMMemory::GetItemDouble(uint16_t item, double& out) {
    return chain_into(item, out);
}

DMRESULT CDMMemory::GetItemTime(uint16_t item, qvb::xtime& out) {
    return chain_into(item, out);
}

DMRESULT CDMMemory::GetItemDate(uint16_t item, qvb::xdate& out) {
    return chain_into(item, out);
}

bool CDMMemory::bHasActiveItem(uint16_t item) const {
    CItemInfo info{};
    return memory_layout_has(*m_activeLayout, item, info);
}

// Reads the active record alone, bypassing chain, and leaves out untouched when the layout lacks
// the item. The caller holds the memory lock.
template <class T>
DMRESULT CDMMemory::ReadActive(uint16_t item, T& out) const {
    CItemInfo info{};
    if (!memory_layout_has(*m_activeLayout, item, info)) {
        return DM_ITEM_NOT_HELD;
    }
    const CItemReader field(m_activeRecord.get_ptr() + info.offset, info.type, info.length,
                            m_owner->GetPriceDigits());
    field.Read(out);
    return DM_OK;
}

// The value is converted to the field's own type and length; an item outside the active layout is
// not stored anywhere.
template <class T>
DMRESULT CDMMemory::WriteActive(uint16_t item, const T& value) {
    CItemInfo info{};
    if (!memory_layout_has(*m_activeLayout, item, info)) {
        return DM_ITEM_NOT_HELD;
    }
    CItemWriter field(m_activeRecord.get_ptr() + info.offset, info.type, info.length,
                      m_owner->GetPriceDigits());
    field.Write(value);
    return DM_OK;
}

// The template bodies are in this source file, so callers in another one can link only to the
// types instantiated here. A new value type needs its own line.
template DMRESULT CDMMemory::ReadActive(uint16_t, qvb::tagSPRICE&) const;
template DMRESULT CDMMemory::ReadActive(uint16_t, float&) const;
template DMRESULT CDMMemory::ReadActive(uint16_t, double&) const;
template DMRESULT CDMMemory::WriteActive(uint16_t, const qvb::tagSPRICE&);
template DMRESULT CDMMemory::WriteActive(uint16_t, const float&);
template DMRESULT CDMMemory::WriteActive(uint16_t, const double&);

// Matches fields by item number, so the file may have other offsets, types or order than the
// layout. File items unknown to the layout are skipped, and layout items missing from the file
// keep their present value.
void CDMMemory::vLoadRecord(const CRecordInfo& layout, qvb::bbdata_t& record, const CFieldsInfo& fileFields,
                            const unsigned char* fileRecord) {
    const uint8_t digits = m_owner->GetPriceDigits();
    for (int i = 0; i < fileFields.GetFieldCount(); ++i) {
        const qvb::fieldinfo* source = fileFields.GetFieldInfo(i);
        CItemInfo info{};
        if (source != nullptr && memory_layout_has(layout, source->itemno, info)) {
            F_CopyItemBuffer(record.get_ptr() + info.offset, info.type, info.length,
                             fileRecord + source->offset, source->type, source->length, digits);
        }
    }
}

void CDMMemory::vLoadStaticRecord(const CFieldsInfo& fileFields, const unsigned char* fileRecord) {
    qvb::ScopedLock hold(DMMemoryLock());
    vLoadRecord(*m_staticLayout, m_staticRecord, fileFields, fileRecord);
}

void CDMMemory::vLoadActiveRecord(const CFieldsInfo& fileFields, const unsigned char* fileRecord) {
    qvb::ScopedLock hold(DMMemoryLock());
    vLoadRecord(*m_activeLayout, m_activeRecord, fileFields, fileRecord);
    FillPreviousLast();
}

// Takes the first record without working out changes, unlike ApplyNewRecord. A record set with no
// records leaves the memory as it was.
DMRESULT CDMMemory::CopyRecordToActive(const qvb::recordset& rec) {
    if (rec.get_reccount() == 0) {
        return DM_FAILED;
    }
    std::vector<qvb::fieldinfo> fields;
    TakeRecordFields(rec, fields);
    CopyFieldsToActive(rec, fields);
    FillPreviousLast();
    return DM_OK;
}

// A loaded quote rarely carries the previous last price; until a trade gives one, the price
// itself stands in, so that the column never reads as a trade at 0.
void CDMMemory::FillPreviousLast() {
    qvb::tagSPRICE previous = 0;
    if (ReadActive(182, previous) != DM_OK || previous != 0) {
        return;
    }
    qvb::tagSPRICE price = 0;
    ReadActive(125, price);
    // 505 is used only when 125 reads 0: with 182 and 125 at 0 and 505 at 10.50, 182 becomes
    // 10.50. With all three at 0 it stays 0.
    if (price == 0) {
        ReadActive(505, price);
    }
    if (price != 0) {
        WriteActive(182, price);
    }
}

// The record's field table, less descriptors that would reach past its record.
void CDMMemory::TakeRecordFields(const qvb::recordset& rec, std::vector<qvb::fieldinfo>& fields) {
    fields.clear();
    const int count = rec.get_fieldcount();
    if (count == 0) {
        return;
    }
    const uint16_t recsize = rec.get_recsize();
    // The table lies whole in the block when its last entry does.
    const qvb::fieldinfo* table = rec.get_fieldinfo(0);
    const int whole = rec.get_fieldinfo(count - 1) != nullptr ? count : 0;
    fields.reserve(count);
    for (int i = 0; i < whole; ++i) {
        qvb::fieldinfo field;
        // Copying the bytes into a local descriptor makes the loop independent of how the table is
        // aligned in the received block.
        std::memcpy(&field, table + i, sizeof field);
        if (F_FieldFitsRecord(field, recsize)) {
            fields.push_back(field);
        }
    }
}

// Reads record 0, so callers check the record count first. The whole-record copy needs the same
// number of fields, the same record size and identical descriptors; otherwise fields are converted
// one by one. A broadcast carrying only 125 then changes only 125 and leaves the other fields
// alone.
void CDMMemory::CopyFieldsToActive(const qvb::recordset& rec, const std::vector<qvb::fieldinfo>& fields) {
    const uint8_t* source = rec.get_record(0);
    // Broadcasts mostly come in the memory's own layout: then the record is the active record.
    if (!fields.empty() && fields.size() == m_activeFields.size() &&
        rec.get_recsize() == m_activeRecord.get_len() &&
        std::memcmp(fields.data(), m_activeFields.data(), fields.size() * sizeof(qvb::fieldinfo)) == 0) {
        std::memcpy(m_activeRecord.get_ptr(), source, m_activeRecord.get_len());
        return;
    }
    const uint8_t digits = m_owner->GetPriceDigits();
    for (const qvb::fieldinfo& field : fields) {
        CItemInfo info{};
        if (memory_layout_has(*m_activeLayout, field.itemno, info)) {
            F_CopyItemBuffer(m_activeRecord.get_ptr() + info.offset, info.type, info.length,
                             source + field.offset, field.type, field.length, digits);
        }
    }
}

// The data is taken even for an unregistered symbol, but its state goes back to DMMS_MUST_REQUEST
// and the result is DM_FAILED, so a later read asks again. Registration is looked up before the
// memory lock to keep the lock order.
DMRESULT CDMMemory::dmRecvMemoryRecovery(const qvb::recordset& rec) {
    const bool registered = DMGetStoreHost().bIsSymbolRegistered(GetServiceID(), m_owner->GetSymbolID());
    qvb::ScopedLock hold(DMMemoryLock());
    CopyRecordToActive(rec);
    m_state = registered ? DMMS_CURRENT : DMMS_MUST_REQUEST;
    return registered ? DM_OK : DM_FAILED;
}

DMRESULT CDMMemory::dmRecvNewMemory(const qvb::recordset& rec, std::vector<unsigned short>& changed,
                                    bool& noTrade) {
    // Whether the symbol is registered matters only while the memory is not loaded, and is
    // asked outside the memory lock; the state is looked at again once the lock is back.
    bool registered = false;
    // At most two passes. The first applies the record if the memory is loaded or requested;
    // otherwise the lock is dropped for the registration lookup. The second applies it after all
    // if another thread changed the state meanwhile.
    for (int attempt = 0;; ++attempt) {
        {
            qvb::ScopedLock hold(DMMemoryLock());
            if (m_state != DMMS_MUST_REQUEST) {
                return ApplyNewRecord(rec, changed, noTrade);
            }
            if (attempt > 0) {
                // A registered symbol still gets the values, but DM_FAILED tells the caller that
                // changed was not filled. The state stays DMMS_MUST_REQUEST, so the request is
                // still due.
                if (registered) {
                    CopyRecordToActive(rec);
                }
                return DM_FAILED;
            }
        }
        registered = DMGetStoreHost().bIsSymbolRegistered(GetServiceID(), m_owner->GetSymbolID());
    }
}

// Runs under the caller's memory lock. An empty record set returns before changed or noTrade is
// touched.
DMRESULT CDMMemory::ApplyNewRecord(const qvb::recordset& rec, std::vector<unsigned short>& changed,
                                   bool& noTrade) {
    if (rec.get_reccount() == 0 || rec.get_fieldcount() == 0) {
        return DM_FAILED;
    }
    noTrade = false;
    std::vector<qvb::fieldinfo> fields;
    TakeRecordFields(rec, fields);
    std::vector<uint16_t> marks;
    marks.reserve(fields.size() + 32);
    CDMChangeRules rules(*this, rec, fields, marks, noTrade);
    // Pre must see every field while the active record still holds the old quote, and Post runs
    // once the new one is in. Merging the two loops would leave the rules comparing against a
    // half-updated record.
    for (const qvb::fieldinfo& field : fields) {
        rules.Pre(field);
    }
    CopyFieldsToActive(rec, fields);
    for (const qvb::fieldinfo& field : fields) {
        rules.Post(field);
    }
    // Several rules may mark the same item, so the marks are sorted and repeats dropped: 182, 125,
    // 182 becomes 125, 182.
    std::sort(marks.begin(), marks.end());
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
    changed.assign(marks.begin(), marks.end());
    return DM_OK;
}
