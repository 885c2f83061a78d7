// CRecordInfo: building, deleting and querying layouts of dictionary items.
#include "base/record_info.h"

#include "base/qv_except.h"

// Keeps an ordered item list and a map from item number to list index in step, and lays the items
// out back to back as record fields. Appending first adds bare entries, then one pass over the
// whole list fills in types, lengths and offsets from the dictionary; deleting runs the same pass.
// Lookups and the created record set rely on that pass having succeeded.
CRecordInfo::CRecordInfo(const uint16_t* items, unsigned count) {
    if (count != 0 && (items == nullptr || !AppendItem(items, count))) {
        throw qvb::qv_except(qvb::QVE_BADARG);
    }
}

CRecordInfo::CRecordInfo(const std::vector<uint16_t>& items) {
    if (!AppendItem(items)) {
        throw qvb::qv_except(qvb::QVE_BADARG);
    }
}

bool CRecordInfo::append_one(uint16_t item) {
    if (m_position.count(item) != 0) {
        return false;
    }
    // The count is read before the push, so it equals the index the new entry is about to get.
    m_position.emplace(item, GetItemCount());
    m_items.push_back(CItemInfo{item, 0, 0, 0});
    return true;
}

// Offsets become running sums and types and lengths come from the dictionary. An unknown
// item stops the pass with that entry's type and length 0 and the later entries untouched.
bool CRecordInfo::update_entries() {
    uint16_t offset = 0;
    for (CItemInfo& e : m_items) {
        e.offset = offset;
        ITEM_DATATYPE type;
        uint8_t length;
        if (!F_GetItemNoTypeInfo(e.itemno, type, length)) {
            e.type = 0;
            e.length = 0;
            return false;
        }
        e.type = type;
        e.length = length;
        // Lengths 4, 8 and 2 give offsets 0, 4 and 12.
        offset = static_cast<uint16_t>(offset + length);
    }
    return true;
}

bool CRecordInfo::AppendItem(const uint16_t& item) {
    return append_one(item) && update_entries();
}

bool CRecordInfo::AppendItem(const uint16_t* items, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        // A repeated item returns before the update pass, so entries already added by this call
        // stay in the list with type, length and offset 0.
        if (!append_one(items[i])) {
            return false;
        }
    }
    return update_entries();
}

bool CRecordInfo::AppendItem(const std::vector<uint16_t>& items) {
    return AppendItem(items.data(), static_cast<unsigned>(items.size()));
}

bool CRecordInfo::DeleteItem(unsigned position) {
    if (position >= m_items.size()) {
        return false;
    }
    // The map entry goes first because its key is read from the list entry that the next line
    // removes.
    m_position.erase(m_items[position].itemno);
    m_items.erase(m_items.begin() + position);
    for (auto& [item, pos] : m_position) {
        // Indexes behind the gap move down by one: after deleting position 1 of three items, index
        // 2 becomes 1 and index 0 stays.
        if (pos > position) {
            --pos;
        }
    }
    return update_entries();
}

void CRecordInfo::Clear() {
    m_items.clear();
    m_position.clear();
}

bool CRecordInfo::GetItemInfo(unsigned position, CItemInfo& info) const {
    if (position >= m_items.size()) {
        return false;
    }
    info = m_items[position];
    return true;
}

bool CRecordInfo::GetItemInfoByItemno(const uint16_t& item, CItemInfo& info) const {
    auto it = m_position.find(item);
    if (it == m_position.end()) {
        return false;
    }
    info = m_items[it->second];
    return true;
}

void CRecordInfo::GetItemnoVec(std::vector<uint16_t>& items) const {
    items.clear();
    items.reserve(m_items.size());
    for (const CItemInfo& e : m_items) {
        items.push_back(e.itemno);
    }
}

uint16_t CRecordInfo::GetTotalBytes() const {
    // The last field ends where the record ends, so offset 12 with length 2 gives 14 without
    // summing the list.
    return m_items.empty() ? 0 : static_cast<uint16_t>(m_items.back().offset + m_items.back().length);
}

qvb::recordset CRecordInfo::CreateRecordSet(unsigned capacity) const {
    std::vector<qvb::fieldinfo> table;
    table.reserve(m_items.size());
    for (const CItemInfo& e : m_items) {
        table.push_back(QVItemInfo2FieldInfo(e));
    }
    // Tested before the cast below, which would turn 65536 fields into 0.
    if (table.size() > UINT16_MAX) {
        throw qvb::qv_except(qvb::QVE_BADARG);
    }
    return qvb::recordset(static_cast<uint16_t>(table.size()), table.data(), capacity, 0);
}
