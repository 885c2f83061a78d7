// Tick record fields.
#include "views/tape/tick_fields.h"
#include "views/tape/internal/tape_items.h"

#include <cstring>

#include "base/item_rw.h"
#include "base/price.h"
#include "base/xdate.h"
#include "feed/dm_memory_api.h"
#include "util/profile_helpers.h"

namespace {

// A number field as a float. The stored types of the tick items are read in place: a burst reads
// every field of every tick twice, once for each view. Other types convert as the item reader
// converts them.
float TickNumber(const uint8_t* at, uint8_t type, uint8_t length, uint8_t digits) {
    // Copied with memcpy because a field lies at a byte offset in the record and need not be
    // aligned for its type.
    if (type == IDT_FLOAT) {
        float value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    if (type == IDT_PRICE) {
        qvb::tagSPRICE price;
        std::memcpy(&price, at, sizeof price);
        return static_cast<float>(qvb::price_to_double(price, digits));
    }
    float value = 0;
    CItemReader(at, type, length, digits).Read(value);
    return value;
}

}  // namespace

// The fields of an earlier Bind are not touched here and still carry the old digits and unit, so a
// Bind has to follow before the next Read.
void CQVTickFieldReader::Reset(const CSymbolInfo& symbol, int decimals) {
    // Attributes outlive a reset for the same symbol, where perhaps only the decimals changed.
    if (!(symbol == m_symbol))
        m_attrs.Clear();
    m_symbol = symbol;
    m_decimals = decimals;
    m_unitLooked = false;
}

// Marked as looked up before the lookup, so a section that is not found is not asked for again
// until the next Reset.
void CQVTickFieldReader::FindUnit() {
    m_unitLooked = true;
    uint8_t section = 0;
    m_unitFound = DM_GetSectionIDBySymbolID(section, m_symbol.service_id, m_symbol.symbol_id);
    if (m_unitFound)
        QV_GetBaseUnitBySectionID(m_symbol.service_id, section, m_unitDigits, m_unit, m_symbol.symbol_id);
}

bool CQVTickFieldReader::Bind(const qvb::recordset& records) {
    m_fields.clear();
    for (int f = 0; f < records.get_fieldcount(); ++f) {
        const qvb::fieldinfo* field = records.get_fieldinfo(f);
        // The fields gathered so far are dropped too, so no partial layout is left bound.
        if (!field) {
            m_fields.clear();
            return false;
        }
        switch (field->itemno) {
            case tape_items::kPrice:
            case tape_items::kIndexPrice:
            case tape_items::kTime:
            case tape_items::kDirection:
            case tape_items::kVolume:
            case tape_items::kValue:
                break;
            // The continue belongs to the for loop: items the views do not show get no entry, and
            // Read spends no time on them.
            default:
                continue;
        }
        const tagQuoteItemAttr attr = m_attrs.Get(m_symbol.service_id, field->itemno);
        // An attribute with 7 digits takes the symbol's own decimals instead; other counts are
        // used as they are.
        int digits = attr.Digits() == 7 ? m_decimals : attr.Digits();
        int unit = 0;
        // The section is looked up at the first field that needs it, and not at all for a set
        // without one. If it is not found, the digits stay as above and unit stays 0, which means
        // no division.
        if (attr.IsDivied()) {
            if (!m_unitLooked)
                FindUnit();
            if (m_unitFound) {
                digits = m_unitDigits;
                unit = m_unit;
            }
        }
        m_fields.push_back(
            {field->itemno, field->offset, field->type, field->length, static_cast<uint8_t>(digits), unit});
    }
    return true;
}

bool CQVTickFieldReader::Read(const qvb::recordset& records, int index, tagTickFields& out) const {
    const uint8_t* record = records.get_record(index);
    if (!record)
        return false;
    // Items the set does not carry keep their defaults, for instance price 0 with 2 decimals, and
    // nothing remains from the record read before.
    out = tagTickFields{};
    for (const Field& field : m_fields) {
        const uint8_t* at = record + field.offset;
        switch (field.item) {
            case tape_items::kPrice:
            case tape_items::kIndexPrice:
                out.price = TickNumber(at, field.type, field.length, field.digits);
                out.priceDigits = field.digits;
                break;
            case tape_items::kTime: {
                qvb::xtime time;
                // A stored IDT_XTIME is the HHMMSS number itself, so its four bytes are taken
                // directly.
                if (field.type == IDT_XTIME) {
                    uint32_t hhmmss;
                    std::memcpy(&hhmmss, at, sizeof hhmmss);
                    time = qvb::xtime(hhmmss);
                } else {
                    CItemReader(at, field.type, field.length, field.digits).Read(time);
                }
                out.time = time.get_time();
                break;
            }
            case tape_items::kDirection:
                if (field.type == IDT_BYTE)
                    out.direction = *at;
                else
                    CItemReader(at, field.type, field.length, field.digits).Read(out.direction);
                break;
            case tape_items::kVolume: {
                const float volume = TickNumber(at, field.type, field.length, field.digits);
                // Only the volume is divided: with a unit of 100, 50000 shares become 500. For the
                // other items a unit found in Bind affects just the digits.
                out.volume = field.unit > 0 ? volume / field.unit : volume;
                break;
            }
            case tape_items::kValue:
                out.value = TickNumber(at, field.type, field.length, field.digits);
                out.valueDigits = field.digits;
                break;
            default:
                break;
        }
    }
    return true;
}
