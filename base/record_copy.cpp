// xtl_ClipRecordSetByPos and the three xtl_CopyRecordSet overloads. The field pairing is
// worked out once per call, so a copy costs one conversion per paired field and record.
#include "base/record_copy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/item_rw.h"
#include "base/qv_except.h"

namespace {

template <class Holder>
std::vector<qvb::fieldinfo> field_table(const Holder& holder) {
    const uint16_t n = holder.get_fieldcount();  // qv_except 6 on an empty set or closed file
    if (n == 0) {
        throw qvb::qv_except(qvb::QVE_NOFIELDTABLE);
    }
    std::vector<qvb::fieldinfo> table;
    table.reserve(n);
    for (uint16_t i = 0; i < n; ++i) {
        const qvb::fieldinfo* f = holder.get_fieldinfo(i);
        if (f == nullptr) {
            break;
        }
        table.push_back(*f);
    }
    return table;
}

class CopyPlan {
public:
    template <class Dest, class Source>
    CopyPlan(const Dest& dest, const Source& source, uint8_t digits)
        : m_destsize(dest.get_recsize()), m_sourcesize(source.get_recsize()), m_digits(digits) {
        const std::vector<qvb::fieldinfo> d = field_table(dest);
        const std::vector<qvb::fieldinfo> s = field_table(source);
        m_same =
            d.size() == s.size() && std::memcmp(d.data(), s.data(), d.size() * sizeof(qvb::fieldinfo)) == 0;
        if (m_same) {
            return;
        }
        for (const qvb::fieldinfo& df : d) {
            auto sf = std::find_if(s.begin(), s.end(),
                                   [&](const qvb::fieldinfo& f) { return f.itemno == df.itemno; });
            // A descriptor reaching outside its record is treated as no field at all.
            if (sf != s.end() && F_FieldFitsRecord(df, m_destsize) && F_FieldFitsRecord(*sf, m_sourcesize)) {
                m_pairs.emplace_back(df, *sf);
            }
        }
    }

    // n records lying back to back on both sides.
    void copy_run(uint8_t* dest, const uint8_t* source, size_t n) const {
        if (m_same && m_destsize == m_sourcesize) {
            std::memmove(dest, source, n * m_destsize);
            return;
        }
        for (size_t k = 0; k < n; ++k) {
            copy(dest + k * m_destsize, source + k * m_sourcesize);
        }
    }

    void copy(uint8_t* dest, const uint8_t* source) const {
        if (m_same) {
            const uint16_t n = std::min(m_destsize, m_sourcesize);
            std::memmove(dest, source, n);
            std::memset(dest + n, 0, m_destsize - n);
            return;
        }
        std::memset(dest, 0, m_destsize);
        for (const auto& [df, sf] : m_pairs) {
            F_CopyItemBuffer(dest + df.offset, df.type, df.length, source + sf.offset, sf.type, sf.length,
                             m_digits);
        }
    }

private:
    uint16_t m_destsize;
    uint16_t m_sourcesize;
    uint8_t m_digits;
    bool m_same = false;
    std::vector<std::pair<qvb::fieldinfo, qvb::fieldinfo>> m_pairs;
};

const uint8_t* set_record(const qvb::recordset& set, int64_t i) {
    return i < 0 || i > INT32_MAX ? nullptr : set.get_record(static_cast<int>(i));
}

// The destination set is ours to change; get_record only hands out a const view.
uint8_t* set_record(qvb::recordset& set, int64_t i) {
    return const_cast<uint8_t*>(set_record(static_cast<const qvb::recordset&>(set), i));
}

// Copies into a set, whose records are written in place; a record missing on either side is
// skipped and makes the result false.
template <class Source, class SourceRecord>
bool copy_into_set(qvb::recordset& destination, int dp, Source& source, int sp, int count, uint8_t digits,
                   SourceRecord source_record) {
    const CopyPlan plan(destination, source, digits);
    bool all = true;
    for (int64_t k = 0; k < count; ++k) {
        const uint8_t* from = source_record(source, sp + k);
        uint8_t* to = set_record(destination, dp + k);
        if (from == nullptr || to == nullptr) {
            all = false;
            continue;
        }
        plan.copy(to, from);
    }
    return all;
}

}  // namespace

void xtl_ClipRecordSetByPos(qvb::recordset& set, const unsigned& position, const unsigned& n) {
    const unsigned count = set.get_reccount();
    const unsigned moved = position >= count ? 0 : std::min(n, count - position);
    for (unsigned k = 0; k < moved; ++k) {
        set.set_record(static_cast<int>(k), set.get_record(static_cast<int>(position + k)));
    }
    set.set_reccount(moved);
}

bool xtl_CopyRecordSet(qvb::recordset& destination, int dp, qvb::rsfile& source, int sp, int count,
                       uint8_t digits) {
    // Runs of records are decoded where the file's read-ahead block holds them.
    const CopyPlan plan(destination, source, digits);
    const int64_t held = source.get_reccount();
    const size_t sourcesize = source.get_recsize();
    bool all = true;
    int64_t last_read = -1;
    for (int64_t k = 0; k < count;) {
        const int64_t at = sp + k;
        unsigned got = 0;
        const uint8_t* run = nullptr;
        if (at >= 0 && at < held) {
            last_read = at;
            run = source.get_records(static_cast<unsigned>(at),
                                     static_cast<unsigned>(std::min<int64_t>(count - k, held - at)), got);
        }
        if (run == nullptr) {
            all = false;
            ++k;
            continue;
        }
        last_read = at + got - 1;
        // Destination positions below 0 or past its count do not exist; the rest lie back to back.
        const int64_t d = dp + k;
        const int64_t skip = d < 0 ? std::min<int64_t>(got, -d) : 0;
        uint8_t* to = skip < got ? set_record(destination, d + skip) : nullptr;
        const int64_t room =
            to == nullptr ? 0 : std::min<int64_t>(got - skip, int64_t{destination.get_reccount()} - (d + skip));
        if (room > 0) {
            plan.copy_run(to, run + static_cast<size_t>(skip) * sourcesize, static_cast<size_t>(room));
        }
        all = all && skip + room == got;
        k += got;
    }
    // The cursor ends on the last record read, as a record-by-record copy leaves it.
    if (last_read >= 0) {
        source.moveto(static_cast<unsigned>(last_read));
    }
    return all;
}

bool xtl_CopyRecordSet(qvb::rsfile& destination, int dp, const qvb::recordset& source, int sp, int count,
                       uint8_t digits) {
    const CopyPlan plan(destination, source, digits);
    bool all = true;
    for (int64_t k = 0; k < count; ++k) {
        const uint8_t* from = set_record(source, sp + k);
        const int64_t at = dp + k;
        if (from == nullptr || at < 0 || at >= qvb::rsfile::kBeforeFirst) {
            all = false;
            continue;
        }
        destination.moveto(static_cast<unsigned>(at));  // clamped to the count: past the end appends
        if (destination.eof()) {
            destination.begin_append();
        } else {
            destination.begin_edit();
        }
        uint8_t* to = destination.get_record();
        if (to == nullptr) {
            all = false;
            continue;
        }
        plan.copy(to, from);
        if (!destination.flush()) {
            return false;
        }
    }
    return all;
}

bool xtl_CopyRecordSet(qvb::recordset& destination, int dp, const qvb::recordset& source, int sp, int count,
                       uint8_t digits) {
    const uint8_t* (*source_record)(const qvb::recordset&, int64_t) = set_record;
    return copy_into_set(destination, dp, source, sp, count, digits, source_record);
}
