// The data module with the intraday market, online to the quote-server peer on loopback: the
// stores' requests reach the peer, its answers come back through the receive handlers. The
// request time-out is one second.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "feed/session/messages/quote_messages.h"
#include "feed/tests/data_module_fixture.h"
#include "feed/tests/intraday_fixture.h"

namespace feedtest {

template <class Message>
std::string IntradayBody(Message& message) {
    qvb::bbdata_t payload;
    message.vCombine(payload);
    return std::string(reinterpret_cast<const char*>(payload.get_ptr()), payload.get_len());
}

class IntradayPeerFixture : public DataModulePeerFixture {
protected:
    void SetUp() override {
        tree_.write_market(IntradayMarket());
        start_module("[CONFIG]\nSERVICE=31\n[LOG]\nLOGLEVEL=5\n[COMMON]\nREQUEST_TIMEOUT=1\n");
        if (HasFatalFailure()) {
            return;
        }
        today_ = qvb::xdate::get_currdate();
        qvb::ref_ptr<CDMMarket> market;
        if (CDataModule::GetInstance()->dmGetMarket(kIntradayMarket, market) == DM_OK) {
            today_ = market->GetMarketDate();
        }
    }

    // Online, the symbol registered and its memory answered with a last price.
    void online_with_memory(const CSymbolInfo& symbol, double last) {
        go_online();
        ASSERT_EQ(DM_RegisterSymbol({symbol}, {}), DM_OK);
        CMemoryResponse response;
        response.entries.push_back({symbol.service_id, symbol.symbol_id, OneRecord({{125, last}}, 2)});
        ASSERT_TRUE(sim_.Send(CMemoryResponse::FUNCID, 0, "^MULTI", IntradayBody(response)));
        ASSERT_TRUE(next_event({QVEV_MEMORY_RECOVERY}));
    }

    // The intraday market's status moves to DATE in STATE (1 opening, 2 trading), as its status
    // broadcast does; returns once the market and its stores have taken it.
    void market_moves_to(const qvb::xdate& date, uint8_t state) {
        qvb::ref_ptr<CDMMarket> market;
        ASSERT_EQ(CDataModule::GetInstance()->dmGetMarket(kIntradayMarket, market), DM_OK);
        CMarketStatus status;
        status.status_text = "Trading";
        status.market_date = date;
        status.time = qvb::xtime(93500);
        status.state = state;
        ASSERT_EQ(market->dmUpdateMarketStatus(status), DM_OK);
    }

    // The day moves the stores' tests try: the market date opening again, and another date trading.
    struct DayMove {
        const char* name;
        qvb::xdate date;
        uint8_t state;
    };
    std::vector<DayMove> day_moves() const {
        return {{"the same date opens", today_, 1}, {"another date", qvb::xdate(20240105), 2}};
    }

    // A real-time record from the peer; returns once the module has taken it.
    void broadcast(const CSymbolInfo& symbol, const std::vector<ItemValue>& items) {
        CMemoryBroadcast message(0, symbol);
        message.record = OneRecord(items, 2);
        ASSERT_TRUE(sim_.Send(CMemoryBroadcast::FUNCID, symbol.service_id, symbol.symbol_id, IntradayBody(message)));
        ASSERT_TRUE(next_event({QVEV_NEW_MEMORY}));
    }

    // The bodies of the requests of one kind the peer has received so far.
    template <class Request>
    std::vector<Request> requests() {
        flush();
        std::vector<Request> out;
        for (const qvtest::QuoteSimRequest& r : of_function(Request::FUNCID)) {
            Request request;
            EXPECT_TRUE(request.bParse(r.payload.data(), static_cast<unsigned>(r.payload.size())));
            out.push_back(request);
        }
        return out;
    }

    // Events of a type kept while waiting for others.
    size_t skipped_of(int32_t type) const {
        size_t n = 0;
        for (const auto& e : skipped_) {
            n += e->type_code == type ? 1 : 0;
        }
        return n;
    }

    qvb::xdate today_;
};

}  // namespace feedtest
