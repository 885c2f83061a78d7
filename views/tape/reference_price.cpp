/*
 * Fetches one symbol's reference price from the feed's memory into a float, and returns false when
 * no such field can be read.
 */
#include "views/tape/internal/reference_price.h"

#include "base/item_rw.h"
#include "base/recordset.h"
#include "feed/dm_memory_api.h"
#include "views/tape/internal/tape_items.h"

namespace tape_reference {

bool Read(const CSymbolInfo& symbol, int decimals, float& out) {
    if (symbol.service_id == 0 && symbol.symbol_id.empty())
        return false;
    qvb::recordset records;
    if (DM_GetMemoryByItemNo(records, {symbol}, {tape_items::kReference}, true) >= 100)
        return false;
    const qvb::fieldinfo* field = records.get_fieldcount() > 0 ? records.get_fieldinfo(0) : nullptr;
    const uint8_t* record = records.get_reccount() > 0 ? records.get_record(0) : nullptr;
    // The first field must carry the item asked for, so some other value is never decoded and
    // passed on as a price.
    if (!field || field->itemno != tape_items::kReference || !record)
        return false;
    return CItemReader(record + field->offset, field->type, field->length, static_cast<uint8_t>(decimals)).Read(out);
}

}  // namespace tape_reference
