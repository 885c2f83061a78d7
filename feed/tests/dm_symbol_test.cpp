// The symbol hub: layouts by kind, bars per day, the memory made on demand and reached only
// when it exists, and real-time records moving the market time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feed/tests/memory_fixture.h"

namespace {

// Checks a symbol hub on small test markets: which layout each getter hands back, how many bars a
// trading day gives, when the symbol's memory comes into being, and how incoming records move the
// market's clock. Each test builds its own market fixture and asserts that its init succeeded
// before asking it for symbols. Expected values mostly sit in tables, with a trace or streamed
// value naming the failing row. Tests that set host fields declare the host ahead of the fixture,
// so that it outlives the fixture.
constexpr uint8_t kHubMarket = 0x31;

std::vector<uint16_t> HubItems(const CRecordInfo& layout) {
    std::vector<uint16_t> items;
    layout.GetItemnoVec(items);
    return items;
}

// 600001 is the ordinary symbol here and 000001 the index, which gets the _MI layouts. Comparing
// addresses instead of contents proves that a getter returns the market's own layout object, so
// two layouts with equal fields cannot be mistaken for each other.
TEST(CDMSymbol, LayoutsFollowTheSymbolsKind) {
    feedtest::QuoteMarketFixture fixture(qvtest::TwoPeriodMarket(kHubMarket));
    ASSERT_EQ(fixture.init_result(), DM_OK);
    const qvb::ref_ptr<CDMSymbol> stock = fixture.symbol("600001");
    const qvb::ref_ptr<CDMSymbol> index = fixture.symbol("000001");
    CDMMarket& market = fixture.market();

    // Daily bars have a layout of their own, the types W, M, S, U and Y share DML_HIS_MDAY, and
    // the minute types, V included, share DML_HIS_1M.
    const struct {
        history_t type;
        DMLayout ordinary;
        DMLayout indexed;
    } history[] = {
        {'D', DML_HIS_DAILY, DML_HIS_DAILY_MI}, {'W', DML_HIS_MDAY, DML_HIS_MDAY_MI},
        {'M', DML_HIS_MDAY, DML_HIS_MDAY_MI},   {'S', DML_HIS_MDAY, DML_HIS_MDAY_MI},
        {'U', DML_HIS_MDAY, DML_HIS_MDAY_MI},   {'Y', DML_HIS_MDAY, DML_HIS_MDAY_MI},
        {'1', DML_HIS_1M, DML_HIS_1M_MI},       {'5', DML_HIS_1M, DML_HIS_1M_MI},
        {'F', DML_HIS_1M, DML_HIS_1M_MI},       {'3', DML_HIS_1M, DML_HIS_1M_MI},
        {'6', DML_HIS_1M, DML_HIS_1M_MI},       {'V', DML_HIS_1M, DML_HIS_1M_MI},
    };
    for (const auto& h : history) {
        SCOPED_TRACE(std::string(1, static_cast<char>(h.type)));
        EXPECT_EQ(&stock->GetHistoryRecordInfo(h.type), &market.GetRecordInfo(h.ordinary));
        EXPECT_EQ(&index->GetHistoryRecordInfo(h.type), &market.GetRecordInfo(h.indexed));
    }
    // Types outside the table, among them the lower-case d, give an empty layout and do not fall
    // back to another one.
    for (history_t none : {'X', 'd', '2', '\0'}) {
        EXPECT_TRUE(stock->GetHistoryRecordInfo(none).IsEmpty()) << none;
        EXPECT_TRUE(index->GetHistoryRecordInfo(none).IsEmpty()) << none;
    }
    EXPECT_EQ(HubItems(index->GetHistoryRecordInfo('W')), (std::vector<uint16_t>{144, 505}));

    const struct {
        const CRecordInfo& (CDMSymbol::*get)() const;
        DMLayout ordinary;
        DMLayout indexed;
    } stores[] = {
        {&CDMSymbol::GetActiveMemoryRecordInfo, DML_ACTIVEMEMORY, DML_ACTIVEMEMORY_MI},
        {&CDMSymbol::GetStaticMemoryRecordInfo, DML_STATICMEMORY, DML_STATICMEMORY_MI},
        {&CDMSymbol::GetTickRecordInfo, DML_TICK, DML_TICK_MI},
        {&CDMSymbol::GetMinRecordInfo, DML_MIN, DML_MIN_MI},
        {&CDMSymbol::GetTmkRecordInfo, DML_TMK, DML_TMK_MI},
    };
    for (const auto& s : stores) {
        EXPECT_EQ(&((*stock).*s.get)(), &market.GetRecordInfo(s.ordinary)) << s.ordinary;
        EXPECT_EQ(&((*index).*s.get)(), &market.GetRecordInfo(s.indexed)) << s.indexed;
    }
}

TEST(CDMSymbol, AMarketWithoutTicksHasNoTickLayout) {
    feedtest::QuoteMarketFixture fixture(qvtest::NoTickMarket(kHubMarket));
    ASSERT_EQ(fixture.init_result(), DM_OK);
    EXPECT_TRUE(fixture.symbol("600001")->GetTickRecordInfo().IsEmpty());
    EXPECT_TRUE(fixture.symbol("000001")->GetTickRecordInfo().IsEmpty());
    EXPECT_FALSE(fixture.symbol("600001")->GetMinRecordInfo().IsEmpty());
}

// A day's bars are its trading minutes divided by the bar length and rounded up, so a short last
// bar counts: 241 / 15 gives 17, 241 / 60 gives 5 and 240 / 7 gives 35. V takes its length from
// host.multi_mins, where zero gives 0 bars; day, week and unknown types give 0 too.
TEST(CDMSymbol, BarsPerDayOfMinuteTypes) {
    qvtest::MarketFiles longer = qvtest::TwoPeriodMarket(kHubMarket);
    const std::string from = "SECTION_2=13:00-15:00";
    // Moving the close from 15:00 to 15:01 makes a day of 241 minutes. The text must be present in
    // the config: otherwise find returns npos and replace throws.
    longer.config.replace(longer.config.find(from), from.size(), "SECTION_2=13:00-15:01");
    const struct {
        const char* name;
        bool longer;
        history_t type;
        uint16_t multi_mins;
        int bars;
    } cases[] = {
        {"five minutes over 240", false, '5', 0, 48},   {"fifteen minutes over 241", true, 'F', 0, 17},
        {"one minute over 241", true, '1', 0, 241},     {"thirty minutes over 240", false, '3', 0, 8},
        {"sixty minutes over 241", true, '6', 0, 5},    {"seven minutes over 240", false, 'V', 7, 35},
        {"no multi-minute depth", false, 'V', 0, 0},     {"days", false, 'D', 0, 0},
        {"weeks", false, 'W', 7, 0},                      {"unknown", false, 'X', 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        feedtest::TestStoreHost host;
        host.multi_mins = c.multi_mins;
        feedtest::QuoteMarketFixture fixture(c.longer ? longer : qvtest::TwoPeriodMarket(kHubMarket));
        ASSERT_EQ(fixture.init_result(), DM_OK);
        EXPECT_EQ(fixture.symbol("600001")->iGetMinBasedHistoryCountPerDay(c.type), c.bars);
    }
}

TEST(CDMSymbol, MemoryIsMadeByReadsAndOnlyReachedByWalks) {
    feedtest::TestStoreHost host;
    feedtest::QuoteMarketFixture fixture(qvtest::TwoPeriodMarket(kHubMarket));
    ASSERT_EQ(fixture.init_result(), DM_OK);
    const qvb::ref_ptr<CDMSymbol> stock = fixture.symbol("600001");
    qvb::ref_ptr<CDMMemory> memory;
    // With true as second argument dmGetMemory only looks the memory up, so DM_NOT_FOUND shows
    // that creating the symbol did not make one.
    EXPECT_EQ(stock->dmGetMemory(memory, true), DM_NOT_FOUND);

    // A walk passes a symbol without memory over and makes none.
    host.connected = true;
    fixture.market().vOnConnectChanged();
    EXPECT_EQ(fixture.market().dmDisableRequestedFlag(""), DM_OK);
    fixture.market().vOnMarketStatusChanged(2, qvb::xdate(20240307), true);
    EXPECT_EQ(stock->dmGetMemory(memory, true), DM_NOT_FOUND);

    // A read makes it; walks then reach it.
    int state = -1;
    EXPECT_EQ(stock->dmGetMemoryState(state), DM_OK);
    EXPECT_EQ(state, 0);
    ASSERT_EQ(stock->dmGetMemory(memory, true), DM_OK);
    qvb::ref_ptr<CDMMemory> again;
    ASSERT_EQ(stock->dmGetMemory(again, false), DM_OK);
    // The same pointer shows that passing false while a memory exists hands back that object and
    // makes no second one.
    EXPECT_EQ(again.get(), memory.get());
    host.connected = false;
    fixture.market().vOnConnectChanged();
    EXPECT_EQ(memory->GetState(), 2);
    host.connected = true;
    // The lost connection put the memory in state 2. host.connected was set again without
    // vOnConnectChanged, so it is this call for the one symbol that brings the state back to 0.
    EXPECT_EQ(fixture.market().dmDisableRequestedFlag("600001"), DM_OK);
    EXPECT_EQ(memory->GetState(), 0);

    EXPECT_TRUE(stock->bIsStaticMemoryItem(127));
    EXPECT_TRUE(stock->bIsStaticMemoryItem(1018));
    EXPECT_FALSE(stock->bIsStaticMemoryItem(125));
}

// In the day market 100000 after 101500 does not turn the time back. The overnight market must
// accept 13000 after 233000, because 01:30 follows 23:30 across midnight although its number is
// smaller. A record with the impossible time 256000 is still received with DM_OK.
TEST(CDMSymbol, RealTimeRecordsAdvanceTheMarketTime) {
    feedtest::TestStoreHost host;
    const struct {
        const char* name;
        qvtest::MarketFiles files;
        std::vector<uint32_t> times;
        uint32_t market_time;
    } cases[] = {
        {"a day market keeps the latest time", qvtest::TwoPeriodMarket(kHubMarket), {93500, 101500, 100000},
         101500},
        {"an invalid time is ignored", qvtest::TwoPeriodMarket(kHubMarket), {93500, 256000}, 93500},
        {"a night market takes every time", qvtest::OvernightMarket(kHubMarket), {233000, 13000}, 13000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        feedtest::QuoteMarketFixture fixture(c.files);
        ASSERT_EQ(fixture.init_result(), DM_OK);
        std::vector<std::string> ids;
        fixture.market().bGetSymbolID(ids);
        // The markets in the table need not list the same symbols, so the first listed one is
        // used.
        const qvb::ref_ptr<CDMSymbol> symbol = fixture.symbol(ids.front());
        for (uint32_t t : c.times) {
            DMSymbolChanges changed;
            EXPECT_EQ(symbol->dmRecvNewMemory(feedtest::OneRecord({{143, static_cast<double>(t)}, {125, 10}}, 2),
                                              changed),
                      DM_OK);
        }
        CMarketStatus status;
        ASSERT_EQ(fixture.market().dmGetMarketStatus(status), DM_OK);
        EXPECT_EQ(status.time.get_time(), c.market_time);
    }
}

}  // namespace
