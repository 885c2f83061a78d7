// The minute and TMK stores against the quote-server peer: what they ask for, answers merged or
// refused with their events, asking again after a refusal or a time-out; and the service thread
// on the test clock, whose first wake only sets the stamp and whose walk runs 15 s later.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "feed/dm_intraday_api.h"
#include "feed/session/messages/file_messages.h"
#include "feed/stores/dm_tmk_file.h"
#include "feed/tests/intraday_peer_fixture.h"
#include "platform/sys/tick.h"

namespace {

const CSymbolInfo kBarSymbol(feedtest::kIntradayMarket, "600001");

// Minute records of indexes first .. first + n - 1 in the market's MIN layout.
qvb::recordset mt_minutes(uint16_t first, uint16_t n) {
    const CRecordInfo layout(std::vector<uint16_t>{32769, 143, 125, 401, 420});
    qvb::recordset set = layout.CreateRecordSet(n);
    set.set_reccount(n);
    for (uint16_t k = 0; k < n; ++k) {
        uint8_t* r = const_cast<uint8_t*>(set.get_record(k));
        const uint16_t i = static_cast<uint16_t>(first + k);
        F_WriteRecordItem(*set.get_fieldinfobyitem(32769), 2, r, i);
        F_WriteRecordItem(*set.get_fieldinfobyitem(125), 2, r, 30.0 + i);
        F_WriteRecordItem(*set.get_fieldinfobyitem(401), 2, r, 7.0f * (i + 1));
    }
    return set;
}

// One-minute bars 0 .. n - 1 (times 09:31 on) in the TMK layout.
qvb::recordset mt_bars(unsigned first, unsigned n) {
    const CRecordInfo layout(std::vector<uint16_t>{143, 126, 127, 130, 131, 401, 420});
    qvb::recordset set = layout.CreateRecordSet(n);
    set.set_reccount(n);
    for (unsigned k = 0; k < n; ++k) {
        uint8_t* r = const_cast<uint8_t*>(set.get_record(static_cast<int>(k)));
        const unsigned i = first + k;
        F_WriteRecordItem(*set.get_fieldinfobyitem(143), 2, r, qvb::xtime(feedtest::SecondsToTime((9 * 60 + 31 + i) * 60)));
        for (uint16_t price : {uint16_t{126}, uint16_t{127}, uint16_t{130}, uint16_t{131}}) {
            F_WriteRecordItem(*set.get_fieldinfobyitem(price), 2, r, 40.0 + i);
        }
        F_WriteRecordItem(*set.get_fieldinfobyitem(401), 2, r, 3.0f * (i + 1));
    }
    return set;
}

class MinTmkPeer : public feedtest::IntradayPeerFixture {
protected:
    void answer_minutes(const qvb::recordset& records) { answer_minutes(records, today_); }
    void answer_minutes(const qvb::recordset& records, const qvb::xdate& date) {
        CMinFileResponse response(0, kBarSymbol);
        response.date = date;
        response.begin_time = qvb::xtime(93000);
        response.end_time = qvb::xtime(150000);
        response.records = records;
        ASSERT_TRUE(sim_.Send(CMinFileResponse::FUNCID, kBarSymbol.service_id, kBarSymbol.symbol_id,
                              feedtest::IntradayBody(response)));
    }
    void answer_bars(const qvb::recordset& records) {
        CTmkFileResponse response(0, kBarSymbol);
        response.date = today_;
        response.records = records;
        ASSERT_TRUE(sim_.Send(CTmkFileResponse::FUNCID, kBarSymbol.service_id, kBarSymbol.symbol_id,
                              feedtest::IntradayBody(response)));
    }
    uint32_t minute_count() {
        uint32_t n = 0;
        EXPECT_EQ(DM_GetMinDataCount(n, kBarSymbol, today_, false), DM_OK);
        return n;
    }
};

TEST_F(MinTmkPeer, MinuteAnswersAreMergedOrRefusedAndTheDayAskedAgain) {
    online_with_memory(kBarSymbol, 9.5);
    uint32_t n = 0;
    EXPECT_EQ(DM_GetMinDataCount(n, kBarSymbol, today_, true), DM_OK) << "the request's result is not passed on";
    EXPECT_FALSE(DM_bGetMinState(qvb::xdate(20240106), kBarSymbol));
    std::vector<CMinFileRequest> asked = requests<CMinFileRequest>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].date, today_);
    EXPECT_EQ(asked[0].begin_time.get_time(), 93000u) << "an empty day asks from the open";
    EXPECT_EQ(asked[0].end_time.get_time(), 150000u);
    EXPECT_TRUE(DM_bGetMinState(today_, kBarSymbol));

    answer_minutes(mt_minutes(0, 3));
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_MIN_RECOVERY});
    ASSERT_TRUE(e);
    EXPECT_EQ(static_cast<const CMinFileRecoveryEvent&>(*e).date, today_);
    EXPECT_EQ(static_cast<const CMinFileRecoveryEvent&>(*e).end_time.get_time(), 150000u);
    EXPECT_EQ(minute_count(), 3u);

    // Asked again: from the last held minute, which may not have been complete.
    ASSERT_TRUE(DM_bDisableMinStatus(today_, kBarSymbol));
    EXPECT_EQ(DM_GetMinDataCount(n, kBarSymbol, today_, true), DM_OK);
    asked = requests<CMinFileRequest>();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].begin_time.get_time(), 93200u);
    // An answer from index 5 while 3 are held would leave a gap: refused, nothing posted.
    answer_minutes(mt_minutes(5, 2));
    broadcast(kBarSymbol, {{401, 1}});  // behind the answer
    EXPECT_EQ(skipped_of(QVEV_MIN_RECOVERY), 0u);
    EXPECT_EQ(minute_count(), 3u);
    EXPECT_EQ(DM_GetMinDataCount(n, kBarSymbol, today_, true), DM_OK);
    EXPECT_EQ(requests<CMinFileRequest>().size(), 3u) << "the refused day is asked for again";
    // From index 2 it joins: minutes 2..6, the answer's values.
    answer_minutes(mt_minutes(2, 5));
    ASSERT_TRUE(next_event({QVEV_MIN_RECOVERY}));
    EXPECT_EQ(minute_count(), 7u);
    qvb::recordset out;
    ASSERT_EQ(DM_GetMinDataByPos(out, kBarSymbol, today_, 6, 1, false, false), DM_OK);
    double price = 0;
    ASSERT_TRUE(F_ReadRecordItem(out.get_fieldinfobyitem(125), 2, out.get_record(0), price));
    EXPECT_NEAR(price, 36, 1e-9);

    // Another day is asked for by itself; forgetting it asks for the whole day.
    const qvb::xdate friday(20240105);
    EXPECT_EQ(DM_ReRequestMinFile(kBarSymbol, friday), DM_REQUESTED);
    EXPECT_EQ(DM_ReRequestMinFile(kBarSymbol, qvb::xdate(20240106)), DM_NOT_TRADE_DAY);
    asked = requests<CMinFileRequest>();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[3].date, friday);
    EXPECT_EQ(DM_GetMinDataCount(n, CSymbolInfo(feedtest::kIntradayMarket, "999999"), today_, true), DM_NOT_FOUND);
}

