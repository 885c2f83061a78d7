// The symbol hub's identity.
#include "feed/stores/dm_symbol.h"

CDMSymbol::CDMSymbol(CDMMarket* market, const std::string& id, const std::string& name, uint8_t section,
                     uint8_t digits, uint8_t index_flag)
    : m_market(market),
      m_id(id),
      m_name(name),
      m_indexFlag(index_flag != 0 ? 1 : 0),
      m_section(section),
      m_digits(digits) {}

uint16_t CDMSymbol::GetPriceItemNo() const {
    return IsIndex() ? 505 : 125;
}
