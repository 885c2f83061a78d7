// The tick store against the quote-server peer: request sizes, an outstanding request that
// times out and goes again, answers merged with the ticks that arrived meanwhile, and a merge
// whose file replacement fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "feed/dm_intraday_api.h"
#include "feed/session/messages/file_messages.h"
#include "feed/stores/dm_intraday_files.h"
#include "feed/tests/intraday_peer_fixture.h"
#include "platform/sys/tick.h"

namespace {

using feedtest::TickRows;
using feedtest::TickTime;
using feedtest::TickTimes;
using feedtest::TimesOf;

// Drives the tick store through the public DM_ calls while a simulated quote server records
// requests and sends answers and live ticks. A read that may ask the peer sends a request and
// returns DM_REQUESTED; the answer is merged into the day's file, a recovery event is posted, and
// later reads see the merged ticks. Live ticks arriving during the wait are held back until the
// merge. The tests therefore depend on order: go online, ask, broadcast, answer, wait for the
// event, then read.
const CSymbolInfo kTickSymbol(feedtest::kIntradayMarket, "600001");

// Binary mode keeps the bytes exact, so two results can be compared to show that a file was left
// untouched. A file that cannot be opened reads as an empty string.
std::string tp_read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fails the way rename does, with -1 and errno set, and touches neither path, so the store has to
// deal with its own leftovers.
int tp_failing_rename(const char*, const char*) {
    errno = EACCES;
    return -1;
}

class TickPeer : public feedtest::IntradayPeerFixture {
protected:
    std::string tick_path() const {
        return qvCombinePath(qvGetTickPath(feedtest::kIntradayMarket, std::to_string(today_.get_date())),
                             "600001.TCK");
    }
    // The peer answers for today (or DATE) with B2 and the server's range.
    void answer(const qvb::recordset& b2, uint32_t serverCount, unsigned firstTick, unsigned lastTick) {
        answer(b2, serverCount, firstTick, lastTick, today_);
    }
    // The count and the first and last tick describe the whole day on the server, while b2 holds
    // only the rows sent. With 16, 0 and 15 and TickRows(5, 11), the server has ticks 0 to 15 and
    // sends 5 to 15. The ASSERT leaves only this helper, not the calling test.
    void answer(const qvb::recordset& b2, uint32_t serverCount, unsigned firstTick, unsigned lastTick,
                const qvb::xdate& date) {
        CTickFileResponse response(0, kTickSymbol);
        response.trade_date = date;
        response.server_first = qvb::xtime(TickTime(firstTick));
        response.server_last = qvb::xtime(TickTime(lastTick));
        response.server_count = serverCount;
        // b1 carries no rows, so the ticks of an answer are the ones in b2.
        response.b1 = TickRows(0, 0);
        response.b2 = b2;
        ASSERT_TRUE(sim_.Send(CTickFileResponse::FUNCID, kTickSymbol.service_id, kTickSymbol.symbol_id,
                              feedtest::IntradayBody(response)));
    }
};

// Wanting 10 ticks is sent as 100 and wanting 200 as 220. The second call, for 200, sends nothing
// because the first request is still out. After 999 ms that still holds; after 999 + 2 = 1001 ms
// the next read sends a new request, sized by what that read wants.
TEST_F(TickPeer, RequestsAskForMoreThanWantedAndGoAgainAfterTheTimeOut) {
    go_online();
    qvp::TestClock clock(GetTickCount());
    uint32_t count = 0;
    EXPECT_EQ(DM_GetTickCount(count, kTickSymbol, today_, 10, true), DM_REQUESTED);
    EXPECT_EQ(DM_GetTickCount(count, kTickSymbol, today_, 200, true), DM_REQUESTED) << "still outstanding";
    std::vector<CTickFileRequest> asked = requests<CTickFileRequest>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].wanted_count, 100u);
    EXPECT_EQ(asked[0].trade_date, today_);
    EXPECT_EQ(asked[0].client_count, 0u);

    clock.advance(999);
    EXPECT_EQ(DM_GetTickCount(count, kTickSymbol, today_, 200, true), DM_REQUESTED);
    EXPECT_EQ(requests<CTickFileRequest>().size(), 1u) << "within the time-out";
    clock.advance(2);
    EXPECT_EQ(DM_GetTickCount(count, kTickSymbol, today_, 200, true), DM_REQUESTED);
    asked = requests<CTickFileRequest>();
    ASSERT_EQ(asked.size(), 2u) << "the lost answer is asked for again";
    EXPECT_EQ(asked[1].wanted_count, 220u);

    qvb::recordset out;
    EXPECT_EQ(DM_GetTickByTime(out, kTickSymbol, today_, qvb::xtime(93000), qvb::xtime(150000), true),
              DM_REQUESTED);
    // An unknown symbol and an unknown market are refused at once with DM_NOT_FOUND; neither is
    // reported as requested.
    EXPECT_EQ(DM_GetTickCount(count, CSymbolInfo(feedtest::kIntradayMarket, "999999"), today_, 10, true),
              DM_NOT_FOUND);
    EXPECT_EQ(DM_GetTickCount(count, CSymbolInfo(0x77, "600001"), today_, 10, true), DM_NOT_FOUND);
}

