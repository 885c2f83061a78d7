// Reads the fields of one tick record the way the tick views show them: price with its decimals,
// time, direction, volume in the section's trading unit and item 480. Item attributes and the
// symbol's section unit are looked up once and kept; a record set's fields are looked up once for
// all its records. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/recordset.h"
#include "base/symbol_info.h"
#include "board/quote_colouring.h"

struct tagTickFields {
    double price = 0;
    int priceDigits = 2;
    uint32_t time = 0;  // HHMMSS
    uint8_t direction = 0;  // 1 buy, 2 sell, else none
    double volume = 0;
    double value = 0;  // item 480
    int valueDigits = 0;
};

class CQVTickFieldReader {
public:
    // The symbol the records belong to and its price decimals.
    void Reset(const CSymbolInfo& symbol, int decimals);
    // Takes the record set's fields for the reads that follow; false when one of its field
    // descriptors is missing.
    bool Bind(const qvb::recordset& records);
    // Record `index` of the set last bound; false when the record is missing.
    bool Read(const qvb::recordset& records, int index, tagTickFields& out) const;

private:
    // A field the views show, as the bound set lays it out.
    struct Field {
        uint16_t item = 0;
        uint16_t offset = 0;
        uint8_t type = 0;
        uint8_t length = 0;
        uint8_t digits = 0;
        int unit = 0;  // the volume's divisor, 0 for none
    };

    void FindUnit();

    CSymbolInfo m_symbol;
    int m_decimals = 2;
    bool m_unitLooked = false;
    bool m_unitFound = false;
    int m_unitDigits = 2;
    int m_unit = 1;
    CQVItemAttrCache m_attrs;
    std::vector<Field> m_fields;
};
