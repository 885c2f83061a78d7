// The history check before a run and the pace of the quote refresh.
#include <gtest/gtest.h>

#include "platform/sys/tick.h"
#include "screener/history_check.h"

namespace {

TEST(HistoryCheckTest, DecidesFromLastSaveAndTheTwoLatestTradeDays) {
    struct Case {
        unsigned long last_save;
        std::vector<uint32_t> days;  // D0, D1
        uint8_t state;
        bool result;
        bool from_memory;
        bool refresh;
        uint32_t end;
    };
    const uint32_t market_date = 20240315;
    const Case cases[] = {
        // Older than D1: complete up to D1, or up to the market date once the market closed.
        {20240301, {20240315, 20240314}, 2, true, false, true, 20240314},
        {20240301, {20240315, 20240314}, 0, true, false, true, market_date},
        {0, {20240315, 20240314}, 0, true, false, true, market_date},
        // Equal to D1: only a closed market builds the last day from memory, without a refresh.
        {20240314, {20240315, 20240314}, 0, true, true, false, market_date},
        {20240314, {20240315, 20240314}, 2, false, false, true, 20240314},
        // After D1: nothing to complete and no refresh.
        {20240315, {20240315, 20240314}, 0, false, false, false, 20240314},
        // One trade day only: it stands in for D1.
        {20240301, {20240315}, 2, true, false, true, 20240315},
        {20240315, {20240315}, 0, true, true, false, market_date},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("last " + std::to_string(c.last_save) + " days " + std::to_string(c.days.size()) + " state " +
                     std::to_string(c.state));
        std::vector<qvb::xdate> days;
        for (uint32_t d : c.days)
            days.emplace_back(d);
        CMarketStatus status;
        status.market_date = qvb::xdate(market_date);
        status.state = c.state;
        const qvscreen::HistoryCheck check = qvscreen::CheckHistory(c.last_save, days, status);
        EXPECT_EQ(check.result, c.result);
        EXPECT_EQ(check.fromMemory, c.from_memory);
        EXPECT_EQ(check.refresh, c.refresh);
        EXPECT_EQ(check.start.get_date(), c.last_save);
        EXPECT_EQ(check.end.get_date(), c.end);
    }
}

TEST(QuoteRefreshPaceTest, OncePerFiveMinutesAcrossTheTickWrap) {
    // Just before the 32-bit tick wraps: the refresh after the wrap is still measured right.
    qvp::TestClock clock(0xFFFFFFFFu - 1000);
    qvscreen::NoteQuoteRefresh();
    EXPECT_FALSE(qvscreen::QuoteRefreshDue());
    clock.advance(300000);
    EXPECT_FALSE(qvscreen::QuoteRefreshDue()) << "exactly five minutes is not more than five";
    clock.advance(1);
    EXPECT_TRUE(qvscreen::QuoteRefreshDue());
    qvscreen::NoteQuoteRefresh();
    clock.advance(1000);
    EXPECT_FALSE(qvscreen::QuoteRefreshDue());
}

}  // namespace
