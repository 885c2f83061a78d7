// The first market status of a new trading day arriving while a history request waits: the
// market tells its stores of the new day, the waiting request is forgotten, the late answer to it
// is dropped, and the views, told of the new day, ask again and are answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/market_status.h"
#include "feed/dm_api.h"
#include "feed/session/messages/file_messages.h"
#include "feed/tests/data_module_fixture.h"
#include "feed/tests/history_fixture.h"
#include "feed/tests/intraday_peer_fixture.h"

namespace {

std::string nd_status(uint32_t date, uint8_t state) {
    CMarketStatusBroadcast message;
    CMarketStatus status;
    status.status_text = "open";
    status.market_date = qvb::xdate(date);
    status.state = state;
    message.SetMarketStatus(status);
    return feedtest::IntradayBody(message);
}

class NewDayPeer : public feedtest::DataModulePeerFixture {
protected:
    void SetUp() override {
        DataModulePeerFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        tree_.write_market(feedtest::HistoryMarket(0x21));
        tree_.write(tree_.sys("QVDM.INI"), "[CONFIG]\nSERVICE=21\n[LOG]\nLOGLEVEL=5\n");
        ASSERT_TRUE(DM_bInitialize());
    }

    // Every event up to and including the next of the type (kept in order), or empty.
    std::vector<qvb::ref_ptr<CEventBase>> events_until(int32_t type) {
        skipped_.clear();
        qvb::ref_ptr<CEventBase> last = next_event({type});
        std::vector<qvb::ref_ptr<CEventBase>> out = skipped_;
        if (last) {
            out.push_back(last);
        } else {
            out.clear();
        }
        return out;
    }

    size_t history_requests() { return of_function(CHistoryRequest::FUNCID).size(); }
};

TEST_F(NewDayPeer, ANewDayDropsTheWaitingHistoryRequestAndItsLateAnswer) {
    const CSymbolInfo symbol(0x21, "600001");
    const std::vector<feedtest::HistoryBar> stored = feedtest::DailyBars(20);
    feedtest::WriteHistoryFile(0x21, "600001", 'D', stored);
    go_online();
    if (HasFatalFailure()) {
        return;
    }
    unsigned count = 0;
    ASSERT_EQ(DM_GetHistoryCount(count, symbol, 'D', 100, true), DM_REQUESTED);
    flush();
    ASSERT_EQ(history_requests(), 1u);
    ASSERT_EQ(DM_GetHistoryCount(count, symbol, 'D', 100, true), DM_REQUESTED) << "waiting: not asked twice";

    // The server's first status of the day comes before its answer.
    ASSERT_TRUE(sim_.Send(0x2F08, 0x21, "^MKTSTAT", nd_status(20240313, 2)));
    std::vector<qvb::ref_ptr<CEventBase>> seen = events_until(QVEV_UPDATE_MARKET_STATUS);
    ASSERT_FALSE(seen.empty());
    auto* update = static_cast<CUpdateMarketStatusEvent*>(seen.back().get());
    EXPECT_TRUE(update->new_day);
    EXPECT_EQ(update->market_date.get_date(), 20240313u);

    // The late answer to the forgotten request, then the same status again as a marker: once its
    // event is here, the answer was handled.
    CHistoryResponse late;
    late.history_type = 'D';
    late.server_first = qvb::xdate(stored.front().date);
    late.server_last = qvb::xdate(20240313);
    late.server_count = 21;
    late.b2 = feedtest::HistorySet(feedtest::DailyItems(), {feedtest::PositionBar(20240313, 0, 900, 0)});
    ASSERT_TRUE(sim_.Send(CHistoryResponse::FUNCID, 0x21, "600001", feedtest::IntradayBody(late)));
    ASSERT_TRUE(sim_.Send(0x2F08, 0x21, "^MKTSTAT", nd_status(20240313, 2)));
    seen = events_until(QVEV_MARKET_STATUS);
    ASSERT_FALSE(seen.empty());
    for (const qvb::ref_ptr<CEventBase>& e : seen) {
        EXPECT_NE(e->type_code, QVEV_HISTORY) << "the late answer was taken";
    }
    feedtest::ExpectHistoryBars(feedtest::ReadHistoryFile(0x21, "600001", 'D'), stored);

    // The view, told of the new day, reads again: a new request goes out and its answer is taken.
    ASSERT_EQ(DM_GetHistoryCount(count, symbol, 'D', 100, true), DM_REQUESTED);
    flush();
    EXPECT_EQ(history_requests(), 2u);
    ASSERT_TRUE(sim_.Send(CHistoryResponse::FUNCID, 0x21, "600001", feedtest::IntradayBody(late)));
    seen = events_until(QVEV_HISTORY);
    ASSERT_FALSE(seen.empty()) << "the answer to the new request";
    EXPECT_EQ(feedtest::ReadHistoryFile(0x21, "600001", 'D').size(), stored.size() + 1);
}

}  // namespace