// The market's new date is seen before its stores move to it, and a store made in between starts
// on it already: a request for the day sent meanwhile keeps waiting for its answer through the
// move, whether the new day has another date or the same one.
TEST_F(MinTmkPeer, AMinuteRequestForTheDayTheMarketMovesToIsStillAwaited) {
    const std::vector<DayMove> cases = day_moves();
    ASSERT_NE(cases[1].date, today_);
    go_online();
    size_t asked = 0;
    for (const DayMove& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t n = 0;
        EXPECT_EQ(DM_GetMinDataCount(n, kBarSymbol, c.date, true), DM_OK);
        ASSERT_EQ(requests<CMinFileRequest>().size(), ++asked);
        market_moves_to(c.date, c.state);
        EXPECT_TRUE(DM_bGetMinState(c.date, kBarSymbol)) << "the request is still outstanding";
        answer_minutes(mt_minutes(0, 3), c.date);
        ASSERT_TRUE(next_event({QVEV_MIN_RECOVERY}));
        EXPECT_EQ(DM_GetMinDataCount(n, kBarSymbol, c.date, false), DM_OK);
        EXPECT_EQ(n, 3u);
    }
}

TEST_F(MinTmkPeer, AnOutstandingMinuteRequestGoesAgainAfterTheTimeOut) {
    go_online();
    qvp::TestClock clock(GetTickCount());
    uint32_t n = 0;
    EXPECT_EQ(DM_GetMinDataCount(n, kBarSymbol, today_, true), DM_OK);
    EXPECT_EQ(DM_GetMinDataCount(n, kBarSymbol, today_, true), DM_OK);
    EXPECT_EQ(requests<CMinFileRequest>().size(), 1u);
    clock.advance(999);
    EXPECT_EQ(DM_GetMinDataCount(n, kBarSymbol, today_, true), DM_OK);
    EXPECT_EQ(requests<CMinFileRequest>().size(), 1u) << "within the time-out";
    clock.advance(2);
    EXPECT_EQ(DM_GetMinDataCount(n, kBarSymbol, today_, true), DM_OK);
    EXPECT_EQ(requests<CMinFileRequest>().size(), 2u);
}

