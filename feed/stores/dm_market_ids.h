// The markets the market-data module treats apart, by service id, in one table: which tables of
// computed items and which change rules a market's quote memory uses, which markets keep
// ex-rights files, whose calendar dates the log cleanup and which sections make the A-share list.
#pragma once

#include <cstdint>
#include <utility>

// How a market's quotes are built: plain, five price levels with the five-level tables and
// rules, or ten price levels with the ten-level tables and rules.
enum class DMQuoteGroup : uint8_t {
    kPlain,
    kFiveLevel,
    kTenLevel,
};

struct DMMarketIdRow {
    uint8_t service;
    DMQuoteGroup group;
    bool keeps_xdr;  // loads the ex-rights files at initialisation
};

inline constexpr DMMarketIdRow kDMMarketIds[] = {
    {0x08, DMQuoteGroup::kTenLevel, true},
    {0x0E, DMQuoteGroup::kTenLevel, true},
    {0x1A, DMQuoteGroup::kFiveLevel, true},
    {0x1B, DMQuoteGroup::kFiveLevel, true},
};

// The market whose trading calendar dates the log cleanup.
inline constexpr uint8_t kDMLogCalendarService = 0x1B;

// The sections of the A-share symbol list, in list order.
inline constexpr std::pair<uint8_t, uint8_t> kDMASymbolSections[] = {
    {0x1B, 7}, {0x1A, 1}, {0x1A, 2}, {0x1A, 48}};

constexpr const DMMarketIdRow* DMFindMarketId(uint8_t service) {
    for (const DMMarketIdRow& row : kDMMarketIds) {
        if (row.service == service) {
            return &row;
        }
    }
    return nullptr;
}

constexpr DMQuoteGroup DMGetQuoteGroup(uint8_t service) {
    const DMMarketIdRow* row = DMFindMarketId(service);
    return row != nullptr ? row->group : DMQuoteGroup::kPlain;
}

constexpr bool DMKeepsXdrFiles(uint8_t service) {
    const DMMarketIdRow* row = DMFindMarketId(service);
    return row != nullptr && row->keeps_xdr;
}
