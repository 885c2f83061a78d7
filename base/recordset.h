// qvb::recordset: the self-describing block of fixed-size records (header, field table,
// extra header, records) that every store, message and event carries; one shared bbdata_t.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bbdata.h"
#include "base/item_dictionary.h"
#include "base/core_export.h"

namespace qvb {

// Not locked: a set shared between threads needs its owner's lock; only the block's
// reference count is thread-safe. Copies share the block, so changes are seen by all.
class QV_CORE_API recordset {
public:
    // Bytes of the fixed header: H, flag, version, record count, record size, field count.
    static constexpr uint32_t kFixedHeader = 14;

    recordset() = default;
    recordset(const recordset&) = default;
    explicit recordset(const bbdata_t& block) : m_data(block) {}
    // A raw block (no field table) of records of `recsize` bytes; qv_except 2 for size 0.
    recordset(uint16_t recsize, unsigned capacity);
    // A block with these fields (offsets recomputed as running sums) and an extra header.
    recordset(uint16_t fieldcount, const fieldinfo* table, unsigned capacity, uint16_t exheadlen);
    recordset& operator=(const recordset&) = default;
    ~recordset() = default;

    uint16_t get_flag() const;
    void set_flag(uint16_t flag);
    uint16_t get_version() const;
    void set_version(uint16_t version);
    uint16_t get_recsize() const;
    uint16_t get_fieldcount() const;
    unsigned get_reccount() const;
    // Grows the block when needed; growth is geometric so that appending one record at a
    // time stays amortised constant, hence the capacity may end above k.
    void set_reccount(unsigned k);
    unsigned get_capacity() const;
    void set_capacity(unsigned c);
    void clear();

    const fieldinfo* get_fieldinfo(int index) const;
    int get_fieldindex(uint16_t item) const;
    const fieldinfo* get_fieldinfobyitem(uint16_t item) const;

    uint16_t get_exheadlen() const;
    const uint8_t* get_exheadptr() const;
    uint8_t* get_exheadptr();

    std::size_t get_recordpos(int i) const;
    const uint8_t* get_record(int i) const;
    bool set_record(int i, const void* source);
    bool set_record_blank(int i);

    const uint8_t* get_field(int record, int field) const;
    const uint8_t* get_fieldbyitem(int record, uint16_t item) const;
    bool set_field(int record, int field, const void* source);
    bool set_fieldbyitem(int record, uint16_t item, const void* source);

    bool checkvalid() const;
    bbdata_t get_data() const { return m_data; }

private:
    uint8_t* header() const;  // the block, or qv_except 6 when there is none
    uint16_t headlen() const;
    uint8_t* record_ptr(int i) const;
    void resize_records(uint64_t records);

    bbdata_t m_data;
};

}  // namespace qvb
