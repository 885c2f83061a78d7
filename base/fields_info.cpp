// CFieldsInfo: the field-descriptor table and its growth rules.
#include "base/fields_info.h"

#include <algorithm>
#include <cstring>

#include "base/qv_except.h"

// Keeps field descriptors in one owned array, with a count of used entries that never exceeds the
// capacity. Constructors, assignment and both AddFieldInfo forms get their room from reallocate,
// which moves the table to a new array, so pointers from the lookup methods do not outlive growth.
// Adding an entry leaves its offset as given; RecalcOffset lays the fields end to end when that is
// wanted.
CFieldsInfo::CFieldsInfo(uint16_t capacity) {
    reallocate(capacity);
}

CFieldsInfo::CFieldsInfo(uint16_t count, const qvb::fieldinfo* table) {
    reallocate(count);
    // A null table still reserves room for count entries but leaves the table empty.
    if (count != 0 && table != nullptr) {
        std::memcpy(m_fields.get(), table, sizeof(qvb::fieldinfo) * count);
        m_count = count;
    }
}

CFieldsInfo::CFieldsInfo(const qvb::recordset& set) {
    const uint16_t n = set.get_fieldcount();  // qv_except 6 on an empty handle
    reallocate(n);
    for (uint16_t i = 0; i < n; ++i) {
        const qvb::fieldinfo* f = set.get_fieldinfo(i);
        if (f == nullptr) {
            // Stops at the first missing descriptor, so m_count covers only entries really copied.
            break;
        }
        m_fields[m_count++] = *f;
    }
}

CFieldsInfo::CFieldsInfo(const CFieldsInfo& other) {
    *this = other;
}

CFieldsInfo& CFieldsInfo::operator=(const CFieldsInfo& other) {
    if (this == &other) {
        return *this;
    }
    // Allocates before any member changes, so a failed allocation leaves this table intact. The
    // old entries carried over are then overwritten or cut off by the new count.
    reallocate(other.m_capacity);
    m_count = std::min(other.m_count, other.m_capacity);
    if (m_count != 0) {
        std::memcpy(m_fields.get(), other.m_fields.get(), sizeof(qvb::fieldinfo) * m_count);
    }
    return *this;
}

// Keeps the entries that fit; capacity at most 65535 (the count is 16 bits).
void CFieldsInfo::reallocate(uint32_t capacity) {
    // Callers pass 32-bit sums, so growth near the end is clamped instead of wrapping: 65530 + 11
    // becomes 65535.
    const uint16_t cap = static_cast<uint16_t>(std::min<uint32_t>(capacity, UINT16_MAX));
    std::unique_ptr<qvb::fieldinfo[]> fresh(cap ? new qvb::fieldinfo[cap]() : nullptr);
    m_count = std::min(m_count, cap);
    if (m_count != 0) {
        std::memcpy(fresh.get(), m_fields.get(), sizeof(qvb::fieldinfo) * m_count);
    }
    m_fields = std::move(fresh);
    m_capacity = cap;
}

// Type and offset take no part, so a table whose offsets were never recalculated can still equal
// one whose offsets were.
bool CFieldsInfo::operator==(const CFieldsInfo& other) const {
    if (m_count != other.m_count) {
        return false;
    }
    for (uint16_t i = 0; i < m_count; ++i) {
        if (m_fields[i].itemno != other.m_fields[i].itemno ||
            m_fields[i].length != other.m_fields[i].length) {
            return false;
        }
    }
    return true;
}

const qvb::fieldinfo* CFieldsInfo::GetFieldInfo(int index) const {
    return index < 0 || index >= m_count ? nullptr : &m_fields[index];
}

// Linear search; when an item number occurs twice, the entry with the lower index wins.
const qvb::fieldinfo* CFieldsInfo::GetFieldInfoByItemno(const uint16_t& item) const {
    for (uint16_t i = 0; i < m_count; ++i) {
        if (m_fields[i].itemno == item) {
            return &m_fields[i];
        }
    }
    return nullptr;
}

uint16_t CFieldsInfo::GetRecSize() const {
    uint16_t size = 0;
    for (uint16_t i = 0; i < m_count; ++i) {
        size = static_cast<uint16_t>(size + m_fields[i].length);
    }
    return size;
}

int CFieldsInfo::AddFieldInfo(const qvb::fieldinfo* field) {
    if (field == nullptr || m_count == UINT16_MAX) {
        return -1;
    }
    if (m_count == m_capacity) {
        reallocate(uint32_t{m_count} + 11);
    }
    m_fields[m_count] = *field;
    // Answers the index of the new entry, which is the count before the increment.
    return m_count++;
}

uint16_t CFieldsInfo::AddFieldInfo(uint16_t n, const qvb::fieldinfo* fields) {
    // All or nothing: a batch that would pass 65535 adds no entry. The sum is taken in 32 bits so
    // that the test itself cannot wrap.
    if (n == 0 || fields == nullptr || uint32_t{m_count} + n > UINT16_MAX) {
        return m_count;
    }
    if (uint32_t{m_count} + n > m_capacity) {
        // Ten spare places beyond the batch save a reallocation for the next few single additions.
        reallocate(uint32_t{m_count} + n + 10);
    }
    std::memcpy(m_fields.get() + m_count, fields, sizeof(qvb::fieldinfo) * n);
    m_count = static_cast<uint16_t>(m_count + n);
    return m_count;
}

// Each offset is the sum of the lengths before it: lengths 4, 8 and 2 give offsets 0, 4 and 12.
void CFieldsInfo::RecalcOffset() {
    uint16_t offset = 0;
    for (uint16_t i = 0; i < m_count; ++i) {
        m_fields[i].offset = offset;
        offset = static_cast<uint16_t>(offset + m_fields[i].length);
    }
}

// Passes the descriptors as they stand, stale offsets included; nothing is recalculated on the
// way.
qvb::recordset CFieldsInfo::CreateRecordSet(unsigned capacity) const {
    return qvb::recordset(m_count, m_fields.get(), capacity, 0);
}