// Local ticks 0 to 4 stay, the server's 11 rows take positions 5 to 15, and the two ticks held
// back follow, so the day has 5 + 11 + 2 = 18. The recovery event reports 16, the count without
// those two.
TEST_F(TickPeer, AnAnswerReplacesFromItsFirstTimeAndTicksThatCameMeanwhileFollowIt) {
    feedtest::WriteTickFile(feedtest::kIntradayMarket, "600001", today_, TickRows(0, 10));
    online_with_memory(kTickSymbol, 9.5);
    uint32_t count = 0;
    ASSERT_EQ(DM_GetTickCount(count, kTickSymbol, today_, 10, true), DM_REQUESTED);
    EXPECT_EQ(count, 10u);

    // Two ticks while the request is out wait for the answer: no new-tick event.
    broadcast(kTickSymbol, {{125, 11.20}, {143, TickTime(20)}, {401, 20}});
    broadcast(kTickSymbol, {{125, 11.21}, {143, TickTime(21)}, {401, 21}});
    // The server repeats ticks 5..15 with other prices: they replace the local ones from tick 5.
    answer(TickRows(5, 11, 20.0), 16, 0, 15);
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_TICK_RECOVERY});
    ASSERT_TRUE(e);
    EXPECT_EQ(static_cast<const CTickRecoveryEvent&>(*e).count, 16u);
    EXPECT_EQ(static_cast<const CTickRecoveryEvent&>(*e).date, today_);
    EXPECT_EQ(skipped_of(QVEV_NEW_TICK), 0u);

    EXPECT_EQ(DM_GetTickCount(count, kTickSymbol, today_, 10, false), DM_OK);
    EXPECT_EQ(count, 18u) << "the server's 16 and the two that came meanwhile";
    qvb::recordset out;
    ASSERT_EQ(DM_GetTickByPos(out, kTickSymbol, today_, 0, 100, false), DM_OK);
    std::vector<uint32_t> times = TickTimes(0, 16);
    times.push_back(TickTime(20));
    times.push_back(TickTime(21));
    EXPECT_EQ(TimesOf(out), times);
    const qvb::fieldinfo* price = out.get_fieldinfobyitem(125);
    // Positions 4 and 5 lie on either side of the first replaced tick, 15 and 16 on either side of
    // the join with the live ticks. The server's rows start from 20.0 and the local ones from
    // 10.0, so the price tells the source.
    const struct {
        int pos;
        double price;
    } prices[] = {{4, 10.04}, {5, 20.05}, {15, 20.15}, {16, 11.20}, {17, 11.21}};
    for (const auto& p : prices) {
        double value = 0;
        ASSERT_TRUE(F_ReadRecordItem(price, 2, out.get_record(p.pos), value));
        EXPECT_NEAR(value, p.price, 1e-9) << p.pos;
    }
    EXPECT_EQ(feedtest::FileRecordCount(tick_path()), 18u);

    // Complete now: the next tick goes to the ring and is announced with the known count.
    skipped_.clear();
    broadcast(kTickSymbol, {{125, 11.22}, {143, TickTime(22)}, {401, 22}});
    ASSERT_EQ(skipped_of(QVEV_NEW_TICK), 1u) << "posted before the memory's event";
    for (const auto& tick : skipped_) {
        if (tick->type_code == QVEV_NEW_TICK) {
            EXPECT_EQ(static_cast<const CNewTickEvent&>(*tick).tick_count, 19u);
        }
    }
    EXPECT_EQ(DM_GetTickCount(count, kTickSymbol, today_, 10, true), DM_OK) << "everything is held";
}

