// The market-status request and response (the broadcast is in market_status.h). Both the
// market-data module and the news module read the response, hence they live here, in QVCore,
// which so needs no upper library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/market_status.h"
#include "base/spacket.h"
#include "base/core_export.h"

// Asks for the status of the market named by the header (symbol "^MKTSTAT").
class QV_CORE_API CMarketStatusRequest : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x2F40;

    CMarketStatusRequest() : CSPacket(FUNCID) {}
    CMarketStatusRequest(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    // u16 count below 0x8000, then the names as texts.
    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    std::vector<std::string> markets;  // this client always sends none: the header names the market
};

// The statuses of the market named by the header's service id.
class QV_CORE_API CMarketStatusResponse : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x2F41;

    CMarketStatusResponse() : CSPacket(FUNCID) {}
    CMarketStatusResponse(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    // u16 count below 0x8000, then per entry text, market date, time and state byte. The
    // second date does not travel and stays empty.
    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    std::vector<CMarketStatus> statuses;
};

// Counts of market-status and symbol lists must leave the top bit clear.
inline constexpr uint16_t kMaxWireListCount = 0x7FFF;
