// Binary search over records kept in date (or time) order: the predicate classes and
// xtl_BSearch, used by the history, minute, tick and TMK stores for range requests.
#pragma once

#include <cstdint>

#include "base/item_dictionary.h"
#include "base/recordset.h"
#include "base/rsfile.h"
#include "base/xdate.h"
#include "base/core_export.h"

// Positions 0 .. count - 1 are records; position -1 stands for the key.
class QV_CORE_API CBSearchBase {
public:
    explicit CBSearchBase(const int& count) : m_count(count) {}
    CBSearchBase(const CBSearchBase&) = default;
    CBSearchBase& operator=(const CBSearchBase&) = default;
    virtual ~CBSearchBase() = default;

    // value(a) < value(b); false when either value cannot be read.
    virtual bool bInOrder(int a, int b) const = 0;
    int GetCount() const { return m_count; }

protected:
    int m_count;
};

class QV_CORE_API CBSearchDate : public CBSearchBase {
public:
    CBSearchDate(const qvb::xdate& key, const int& count) : CBSearchBase(count), m_key(key) {}
    bool bInOrder(int a, int b) const override;
    virtual bool GetDateAtPos(int position, qvb::xdate& date) const = 0;

protected:
    qvb::xdate m_key;

private:
    bool value_at(int position, uint32_t& value) const;
};

class QV_CORE_API CBSearchTime : public CBSearchBase {
public:
    CBSearchTime(const qvb::xtime& key, const int& count) : CBSearchBase(count), m_key(key) {}
    bool bInOrder(int a, int b) const override;
    virtual bool GetTimeAtPos(int position, qvb::xtime& time) const = 0;

protected:
    qvb::xtime m_key;

private:
    bool value_at(int position, uint32_t& value) const;
};

// Reads dates from an open file; the search moves that file's cursor. Borrows the file.
class QV_CORE_API CBSearchDateForRSFile : public CBSearchDate {
public:
    CBSearchDateForRSFile(qvb::rsfile* file, const qvb::xdate& key, uint16_t item);
    bool GetDateAtPos(int position, qvb::xdate& date) const override;

private:
    qvb::rsfile* m_file;
    const qvb::fieldinfo* m_field = nullptr;  // inside the file's header copy; null when absent
};

// Reads dates from a record set, which it borrows; qv_except 6 for an empty handle and 7
// for a set without field table.
class QV_CORE_API CBSearchDateForRecordSet : public CBSearchDate {
public:
    CBSearchDateForRecordSet(const qvb::recordset* set, const qvb::xdate& key, uint16_t item);
    bool GetDateAtPos(int position, qvb::xdate& date) const override;

private:
    const qvb::recordset* m_set;
    const qvb::fieldinfo* m_field = nullptr;  // inside the set's block; null when absent
};

// last && equal: the last position at or below the key; last && !equal: the last below;
// !last && equal: the first at or above; !last && !equal: the first above. Not found is
// -1 for the last-searches and the count for the first-searches.
QV_CORE_API int xtl_BSearch(bool last, bool equal, const CBSearchBase* predicate);
