// Requests that travel end to end against the quote-server peer on loopback: an export asks, the
// peer answers, the store takes the answer, the event comes out of the module's event queue and
// the next read holds the new data; and the market status asked after logon and broadcast later.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/market_status_messages.h"
#include "feed/dm_api.h"
#include "feed/dm_memory_api.h"
#include "feed/session/messages/data_events.h"
#include "feed/session/messages/file_messages.h"
#include "feed/tests/data_module_fixture.h"
#include "feed/tests/history_fixture.h"
#include "platform/sys/profile.h"

namespace {

// Packs the message with its own vCombine() and copies the bytes by length, so zero bytes inside
// the payload are kept.
template <class Message>
std::string EndToEndBody(Message& message) {
    qvb::bbdata_t payload;
    message.vCombine(payload);
    return std::string(reinterpret_cast<const char*>(payload.get_ptr()), payload.get_len());
}

class EndToEndPeer : public feedtest::DataModulePeerFixture {
protected:
    // Events read through the export, up to the first of the type for the symbol (null after the wait).
    qvb::ref_ptr<CEventBase> queued_event(int32_t type, const std::string& symbol, uint32_t ms = 15000) {
        qvb::ref_ptr<CEventBase> found;
        feedtest::wait_for(
            [&] {
                qvb::ref_ptr<CEventBase> e;
                // Takes events off the queue in order and stops at the match, leaving later ones
                // queued. Events passed over go to seen_ and are not searched again by a later
                // call, so tests have to wait for events in the order in which they are posted.
                while (DM_bGetQueueEvent(e)) {
                    seen_.push_back(e);
                    if (e->type_code == type && e->symbol_id == symbol) {
                        found = e;
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }

    // Holds a reference to each event read, which keeps the plain pointers that of_type() hands
    // out below valid for the rest of the test.
    std::vector<qvb::ref_ptr<CEventBase>> seen_;
};

// The first read must return what the file holds at once and send the request besides. The second
// is made only after the event, since the event is the sign that the answer has been stored.
TEST_F(EndToEndPeer, AHistoryReadByDateIsAnsweredWithEventFourteenAndTheNewBars) {
    for (uint8_t id : {0x21, 0x22}) {
        tree_.write_market(feedtest::HistoryMarket(id));
    }
    ASSERT_TRUE(DM_bInitialize());
    const std::vector<feedtest::HistoryBar> all = feedtest::DailyBars(10);
    const std::vector<feedtest::HistoryBar> local(all.begin(), all.begin() + 5);
    const std::vector<feedtest::HistoryBar> newer(all.begin() + 5, all.end());
    // Five of the ten bars are in the file before the first read; the other five can only come
    // from the peer.
    feedtest::WriteHistoryFile(0x21, "600001", 'D', local);

    CHistoryResponse response;
    response.history_type = 'D';
    response.server_first = qvb::xdate(all.front().date);
    response.server_last = qvb::xdate(all.back().date);
    // The server's range covers the ten bars while b2 carries just the newer five, so a complete
    // second read proves that the two halves were joined.
    response.server_count = static_cast<uint32_t>(all.size());
    response.b2 = feedtest::HistorySet(feedtest::DailyItems(), newer);
    // Seeded before going online, so the peer has its answer ready when the request arrives.
    ASSERT_TRUE(sim_.Seed(CHistoryRequest::FUNCID, CHistoryResponse::FUNCID, EndToEndBody(response)));
    go_online();
    ASSERT_FALSE(HasFatalFailure());

    const CSymbolInfo symbol(0x21, "600001");
    const qvb::xdate from(all.front().date);
    const qvb::xdate to(20991231);
    qvb::recordset bars;
    std::vector<XdrData> xdr;
    // DM_REQUESTED is no failure here: bars is filled with the local part, as the next check
    // shows.
    ASSERT_EQ(DM_GetHistoryByDate(bars, xdr, symbol, 'D', from, to, CDividenMode{}, true), DM_REQUESTED);
    feedtest::ExpectHistoryBars(feedtest::HistoryBarsOf(bars), local);

    const qvb::ref_ptr<CEventBase> event = queued_event(QVEV_HISTORY, "600001");
    ASSERT_TRUE(event) << "event 14 through the event queue";
    EXPECT_EQ(event->service_id, 0x21);
    // The cast holds because queued_event() has already matched the type code.
    EXPECT_EQ(static_cast<const CHistoryEvent*>(event.get())->history_type, 'D');

    EXPECT_EQ(DM_GetHistoryByDate(bars, xdr, symbol, 'D', from, to, CDividenMode{}, true), DM_OK)
        << "answered: nothing more to ask";
    feedtest::ExpectHistoryBars(feedtest::HistoryBarsOf(bars), all);
    // The second read also allowed a request, so a count of 1 shows that it found nothing left to
    // ask.
    EXPECT_EQ(of_function(CHistoryRequest::FUNCID).size(), 1u);
}

TEST_F(EndToEndPeer, TheMarketStatusAskedAfterLogonAndBroadcastLaterReachesTheViews) {
    CMarketStatusResponse answer;
    CMarketStatus opening;
    opening.status_text = "Open";
    opening.market_date = qvb::xdate(20240307);
    opening.time = qvb::xtime(91500);
    opening.state = 1;
    // Copied from the opening status so that the date stays the same. Only the first of the two
    // can then start a new day.
    CMarketStatus trading = opening;
    trading.status_text = "Trading";
    trading.time = qvb::xtime(93000);
    trading.state = 2;
    answer.statuses = {opening, trading};
    // One seeded answer serves both markets, so each of them goes through the same two statuses.
    ASSERT_TRUE(sim_.Seed(CMarketStatusRequest::FUNCID, CMarketStatusResponse::FUNCID, EndToEndBody(answer)));
    go_online();
    ASSERT_FALSE(HasFatalFailure());
    // What the main program does after the first logon.
    ASSERT_TRUE(DM_bInitialMarketStatus());

    // Per market: each status gives event 25 when it changed something, then event 2.
    for (uint8_t service : {0x21, 0x22}) {
        SCOPED_TRACE(static_cast<int>(service));
        // State 2 is that of the second status, so the wait ends only when the whole answer has
        // been applied.
        ASSERT_TRUE(feedtest::wait_for([&] {
            CMarketStatus now;
            return DM_bGetMarketStatus(service, "", now) && now.state == 2;
        }));
    }
    // Both answers give two status events 2 after the updates they caused.
    auto of_type = [&](int32_t type, uint8_t service) {
        std::vector<const CEventBase*> out;
        for (const qvb::ref_ptr<CEventBase>& e : seen_) {
            if (e->type_code == type && e->service_id == service) {
                out.push_back(e.get());
            }
        }
        return out;
    };
    // The inner call is made only for its effect: it looks for type -1, finds no match and so
    // drains the queue into seen_. The wait is over when each market has two recovery events, one
    // for each status in the answer.
    ASSERT_TRUE(feedtest::wait_for([&] {
        (void)queued_event(-1, "", 0);
        return of_type(QVEV_MARKET_STATUS_RECOVERY, 0x21).size() == 2 &&
               of_type(QVEV_MARKET_STATUS_RECOVERY, 0x22).size() == 2;
    }));
    // The order matters: "Open" brings the date 20240307 and so a new day, "Trading" changes text,
    // time and state on the same date.
    std::vector<std::string> updates;
    for (const CEventBase* e : of_type(QVEV_UPDATE_MARKET_STATUS, 0x21)) {
        const auto* u = static_cast<const CUpdateMarketStatusEvent*>(e);
        updates.push_back(u->status_text + (u->new_day ? " new day" : "") + (u->closed ? " closed" : ""));
    }
    EXPECT_EQ(updates, (std::vector<std::string>{"Open new day", "Trading"}));

    CMarketStatusBroadcast close(1, CSymbolInfo(0x21, "^MKTSTAT"));
    CMarketStatus closed = trading;
    closed.status_text = "Closed";
    closed.time = qvb::xtime(150100);
    // State 0 is what has to make the update event report closed; the date is unchanged, so
    // new_day must stay false.
    closed.state = 0;
    close.SetMarketStatus(closed);
    ASSERT_TRUE(sim_.Send(CMarketStatusBroadcast::FUNCID, 0x21, "^MKTSTAT", EndToEndBody(close)));
    // Waited for before the broadcast event because it is posted first. In the other order
    // queued_event() would pass it over while searching and the second wait would run out.
    const qvb::ref_ptr<CEventBase> update = queued_event(QVEV_UPDATE_MARKET_STATUS, "^MKTSTAT");
    ASSERT_TRUE(update);
    const auto* u = static_cast<const CUpdateMarketStatusEvent*>(update.get());
    EXPECT_EQ(u->status_text, "Closed");
    EXPECT_TRUE(u->closed);
    EXPECT_FALSE(u->new_day);
    const qvb::ref_ptr<CEventBase> broadcast = queued_event(QVEV_MARKET_STATUS, "^MKTSTAT");
    ASSERT_TRUE(broadcast) << "event 1 after the market took the status";
    EXPECT_EQ(static_cast<const CMarketStatusEvent*>(broadcast.get())->status, 0);

    CMarketStatus now;
    ASSERT_TRUE(DM_bGetMarketStatus(0x21, "", now));
    EXPECT_EQ(now.state, 0);
    EXPECT_EQ(now.time, qvb::xtime(150100));
    char value[32] = {};
    GetPrivateProfileString("0021", "Empty", "", value, sizeof value, tree_.path("Dat/MarketStatus.ini").c_str());
    // The section name is the service number in hex, and the value joins the state just broadcast
    // with the market date, so the broadcast has also reached the disk.
    EXPECT_STREQ(value, "0,20240307");
}

}  // namespace
