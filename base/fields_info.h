// CFieldsInfo: a growable table of qvb::fieldinfo descriptors, the layout form that record
// sets and record-set files carry, with layout equality by item number and length.
#pragma once

#include <cstdint>
#include <memory>

#include "base/item_dictionary.h"
#include "base/recordset.h"
#include "base/core_export.h"

class QV_CORE_API CFieldsInfo {
public:
    CFieldsInfo() = default;
    explicit CFieldsInfo(uint16_t capacity);
    CFieldsInfo(uint16_t count, const qvb::fieldinfo* table);
    // Copies the set's field table (none for a raw set); qv_except 6 on an empty handle.
    explicit CFieldsInfo(const qvb::recordset& set);
    CFieldsInfo(const CFieldsInfo& other);
    CFieldsInfo& operator=(const CFieldsInfo& other);

    // Same count and, entry by entry, the same item number and length.
    bool operator==(const CFieldsInfo& other) const;

    uint16_t GetFieldCount() const { return m_count; }
    uint16_t GetMaxFields() const { return m_capacity; }
    const qvb::fieldinfo* GetFieldInfo(int index) const;
    const qvb::fieldinfo* GetFieldInfoByItemno(const uint16_t& item) const;
    uint16_t GetRecSize() const;

    // Both leave offsets alone; the table grows as needed (and refuses past 65535 entries:
    // -1 and the unchanged count respectively).
    int AddFieldInfo(const qvb::fieldinfo* field);
    uint16_t AddFieldInfo(uint16_t n, const qvb::fieldinfo* fields);
    void RecalcOffset();
    void Clear() { m_count = 0; }

    qvb::recordset CreateRecordSet(unsigned capacity) const;

private:
    void reallocate(uint32_t capacity);

    std::unique_ptr<qvb::fieldinfo[]> m_fields;  // m_capacity entries, the first m_count used
    uint16_t m_count = 0;
    uint16_t m_capacity = 0;
};
