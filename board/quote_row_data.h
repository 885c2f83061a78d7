// The values of one quote-board row, kept per item slot, and the cell texts and ordering the
// sheet draws and sorts by. UI thread only, like every quote view.
#pragma once

#include "include/qv_display_format.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Item number -> slot index, shared by every quote view of the process. A number keeps its slot
// for the life of the process, so rows of one view keep their values when another view rebuilds
// its columns.
namespace quote_item_slots {
// The number's slot, given the next free one on first use.
int Register(uint16_t item);
// The number's slot, or -1 when it was never registered.
int Find(uint16_t item);
}  // namespace quote_item_slots

// One row's values, owned by its row.
struct tagQuoteRowData {
    int index_flag = 0;  // 1 for an index symbol
    uint8_t market = 0;  // the symbol's service id
    std::vector<std::unique_ptr<CQVBaseDisplayFormat>> values;  // by item slot; null = no value

    // Storing keeps an existing holder of the same type (and its flags) and only replaces its
    // value; a holder of another type is replaced. Items without a slot store nothing.
    void StoreDouble(uint16_t item, double value, unsigned char decimals);
    void StoreUnsigned(uint16_t item, uint32_t value);
    void StoreText(uint16_t item, const std::string& value);

    // The holder of an item, or null.
    CQVBaseDisplayFormat* Find(uint16_t item) const;

private:
    std::unique_ptr<CQVBaseDisplayFormat>* Slot(uint16_t item);
};

// Item numbers the sheet and the board treat specially.
enum : uint16_t {
    kQuoteItemRowNumber = 0,
    kQuoteItemPrevClose = 101,
    kQuoteItemHighlight = 125,
    kQuoteItemPrice = 126,
    kQuoteItemCompareBase = 129,
    kQuoteItemHighlight2 = 505,
    kQuoteItemCode = 1018,
    kQuoteItemName = 2020,
};

// The text of a row's cell in the column of `item` ("-" for no value, and for every column but
// code and name while the symbol has no price).
std::string QuoteCellText(const tagQuoteRowData* row, uint16_t item);

// Sort order of two rows by an item: rows without a value (or with a NaN) go last in either
// direction, so that with std::stable_sort equal values and missing ones keep their source order.
bool QuoteRowBefore(const tagQuoteRowData* a, const tagQuoteRowData* b, uint16_t item, bool descending);
