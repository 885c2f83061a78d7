// CDMSymbol: one symbol of a market, created when the market loads SYM_%02X and held by the
// market's symbol map. Its identity never changes after creation, so it is read without a lock.
#pragma once

#include <cstdint>
#include <string>

class CDMMarket;

class CDMSymbol {
public:
    // market is the owner and outlives the hub.
    CDMSymbol(CDMMarket* market, const std::string& id, const std::string& name, uint8_t section,
              uint8_t digits, uint8_t index_flag);
    virtual ~CDMSymbol() = default;
    CDMSymbol(const CDMSymbol&) = delete;
    CDMSymbol& operator=(const CDMSymbol&) = delete;

    // The item carrying the current price: 505 (index value) for an index, 125 (last price) else.
    virtual uint16_t GetPriceItemNo() const;

    CDMMarket* GetMarket() const { return m_market; }
    const std::string& GetSymbolID() const { return m_id; }
    const std::string& GetName() const { return m_name; }
    uint8_t GetSectionID() const { return m_section; }
    uint8_t GetPriceDigits() const { return m_digits; }
    // Index symbols use the market's _MI layouts.
    bool IsIndex() const { return m_indexFlag != 0; }

private:
    CDMMarket* m_market;
    std::string m_id;
    std::string m_name;
    uint8_t m_indexFlag;
    uint8_t m_section;
    uint8_t m_digits;
};
