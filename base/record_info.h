// CRecordInfo: a record layout given as an ordered list of item numbers, each field's type
// and length taken from the item dictionary and its offset the running sum of the lengths.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/item_dictionary.h"
#include "base/recordset.h"
#include "base/core_export.h"

class QV_CORE_API CRecordInfo {
public:
    CRecordInfo() = default;
    CRecordInfo(const CRecordInfo&) = default;
    // Both throw qv_except 2 for an unknown or repeated item number.
    CRecordInfo(const uint16_t* items, unsigned count);
    explicit CRecordInfo(const std::vector<uint16_t>& items);
    CRecordInfo& operator=(const CRecordInfo&) = default;

    // False for an item already present or unknown; the layout is then unusable (see .cpp).
    bool AppendItem(const uint16_t& item);
    bool AppendItem(const uint16_t* items, unsigned count);
    bool AppendItem(const std::vector<uint16_t>& items);

    bool DeleteItem(unsigned position);
    void Clear();
    bool IsEmpty() const { return m_items.empty(); }
    unsigned GetItemCount() const { return static_cast<unsigned>(m_items.size()); }

    bool GetItemInfo(unsigned position, CItemInfo& info) const;
    bool GetItemInfoByItemno(const uint16_t& item, CItemInfo& info) const;
    void GetItemnoVec(std::vector<uint16_t>& items) const;
    uint16_t GetTotalBytes() const;

    // An empty record set of this layout; qv_except 2 when the layout is empty.
    qvb::recordset CreateRecordSet(unsigned capacity) const;

private:
    bool append_one(uint16_t item);
    bool update_entries();

    std::vector<CItemInfo> m_items;
    std::unordered_map<uint16_t, unsigned> m_position;  // item number -> index in m_items
};
