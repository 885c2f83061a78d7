// Tick record fields.
#include "views/tape/tick_fields.h"
#include "views/tape/internal/tape_items.h"

#include "base/item_rw.h"
#include "base/xdate.h"
#include "feed/dm_memory_api.h"
#include "util/profile_helpers.h"

void CQVTickFieldReader::Reset(const CSymbolInfo& symbol, int decimals) {
    if (!(symbol == m_symbol))
        m_attrs.Clear();
    m_symbol = symbol;
    m_decimals = decimals;
    m_unitLooked = false;
}

void CQVTickFieldReader::FindUnit() {
    m_unitLooked = true;
    uint8_t section = 0;
    m_unitFound = DM_GetSectionIDBySymbolID(section, m_symbol.service_id, m_symbol.symbol_id);
    if (m_unitFound)
        QV_GetBaseUnitBySectionID(m_symbol.service_id, section, m_unitDigits, m_unit, m_symbol.symbol_id);
}

bool CQVTickFieldReader::Read(const qvb::recordset& records, int index, tagTickFields& out) {
    const uint8_t* record = records.get_record(index);
    if (!record)
        return false;
    out = tagTickFields{};
    for (int f = 0; f < records.get_fieldcount(); ++f) {
        const qvb::fieldinfo* field = records.get_fieldinfo(f);
        if (!field)
            return false;
        const tagQuoteItemAttr attr = m_attrs.Get(m_symbol.service_id, field->itemno);
        int digits = attr.Digits() == 7 ? m_decimals : attr.Digits();
        int unit = 0;
        if (attr.IsDivied()) {
            if (!m_unitLooked)
                FindUnit();
            if (m_unitFound) {
                digits = m_unitDigits;
                unit = m_unit;
            }
        }
        const CItemReader reader(record + field->offset, field->type, field->length, static_cast<uint8_t>(digits));
        switch (field->itemno) {
            case tape_items::kPrice:
            case tape_items::kIndexPrice: {
                float price = 0;
                reader.Read(price);
                out.price = price;
                out.priceDigits = digits;
                break;
            }
            case tape_items::kTime: {
                qvb::xtime time;
                reader.Read(time);
                out.time = time.get_time();
                break;
            }
            case tape_items::kDirection:
                reader.Read(out.direction);
                break;
            case tape_items::kVolume: {
                float volume = 0;
                reader.Read(volume);
                out.volume = unit > 0 ? volume / unit : volume;
                break;
            }
            case tape_items::kValue: {
                float value = 0;
                reader.Read(value);
                out.value = value;
                out.valueDigits = digits;
                break;
            }
            default:
                break;
        }
    }
    return true;
}
