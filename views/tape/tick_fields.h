// Reads the fields of one tick record the way the tick views show them: price with its decimals,
// time, direction, volume in the section's trading unit and item 480. Item attributes and the
// symbol's section unit are looked up once and kept. UI thread only.
#pragma once

#include <cstdint>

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
    // False when the record or one of its field descriptors is missing.
    bool Read(const qvb::recordset& records, int index, tagTickFields& out);

private:
    void FindUnit();

    CSymbolInfo m_symbol;
    int m_decimals = 2;
    bool m_unitLooked = false;
    bool m_unitFound = false;
    int m_unitDigits = 2;
    int m_unit = 1;
    CQVItemAttrCache m_attrs;
};
