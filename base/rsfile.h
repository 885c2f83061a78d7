// qvb::rsfile: one record-set block stored as a file, read and written a record at a time
// through a cursor and a one-record buffer; records are fetched from the file in large blocks.
// Used by the stores' own threads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/item_dictionary.h"
#include "base/core_export.h"

namespace qvb {

// Belongs to one thread at a time and does not lock. Other rsfile objects, in this process
// or another, are kept out by the sharing mode chosen at construction (see open).
class QV_CORE_API rsfile {
public:
    static constexpr uint32_t kBeforeFirst = 0xFFFFFFFF;

    rsfile() = default;
    rsfile(bool readonly, bool denywrite, bool denyread)
        : m_readonly(readonly), m_denywrite(denywrite), m_denyread(denyread) {}
    rsfile(const rsfile&) = delete;
    rsfile& operator=(const rsfile&) = delete;
    ~rsfile() { close(); }

    // Refuses files whose header, field table or length do not agree (see .cpp).
    bool open(const char* path);
    bool create(const char* path, uint16_t fieldcount, const fieldinfo* table, uint16_t exheadlen);
    void close();
    bool isopened() const { return m_fp != nullptr; }
    std::string get_filepath() const { return m_path; }

    uint16_t get_flag() const;
    void set_flag(uint16_t flag);
    uint16_t get_version() const;
    void set_version(uint16_t version);
    uint16_t get_recsize() const;
    unsigned get_reccount() const;
    unsigned get_reccount_byfilelen() const;
    uint16_t get_fieldcount() const;
    int get_fieldindex(uint16_t item) const;
    const fieldinfo* get_fieldinfo(int index) const;
    const fieldinfo* get_fieldinfobyitem(uint16_t item) const;
    uint16_t get_exheadlen() const;
    const uint8_t* get_exheadptr() const;
    uint8_t* get_exheadptr();

    bool first();
    bool last();
    bool next();
    bool prev();
    bool moveto(unsigned k);
    bool bof() const;
    bool eof() const;
    unsigned recno() const { return m_cursor; }

    // The current-record buffer while appending or on a record; null otherwise.
    const uint8_t* get_record() const;
    uint8_t* get_record();

    // Records first .. first + got - 1 as they lie in the file, without moving the cursor, so
    // that a reader decodes a run in place; got is at most wanted and 0 (with null) when first
    // is not a record or the file cannot be read. Valid until the next call on this file.
    const uint8_t* get_records(unsigned first, unsigned wanted, unsigned& got);

    void make_blank();
    void begin_edit();
    void begin_append();
    bool flush();
    bool truncate(unsigned k);

protected:
    bool loadrecord();

private:
    const uint8_t* header() const;  // qv_except 6 while closed
    uint32_t headlen() const;
    uint64_t record_offset(uint64_t k) const { return headlen() + k * get_recsize(); }
    bool write_at(uint64_t offset, const void* bytes, size_t n);
    bool read_header();
    void drop_pending();
    bool load_block(unsigned k);
    void drop_block() { m_blockcount = 0; }

    const bool m_readonly = false;
    const bool m_denywrite = false;
    const bool m_denyread = false;
    std::string m_path;
    FILE* m_fp = nullptr;
    std::vector<uint8_t> m_header;  // fixed part, field table and extra header
    std::vector<uint8_t> m_record;  // the current record
    bool m_headerdirty = false;
    bool m_modified = false;
    bool m_appending = false;
    uint32_t m_cursor = kBeforeFirst;
    // Records [m_blockfirst, m_blockfirst + m_blockcount) read ahead from the file: one system
    // call serves a block instead of a seek and a read per record. Dropped by every write.
    std::unique_ptr<uint8_t[]> m_block;
    size_t m_blocksize = 0;
    uint32_t m_blockfirst = 0;
    uint32_t m_blockcount = 0;
};

}  // namespace qvb