// The market's new date is seen before its stores move to it: a tick request for the day sent
// meanwhile keeps waiting for its answer through the move, whether the new day has another date
// or the same one.
TEST_F(TickPeer, ATickRequestForTheDayTheMarketMovesToIsStillAwaited) {
    const std::vector<DayMove> cases = day_moves();
    // Guards the table itself: this entry has to be a move to another date, or that half of the
    // test would prove nothing.
    ASSERT_NE(cases[1].date, today_);
    go_online();
    size_t asked = 0;
    for (const DayMove& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t count = 0;
        EXPECT_EQ(DM_GetTickCount(count, kTickSymbol, c.date, 10, true), DM_REQUESTED);
        // The list still holds the requests of earlier passes, so its expected size grows by one
        // with each pass.
        ASSERT_EQ(requests<CTickFileRequest>().size(), ++asked);
        market_moves_to(c.date, c.state);
        answer(TickRows(0, 3), 3, 0, 2, c.date);
        ASSERT_TRUE(next_event({QVEV_TICK_RECOVERY}));
        EXPECT_EQ(DM_GetTickCount(count, kTickSymbol, c.date, 3, false), DM_OK);
        EXPECT_EQ(count, 3u);
    }
}

// Tick 20 arrives while the request is awaited and is kept; tick 21 arrives 1001 ms after the
// request and is not. The late answer itself is still merged, which gives 5 + 1 = 6 ticks.
TEST_F(TickPeer, TicksStopGatheringOnceTheRequestHasTimedOut) {
    online_with_memory(kTickSymbol, 9.5);
    qvp::TestClock clock(GetTickCount());
    uint32_t count = 0;
    ASSERT_EQ(DM_GetTickCount(count, kTickSymbol, today_, 10, true), DM_REQUESTED);
    broadcast(kTickSymbol, {{125, 11.20}, {143, TickTime(20)}, {401, 20}});
    clock.advance(1001);
    broadcast(kTickSymbol, {{125, 11.21}, {143, TickTime(21)}, {401, 21}});  // not kept
    answer(TickRows(0, 5), 5, 0, 4);
    ASSERT_TRUE(next_event({QVEV_TICK_RECOVERY}));
    EXPECT_EQ(DM_GetTickCount(count, kTickSymbol, today_, 10, false), DM_OK);
    EXPECT_EQ(count, 6u) << "the server's 5 and the one gathered before the time-out";
    qvb::recordset out;
    ASSERT_EQ(DM_GetTickByPos(out, kTickSymbol, today_, 0, 10, false), DM_OK);
    std::vector<uint32_t> times = TickTimes(0, 5);
    times.push_back(TickTime(20));
    EXPECT_EQ(TimesOf(out), times);
}

TEST_F(TickPeer, AMergeWhoseReplacementFailsLeavesTheOldFile) {
    feedtest::WriteTickFile(feedtest::kIntradayMarket, "600001", today_, TickRows(0, 10));
    const std::string before = tp_read_all(tick_path());
    online_with_memory(kTickSymbol, 9.5);
    uint32_t count = 0;
    ASSERT_EQ(DM_GetTickCount(count, kTickSymbol, today_, 10, true), DM_REQUESTED);

    DMSetStoreRenameForTests(&tp_failing_rename);
    answer(TickRows(5, 11, 20.0), 16, 0, 15);
    // Serves as a marker: once this later broadcast has been handled, so has the answer sent ahead
    // of it. Only then may the failing rename be taken off, and only then does a missing recovery
    // event mean anything.
    broadcast(kTickSymbol, {{125, 12.0}, {143, TickTime(30)}, {401, 30}});  // behind the answer
    DMSetStoreRenameForTests(nullptr);
    EXPECT_EQ(skipped_of(QVEV_TICK_RECOVERY), 0u) << "a failed merge posts nothing";
    EXPECT_EQ(tp_read_all(tick_path()), before);
    // Dropping the last three characters turns 600001.TCK into 600001.TMP, the temporary file that
    // must not stay behind.
    EXPECT_FALSE(std::filesystem::exists(tick_path().substr(0, tick_path().size() - 3) + "TMP"));

    // The store asks again.
    EXPECT_EQ(DM_GetTickCount(count, kTickSymbol, today_, 10, true), DM_REQUESTED);
    // A failed merge does not leave the store believing that it holds the day, so the read above
    // sent a second request.
    EXPECT_EQ(requests<CTickFileRequest>().size(), 2u);
}

}  // namespace