TEST_F(MinTmkPeer, TmkAnswersFillTheDayAndAGapIsRefused) {
    online_with_memory(kBarSymbol, 9.5);
    uint32_t n = 0;
    EXPECT_EQ(DM_GetTmkDataCount(n, kBarSymbol, '5', today_, true), DM_REQUESTED);
    EXPECT_EQ(DM_GetTmkDataCount(n, kBarSymbol, '5', today_, true), DM_REQUESTED);
    std::vector<CTmkFileRequest> asked = requests<CTmkFileRequest>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].date, today_);
    EXPECT_EQ(asked[0].client_count, 0u);

    // A first bar at minute 2 while none are held: refused, no event, asked again.
    answer_bars(mt_bars(2, 3));
    broadcast(kBarSymbol, {{401, 1}});
    EXPECT_EQ(skipped_of(QVEV_TMK_RECOVERY), 0u);
    EXPECT_EQ(DM_GetTmkDataCount(n, kBarSymbol, '1', today_, true), DM_REQUESTED);
    EXPECT_EQ(n, 0u);
    answer_bars(mt_bars(0, 12));
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_TMK_RECOVERY});
    ASSERT_TRUE(e);
    EXPECT_EQ(static_cast<const CTmkFileRecoveryEvent&>(*e).count, 12u);
    EXPECT_EQ(static_cast<const CTmkFileRecoveryEvent&>(*e).date, today_);
    EXPECT_EQ(DM_GetTmkDataCount(n, kBarSymbol, '5', today_, true), DM_OK) << "complete now";
    EXPECT_EQ(n, 3u);
    qvb::recordset out;
    ASSERT_EQ(DM_GetTmkDataByPos(out, kBarSymbol, '5', today_, 2, 1, false), DM_OK);
    ASSERT_EQ(out.get_reccount(), 1u);
    float volume = 0;
    ASSERT_TRUE(F_ReadRecordItem(out.get_fieldinfobyitem(401), 2, out.get_record(0), volume));
    EXPECT_FLOAT_EQ(volume, 6) << "two minutes of 3";
    EXPECT_EQ(DM_GetTmkDataCount(n, kBarSymbol, '5', qvb::xdate(20240105), true), DM_NOT_TRADE_DAY);
    EXPECT_EQ(requests<CTmkFileRequest>().size(), 2u);
    EXPECT_EQ(requests<CTmkFileRequest>()[1].client_count, 0u);
}

// The module offline on the test clock: the service thread's first wake only stamps; 15 s of
// platform time later its walk gives the quiet minute a bar.
class ServiceWalk : public ::testing::Test {
protected:
    void SetUp() override {
        tree_.write_market(feedtest::IntradayMarket());
        tree_.write(tree_.sys("QVDM.INI"), "[CONFIG]\nSERVICE=31\n");
        QvInitEventQueue();
        QvClearEvents();
        NM_SetConnected(false);
    }
    void TearDown() override { DM_bUninitialize(); }

    qvtest::InstallTree tree_;
};

TEST_F(ServiceWalk, TheFirstWakeStampsAndTheWalkRunsFifteenSecondsLater) {
    qvp::TestClock clock(5000);
    ASSERT_TRUE(DM_bInitialize());
    CDataModule* dm = CDataModule::GetInstance();
    qvb::ref_ptr<CDMMarket> market;
    ASSERT_EQ(dm->dmGetMarket(feedtest::kIntradayMarket, market), DM_OK);
    qvb::ref_ptr<CDMSymbol> symbol;
    ASSERT_EQ(market->dmGetSymbol("600001", symbol), DM_OK);
    qvb::ref_ptr<CDMTmkFile> store;
    ASSERT_EQ(symbol->dmGetTmkFile(store, false), DM_OK);
    DMSymbolChanges changed;
    ASSERT_EQ(symbol->dmRecvNewMemory(feedtest::OneRecord({{125, 10.5}, {143, 93010}, {401, 5}}, 2), changed),
              DM_OK);
    market->vSetMarketStatus(2, market->GetMarketDate(), market->GetMarketDate());
    market->vSetMarketTime(qvb::xtime(93510));
    QvClearEvents();

    // Wakes come every second of real time. Two more wakes than now: one whole wake saw the
    // tick as it stands (the first may have read it before).
    auto two_wakes = [dm] {
        const uint32_t start = dm->GetServiceWakeCount();
        return feedtest::wait_for([&] { return dm->GetServiceWakeCount() >= start + 2; }, 10000);
    };
    ASSERT_TRUE(feedtest::wait_for([dm] { return dm->GetServiceWakeCount() >= 1; }, 10000));
    EXPECT_EQ(dm->GetWalkCount(), 0u) << "the first wake only stamps";
    clock.advance(14999);
    ASSERT_TRUE(two_wakes());
    EXPECT_EQ(dm->GetWalkCount(), 0u);
    EXPECT_TRUE(feedtest::TakeEvents(QVEV_NEW_TMK).empty());
    clock.advance(1);
    ASSERT_TRUE(feedtest::wait_for([dm] { return dm->GetWalkCount() >= 1; }, 10000));
    EXPECT_EQ(dm->GetWalkCount(), 1u);
    const auto events = feedtest::TakeEvents(QVEV_NEW_TMK);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(static_cast<const CNewTmkEvent&>(*events[0]).bar_count, 6u);
    EXPECT_EQ(events[0]->symbol_id, "600001");
}

}  // namespace
