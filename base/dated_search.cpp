// Date and time predicates over record-set files and record sets, and the two-bound
// binary search that drives them.
#include "base/dated_search.h"

#include "base/item_rw.h"

namespace {

// The field of one record through a reader with digits 0: a date field gives its value, a
// date-time its date, a u32 its value and text its parsed text; other types fail.
bool read_date_field(const uint8_t* record, uint16_t recsize, const qvb::fieldinfo& field, qvb::xdate& date) {
    if (record == nullptr || !F_FieldFitsRecord(field, recsize)) {
        return false;
    }
    const CItemReader reader(record + field.offset, field.type, field.length, 0);
    return reader.Read(date);
}

// Lower bound (first position not below the key) or upper bound (first position above it).
int bound(const CBSearchBase& p, bool upper) {
    int first = 0;
    int n = p.GetCount();
    while (n > 0) {
        const int half = n / 2;
        const int mid = first + half;
        const bool go_right = upper ? !p.bInOrder(-1, mid) : p.bInOrder(mid, -1);
        if (go_right) {
            first = mid + 1;
            n = n - half - 1;
        } else {
            n = half;
        }
    }
    return first;
}

}  // namespace

bool CBSearchDate::value_at(int position, uint32_t& value) const {
    if (position < 0) {
        value = m_key.get_date();
        return true;
    }
    qvb::xdate date;
    if (!GetDateAtPos(position, date)) {
        return false;
    }
    value = date.get_date();
    return true;
}

bool CBSearchDate::bInOrder(int a, int b) const {
    uint32_t va = 0;
    uint32_t vb = 0;
    return value_at(a, va) && value_at(b, vb) && va < vb;
}

bool CBSearchTime::value_at(int position, uint32_t& value) const {
    if (position < 0) {
        value = m_key.get_time();
        return true;
    }
    qvb::xtime time;
    if (!GetTimeAtPos(position, time)) {
        return false;
    }
    value = time.get_time();
    return true;
}

bool CBSearchTime::bInOrder(int a, int b) const {
    uint32_t va = 0;
    uint32_t vb = 0;
    return value_at(a, va) && value_at(b, vb) && va < vb;
}

CBSearchDateForRSFile::CBSearchDateForRSFile(qvb::rsfile* file, const qvb::xdate& key, uint16_t item)
    : CBSearchDate(key, 0), m_file(file) {
    if (m_file != nullptr && m_file->isopened()) {
        m_count = static_cast<int>(m_file->get_reccount());
        m_field = m_file->get_fieldinfobyitem(item);
    }
}

bool CBSearchDateForRSFile::GetDateAtPos(int position, qvb::xdate& date) const {
    if (m_field == nullptr || m_file == nullptr || !m_file->isopened()) {
        return false;
    }
    if (!m_file->moveto(static_cast<unsigned>(position)) || m_file->bof() || m_file->eof()) {
        return false;
    }
    return read_date_field(m_file->get_record(), m_file->get_recsize(), *m_field, date);
}

CBSearchDateForRecordSet::CBSearchDateForRecordSet(const qvb::recordset* set, const qvb::xdate& key,
                                                   uint16_t item)
    : CBSearchDate(key, static_cast<int>(set->get_reccount())), m_set(set) {
    m_field = m_set->get_fieldinfobyitem(item);
}

bool CBSearchDateForRecordSet::GetDateAtPos(int position, qvb::xdate& date) const {
    if (m_field == nullptr) {
        return false;
    }
    return read_date_field(m_set->get_record(position), m_set->get_recsize(), *m_field, date);
}

int xtl_BSearch(bool last, bool equal, const CBSearchBase* predicate) {
    if (last) {
        return (equal ? bound(*predicate, true) : bound(*predicate, false)) - 1;
    }
    return equal ? bound(*predicate, false) : bound(*predicate, true);
}
