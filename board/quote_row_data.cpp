// Row values of the quote board: the item slot table, storing, cell texts and the sort order.
#include "board/quote_row_data.h"

#include <cmath>
#include <map>

namespace quote_item_slots {
namespace {
// Keeps a row's values in a vector indexed by slot, with one process-wide table mapping item
// numbers to slots. An item has to be registered before a Store call for it has any effect.
// Storing goes through Slot, which grows the row's vector, while Find only reads and answers null
// for a slot the row has not reached. QuoteCellText and QuoteRowBefore build on Find, so missing
// values are settled there and not in the holders.
std::map<uint16_t, int>& Table() {
    static std::map<uint16_t, int> table;
    return table;
}
}  // namespace

int Register(uint16_t item) {
    auto& table = Table();
    // The size is read before the insertion, so the first item gets 0 and the next 1; as no entry
    // is ever removed, slots stay dense and unique.
    const auto [it, added] = table.try_emplace(item, static_cast<int>(table.size()));
    return it->second;
}

int Find(uint16_t item) {
    const auto& table = Table();
    const auto it = table.find(item);
    return it == table.end() ? -1 : it->second;
}
}  // namespace quote_item_slots

std::unique_ptr<CQVBaseDisplayFormat>* tagQuoteRowData::Slot(uint16_t item) {
    const int slot = quote_item_slots::Find(item);
    if (slot < 0) return nullptr;
    // Grows only as far as this slot, filling gaps with null. Growth may move the elements, so the
    // returned pointer is good only until the next Slot call on this row.
    if (values.size() <= static_cast<size_t>(slot)) values.resize(static_cast<size_t>(slot) + 1);
    return &values[static_cast<size_t>(slot)];
}

namespace {
template <class Holder, class Value, class... Flags>
void Store(std::unique_ptr<CQVBaseDisplayFormat>* slot, Value value, Flags... flags) {
    if (!slot) return;
    if (*slot && (*slot)->GetType() == Holder().GetType()) {
        static_cast<Holder&>(**slot).value = std::move(value);
        return;
    }
    *slot = std::make_unique<Holder>(std::move(value), flags...);
}
}  // namespace

void tagQuoteRowData::StoreDouble(uint16_t item, double value, unsigned char decimals) {
    // Only the low seven bits of decimals are passed on, so 0x82 becomes 2, and they count only
    // when a new holder is made.
    Store<CQVDoubleFormat>(Slot(item), value, static_cast<unsigned char>(decimals & 0x7f));
}

void tagQuoteRowData::StoreUnsigned(uint16_t item, uint32_t value) {
    Store<CQVUnsignedFormat>(Slot(item), value, static_cast<unsigned char>(0));
}

void tagQuoteRowData::StoreText(uint16_t item, const std::string& value) {
    Store<CQVTextFormat>(Slot(item), value);
}

CQVBaseDisplayFormat* tagQuoteRowData::Find(uint16_t item) const {
    const int slot = quote_item_slots::Find(item);
    if (slot < 0 || values.size() <= static_cast<size_t>(slot)) return nullptr;
    return values[static_cast<size_t>(slot)].get();
}

namespace {
bool NonZero(const CQVBaseDisplayFormat* holder) {
    if (!holder) return false;
    switch (holder->GetType()) {
    case 5: return static_cast<const CQVDoubleFormat*>(holder)->value != 0;
    case 4: return static_cast<const CQVUnsignedFormat*>(holder)->value != 0;
    // Any type other than 5 and 4 is cast to text, so a further holder type needs its own case
    // here.
    default: return !static_cast<const CQVTextFormat*>(holder)->value.empty();
    }
}

bool HasPrice(const tagQuoteRowData& row, uint16_t item) {
    if (NonZero(row.Find(kQuoteItemPrice))) return true;
    if (row.index_flag) return false;
    // Before the first trade an ordinary symbol still shows its closing-price columns.
    const bool close_column = item == 101 || item == 102 || item == 184 || item == 185;
    // With price 0 and a previous close of 9.8, column 101 passes but column 126 does not.
    return close_column && NonZero(row.Find(kQuoteItemPrevClose));
}
}  // namespace

std::string QuoteCellText(const tagQuoteRowData* row, uint16_t item) {
    if (!row) return "-";
    const bool always = item == kQuoteItemRowNumber || item == kQuoteItemCode || item == kQuoteItemName;
    if (!always && !HasPrice(*row, item)) return "-";
    const CQVBaseDisplayFormat* holder = row->Find(item);
    if (!holder) return "-";
    std::string text = holder->GetText();
    return text.empty() ? "-" : text;
}

namespace {
// A NaN is equal to every number, which would break the ordering: it sorts as no value.
const CQVBaseDisplayFormat* SortValue(const tagQuoteRowData* row, uint16_t item) {
    const CQVBaseDisplayFormat* holder = row ? row->Find(item) : nullptr;
    if (holder && holder->GetType() == 5 && std::isnan(static_cast<const CQVDoubleFormat*>(holder)->value))
        return nullptr;
    return holder;
}
}  // namespace

bool QuoteRowBefore(const tagQuoteRowData* a, const tagQuoteRowData* b, uint16_t item, bool descending) {
    const CQVBaseDisplayFormat* ha = SortValue(a, item);
    const CQVBaseDisplayFormat* hb = SortValue(b, item);
    // With one value missing, the row that has one goes first; with both missing neither does, as
    // a strict ordering requires.
    if (!ha || !hb) return ha && !hb;
    // Descending asks IsGreater instead of negating IsLess, which would place equal rows before
    // each other and break the sort.
    return descending ? ha->IsGreater(*hb) : ha->IsLess(*hb);
}
