// A market's trading state and dates, and the market-status broadcast that carries it (read by
// the market-data and news modules; here in QVCore so that QVCore needs no upper library).
#pragma once

#include <cstdint>
#include <string>

#include "base/spacket.h"
#include "base/xdate.h"
#include "base/core_export.h"

struct QV_CORE_API CMarketStatus {
    std::string status_text;
    qvb::xdate market_date;
    qvb::xtime time;
    // 0 no trading and the day's data final, 1 other trading-day state, 2 trading in progress.
    uint8_t state = 0;
    qvb::xdate second_date;  // 0 counts as equal to the market date
};

class QV_CORE_API CMarketStatusBroadcast : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 12040;  // 0x2F08

    CMarketStatusBroadcast();
    CMarketStatusBroadcast(uint32_t tx_seq, const CSymbolInfo& symbol);
    CMarketStatusBroadcast(const CMarketStatusBroadcast&) = default;
    CMarketStatusBroadcast& operator=(const CMarketStatusBroadcast&) = default;
    ~CMarketStatusBroadcast() override = default;

    const CMarketStatus& GetMarketStatus() const { return status_; }
    void SetMarketStatus(const CMarketStatus& status) { status_ = status; }

    // Reads text, market date, time, state and second date; a short payload answers false with
    // the fields read so far already stored.
    bool bParse(const void* payload, unsigned length) override;
    // Writes the n + 14 payload bytes (text cut at 255).
    void vCombine(qvb::bbdata_t& payload) override;

private:
    CMarketStatus status_;
};
