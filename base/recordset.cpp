// qvb::recordset: header access, sizing and record and field access over the shared block.
#include "base/recordset.h"

#include <algorithm>
#include <cstring>

#include "base/le_bytes.h"
#include "base/qv_except.h"

namespace qvb {

namespace {

// Header offsets.
constexpr uint32_t kOffHeadLen = 0;
constexpr uint32_t kOffFlag = 2;
constexpr uint32_t kOffVersion = 4;
// The count takes four bytes, 6 to 9, so it is not aligned to its size and is read and written
// through the le_ helpers.
constexpr uint32_t kOffCount = 6;
constexpr uint32_t kOffRecSize = 10;
constexpr uint32_t kOffFieldCount = 12;

// Callers add up sizes in 64 bits and narrow them only here, so an oversized request throws
// instead of wrapping to a small block.
uint32_t checked_block_len(uint64_t bytes) {
    if (bytes > UINT32_MAX) {
        throw qv_except(QVE_NOMEMORY);
    }
    return static_cast<uint32_t>(bytes);
}

}  // namespace

recordset::recordset(uint16_t recsize, unsigned capacity) {
    if (recsize == 0) {
        throw qv_except(QVE_BADARG);
    }
    m_data = bbdata_t(checked_block_len(kFixedHeader + uint64_t{capacity} * recsize));
    uint8_t* p = m_data.get_ptr();
    // Only the header length and record size are written; count, flag, version and field count
    // stay as the new block has them, so this relies on blocks starting out zeroed.
    le_put16(p + kOffHeadLen, kFixedHeader);
    le_put16(p + kOffRecSize, recsize);
}

recordset::recordset(uint16_t fieldcount, const fieldinfo* table, unsigned capacity, uint16_t exheadlen) {
    if (fieldcount == 0 || table == nullptr) {
        throw qv_except(QVE_BADARG);
    }
    uint32_t recsize = 0;
    for (uint16_t i = 0; i < fieldcount; ++i) {
        recsize += table[i].length;
    }
    // A header beyond 16 bits could not state its own length.
    const uint32_t headlen = kFixedHeader + 6u * fieldcount + exheadlen;
    // Both sums are kept in 32 bits so that they can be tested before being stored in 16. Ten
    // fields and 20 extra bytes give a header of 14 + 60 + 20 = 94.
    if (recsize == 0 || recsize > 65535 || headlen > 65535) {
        throw qv_except(QVE_BADARG);
    }
    m_data = bbdata_t(checked_block_len(headlen + uint64_t{capacity} * recsize));
    uint8_t* p = m_data.get_ptr();
    le_put16(p + kOffHeadLen, static_cast<uint16_t>(headlen));
    le_put16(p + kOffRecSize, static_cast<uint16_t>(recsize));
    le_put16(p + kOffFieldCount, fieldcount);
    uint16_t offset = 0;
    for (uint16_t i = 0; i < fieldcount; ++i) {
        fieldinfo f = table[i];
        // The caller's offset is ignored and its table left unchanged; only the copy written to
        // the block gets the running sum.
        f.offset = offset;
        offset = static_cast<uint16_t>(offset + f.length);
        std::memcpy(p + kFixedHeader + 6u * i, &f, sizeof f);
    }
}

// A block too short for the fixed header is treated like no block: nothing in it can be read.
uint8_t* recordset::header() const {
    if (m_data.get_len() < kFixedHeader) {
        throw qv_except(QVE_EMPTY);
    }
    return m_data.get_ptr();
}

uint16_t recordset::headlen() const {
    return le_get16(header() + kOffHeadLen);
}

uint16_t recordset::get_flag() const {
    return le_get16(header() + kOffFlag);
}
void recordset::set_flag(uint16_t flag) {
    le_put16(header() + kOffFlag, flag);
}
uint16_t recordset::get_version() const {
    return le_get16(header() + kOffVersion);
}
void recordset::set_version(uint16_t version) {
    le_put16(header() + kOffVersion, version);
}
uint16_t recordset::get_recsize() const {
    return le_get16(header() + kOffRecSize);
}
uint16_t recordset::get_fieldcount() const {
    return le_get16(header() + kOffFieldCount);
}
unsigned recordset::get_reccount() const {
    return le_get32(header() + kOffCount);
}

unsigned recordset::get_capacity() const {
    const uint8_t* p = header();
    const uint32_t h = le_get16(p + kOffHeadLen);
    const uint32_t r = le_get16(p + kOffRecSize);
    // A zero record size would divide by zero below, and a header length beyond the block would
    // make the unsigned subtraction wrap.
    if (r == 0 || m_data.get_len() < h) {
        return 0;
    }
    // A partial record at the end does not count: 100 bytes with a 14-byte header and 20-byte
    // records hold 4.
    return (m_data.get_len() - h) / r;
}

// Changes the block length only; callers adjust the record count themselves.
void recordset::resize_records(uint64_t records) {
    m_data.resize(checked_block_len(headlen() + records * get_recsize()));
}

void recordset::set_capacity(unsigned c) {
    if (c == get_capacity()) {
        return;
    }
    resize_records(c);
    // Shrinking below the count drops the last records; growing leaves the count alone. The header
    // is fetched again because resizing may move the block.
    if (get_reccount() > c) {
        le_put32(header() + kOffCount, c);
    }
}

void recordset::set_reccount(unsigned k) {
    const unsigned count = get_reccount();
    if (k == count) {
        return;
    }
    const uint64_t needed = headlen() + uint64_t{k} * get_recsize();
    if (m_data.get_len() < needed) {
        const uint64_t cap = get_capacity();
        // With capacity 8, asking for 9 records grows to 12, while asking for 20 grows to exactly
        // 20.
        const uint64_t grown = std::max<uint64_t>(k, cap + cap / 2);
        const uint64_t grown_bytes = headlen() + grown * get_recsize();
        // When the extra room would pass the 32-bit block limit, exactly k is tried. If that is
        // too large as well, the resize throws before the count is changed.
        resize_records(grown_bytes <= UINT32_MAX ? grown : k);
    }
    le_put32(header() + kOffCount, k);
}

void recordset::clear() {
    le_put32(header() + kOffCount, 0);
}

const fieldinfo* recordset::get_fieldinfo(int index) const {
    const uint16_t n = get_fieldcount();
    if (n == 0) {
        throw qv_except(QVE_NOFIELDTABLE);
    }
    // The field count comes from the block itself, so the end of the entry is also checked against
    // the block length: entry 2 needs 14 + 18 = 32 bytes.
    if (index < 0 || index >= n || kFixedHeader + 6u * (index + 1u) > m_data.get_len()) {
        return nullptr;
    }
    // Points into the block rather than at a copy, so it must not be kept across a call that
    // resizes the set.
    return reinterpret_cast<const fieldinfo*>(m_data.get_ptr() + kFixedHeader + 6u * index);
}

int recordset::get_fieldindex(uint16_t item) const {
    const uint16_t n = get_fieldcount();
    if (n == 0) {
        throw qv_except(QVE_NOFIELDTABLE);
    }
    for (int i = 0; i < n; ++i) {
        const fieldinfo* f = get_fieldinfo(i);
        if (f == nullptr) {
            // Once one entry lies outside the block, the later ones do too.
            break;
        }
        if (f->itemno == item) {
            return i;
        }
    }
    return -1;
}

const fieldinfo* recordset::get_fieldinfobyitem(uint16_t item) const {
    const int i = get_fieldindex(item);
    return i < 0 ? nullptr : get_fieldinfo(i);
}

uint16_t recordset::get_exheadlen() const {
    const uint32_t table_end = kFixedHeader + 6u * get_fieldcount();
    const uint32_t h = headlen();
    // A 94-byte header with ten fields leaves 94 - 74 = 20 bytes; a header shorter than its table
    // gives 0 instead of wrapping.
    return h > table_end ? static_cast<uint16_t>(h - table_end) : 0;
}

const uint8_t* recordset::get_exheadptr() const {
    // The address is formed even when there is no extra header, so get_exheadlen decides whether
    // anything may be read there.
    return header() + kFixedHeader + 6u * get_fieldcount();
}
uint8_t* recordset::get_exheadptr() {
    return header() + kFixedHeader + 6u * get_fieldcount();
}

std::size_t recordset::get_recordpos(int i) const {
    // Plain arithmetic, not checked against the count or the block; record_ptr does the checked
    // form.
    return headlen() + static_cast<std::size_t>(i) * get_recsize();
}

// Null for a record past the count, and for one the block does not hold whole.
uint8_t* recordset::record_ptr(int i) const {
    const uint8_t* p = header();
    if (i < 0 || static_cast<unsigned>(i) >= le_get32(p + kOffCount)) {
        return nullptr;
    }
    const uint64_t r = le_get16(p + kOffRecSize);
    // Worked out in 64 bits so that a large index cannot wrap past the length test. Header 94,
    // record size 14 and index 3 give position 136, and the block must reach 150.
    const uint64_t pos = le_get16(p + kOffHeadLen) + static_cast<uint64_t>(i) * r;
    if (r == 0 || pos + r > m_data.get_len()) {
        return nullptr;
    }
    return m_data.get_ptr() + pos;
}

const uint8_t* recordset::get_record(int i) const {
    return record_ptr(i);
}

bool recordset::set_record(int i, const void* source) {
    if (source == nullptr) {
        throw qv_except(QVE_BADARG);
    }
    uint8_t* rec = record_ptr(i);
    if (rec == nullptr) {
        return false;
    }
    // The source must supply a full record. It may lie in this same block, as when
    // xtl_ClipRecordSetByPos moves records to the front, hence memmove.
    std::memmove(rec, source, get_recsize());
    return true;
}

bool recordset::set_record_blank(int i) {
    uint8_t* rec = record_ptr(i);
    if (rec == nullptr) {
        return false;
    }
    std::memset(rec, 0, get_recsize());
    return true;
}

const uint8_t* recordset::get_field(int record, int field) const {
    const fieldinfo* f = get_fieldinfo(field);
    if (f == nullptr) {
        return nullptr;
    }
    const uint8_t* rec = record_ptr(record);
    // A descriptor reaching outside its record yields null. The sum is 32 bits wide, so offset
    // 65530 with length 10 gives 65540 and fails the test.
    if (rec == nullptr || uint32_t{f->offset} + f->length > get_recsize()) {
        return nullptr;
    }
    return rec + f->offset;
}

const uint8_t* recordset::get_fieldbyitem(int record, uint16_t item) const {
    const int i = get_fieldindex(item);
    return i < 0 ? nullptr : get_field(record, i);
}

bool recordset::set_field(int record, int field, const void* source) {
    if (source == nullptr) {
        throw qv_except(QVE_BADARG);
    }
    // Going through get_field applies its field, record and range checks to writes as well; the
    // cast below only removes the const that get_field adds.
    const uint8_t* dest = get_field(record, field);
    if (dest == nullptr) {
        return false;
    }
    std::memmove(const_cast<uint8_t*>(dest), source, get_fieldinfo(field)->length);
    return true;
}

bool recordset::set_fieldbyitem(int record, uint16_t item, const void* source) {
    if (source == nullptr) {
        throw qv_except(QVE_BADARG);
    }
    const int i = get_fieldindex(item);
    return i >= 0 && set_field(record, i, source);
}

bool recordset::checkvalid() const {
    const uint32_t len = m_data.get_len();
    if (len < kFixedHeader) {
        return false;
    }
    const uint8_t* p = m_data.get_ptr();
    const uint64_t h = le_get16(p + kOffHeadLen);
    const uint64_t r = le_get16(p + kOffRecSize);
    const uint64_t n = le_get16(p + kOffFieldCount);
    // The header must cover the field table and the block must cover every counted record: header
    // 94 with ten 14-byte records needs 234 bytes. Descriptors are not examined here; get_field
    // tests them on access.
    return h >= kFixedHeader + 6 * n && r != 0 && len >= h + r * le_get32(p + kOffCount);
}

}  // namespace qvb
