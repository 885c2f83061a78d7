// dBASE III tables for tests, written from readable field and row lists.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

struct DbfField {
    std::string name;
    char type = 'C';
    uint8_t length = 10;
};

struct DbfRow {
    char flag = ' ';  // ' ' live, '*' or '1' deleted
    std::vector<std::string> cells;
};

struct DbfTableRows {
    std::vector<DbfField> fields;
    std::vector<DbfRow> rows;
    bool eof_mark = true;  // 0x1A after the last record
    // Header values written instead of the true ones, to make damaged tables.
    std::optional<uint32_t> count;
    std::optional<uint16_t> header_length;
    std::optional<uint16_t> record_length;
};

inline uint16_t DbfRecordLength(const std::vector<DbfField>& fields) {
    uint16_t length = 1;
    for (const DbfField& f : fields) {
        length = uint16_t(length + f.length);
    }
    return length;
}

inline std::string DbfBytes(const DbfTableRows& layout) {
    const uint16_t record_length = DbfRecordLength(layout.fields);
    // Header, descriptors and the 0x0D terminator, as dBASE writes them.
    const uint16_t header_length = uint16_t(32 + 32 * layout.fields.size() + 1);
    std::string out(32, '\0');
    out[0] = 0x03;
    out[1] = 124;
    out[2] = 1;
    out[3] = 5;
    const uint32_t count = layout.count.value_or(uint32_t(layout.rows.size()));
    const uint16_t hl = layout.header_length.value_or(header_length);
    const uint16_t rl = layout.record_length.value_or(record_length);
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = char(count >> (8 * i));
    }
    out[8] = char(hl);
    out[9] = char(hl >> 8);
    out[10] = char(rl);
    out[11] = char(rl >> 8);
    for (const DbfField& f : layout.fields) {
        std::string d(32, '\0');
        std::copy_n(f.name.begin(), std::min<size_t>(f.name.size(), 11), d.begin());
        d[11] = f.type;
        d[16] = char(f.length);
        out += d;
    }
    out += '\x0D';
    for (const DbfRow& row : layout.rows) {
        std::string record(record_length, ' ');
        record[0] = row.flag;
        size_t at = 1;
        for (size_t i = 0; i < layout.fields.size(); ++i) {
            const std::string cell = i < row.cells.size() ? row.cells[i] : std::string();
            std::copy_n(cell.begin(), std::min<size_t>(cell.size(), layout.fields[i].length), record.begin() + long(at));
            at += layout.fields[i].length;
        }
        out += record;
    }
    if (layout.eof_mark) {
        out += '\x1A';
    }
    return out;
}

// The record count of a table's header.
inline uint32_t DbfCount(const std::string& bytes) {
    return uint32_t(uint8_t(bytes.at(4))) | uint32_t(uint8_t(bytes.at(5))) << 8 | uint32_t(uint8_t(bytes.at(6))) << 16 |
           uint32_t(uint8_t(bytes.at(7))) << 24;
}

// A user block table (self-chosen symbols or blocks) of the given rows: ID, BLOCKNAME, SYMBOL, SERVICE.
inline DbfTableRows UserBlockTable(std::vector<DbfRow> rows) {
    DbfTableRows layout;
    layout.fields = {{"ID", 'N', 6}, {"BLOCKNAME", 'C', 20}, {"SYMBOL", 'C', 10}, {"SERVICE", 'C', 2}};
    layout.rows = std::move(rows);
    return layout;
}

// An empty system block table: ID, TYPE, NAME, SERVICE, SYMBOL.
inline DbfTableRows SystemBlockTable() {
    DbfTableRows layout;
    layout.fields = {{"ID", 'N', 6}, {"TYPE", 'C', 16}, {"NAME", 'C', 20}, {"SERVICE", 'C', 2}, {"SYMBOL", 'C', 10}};
    return layout;
}

}  // namespace qvtest
