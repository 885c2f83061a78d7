// The market exports over an initialised module: sections, symbols, times and calendar, minute
// positions, A-share lists and stubs, and every export's answer for an unknown market or symbol.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/event_queue.h"
#include "base/folders.h"
#include "base/rsfile.h"
#include "feed/dm_api.h"
#include "feed/dm_intraday_api.h"
#include "feed/dm_market_api.h"
#include "feed/dm_memory_api.h"
#include "tests/support/install_tree.h"

namespace {

// SERVICE in QVDM.INI names a market by the hex text of its id, so 0x21 is enabled as "21"; change
// the constant and the qvdm("21") calls together. 0x55 is neither written to the tree nor enabled,
// so lookups by it miss.
constexpr uint8_t kApiMarket = 0x21;
constexpr uint8_t kApiNoMarket = 0x55;

// The module's state is global to the process, so each test starts it over a fresh install tree
// and ends it again. Within a test, the tree may be rewritten and DM_bInitialize called again to
// change the markets in service.
class MarketApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::MarketFiles day = qvtest::TwoPeriodMarket(kApiMarket);
        // The trade day test depends on this text: Saturday 9 March 2024 is a trade day in spite
        // of the weekend rule, and 1 and 2 January are closed.
        day.holidays = "[weekend]\nweekend=6,7\n[weekend-tradeday]\n20240309\n[holidays]\n20240101-20240102\n";
        tree_.write_market(day);
        // The market's files and QVDM.INI have to be in place before DM_bInitialize, and the queue
        // is set up and emptied first so that no events from an earlier test are left in it.
        qvdm("21");
        QvInitEventQueue();
        QvClearEvents();
        ASSERT_TRUE(DM_bInitialize());
    }
    // gtest runs this even when the ASSERT in SetUp or in the test body fails, so DM_bUninitialize
    // can follow a failed start or an earlier DM_bUninitialize in the same test.
    void TearDown() override { DM_bUninitialize(); }

    // Replaces the whole file, so the services given are the full set and not an addition. Ids are
    // separated by commas, as in "1A,1B", and a change here is followed by a new DM_bInitialize.
    void qvdm(const std::string& services) const {
        tree_.write(tree_.sys("QVDM.INI"), "[CONFIG]\nSERVICE=" + services + "\n");
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the module is shut
    // down while its files still exist.
    qvtest::InstallTree tree_;
};

// One export call with its expected answer. The braces in long{...} accept bool, int and enum-like
// codes only where they widen without loss, so one table can hold exports of different return
// types.
struct ApiRow {
    const char* name;
    std::function<long()> call;
    long want;
};

TEST_F(MarketApiTest, EveryExportAnswersAnUnknownMarket) {
    const unsigned char s = kApiNoMarket;
    // The outputs start with recognisable values, so the checks after the loop can tell an output
    // that was emptied from one that was left alone.
    std::vector<unsigned char> sectionIds{9};
    std::vector<std::string> ids{"kept"};
    std::vector<std::string> names{"kept"};
    std::string text = "kept";
    CMarketStatus status;
    CMarketTime times;
    CSectionTime sessions;
    qvb::xdate date(20240307);
    std::vector<qvb::xdate> dates;
    std::vector<unsigned short> items;
    qvb::xtime time(123456);
    std::vector<XdrData> xdr;
    // The lambdas capture by reference and run in table order, so rows share ids, names, text and
    // date, and the checks below see what all the rows together left. The minute position answers
    // -1 here because 0 is a real position, the first minute.
    const ApiRow rows[] = {
        {"DM_bRequestAllMarketStatus", [&] { return long{DM_bRequestAllMarketStatus(s)}; }, 0},
        {"DM_bGetMarketStatus", [&] { return long{DM_bGetMarketStatus(s, "", status)}; }, 0},
        {"DM_bGetSection", [&] { return long{DM_bGetSection(sectionIds, names, s)}; }, 0},
        {"DM_bGetSectionName", [&] { return long{DM_bGetSectionName(s, 1, text)}; }, 0},
        {"DM_bGetSectionSymbolID", [&] { return long{DM_bGetSectionSymbolID(ids, s, 0)}; }, 0},
        {"DM_bGetSectionSymbolID with names", [&] { return long{DM_bGetSectionSymbolID(ids, names, s, 0)}; }, 0},
        {"DM_bGetSymbolID", [&] { return long{DM_bGetSymbolID(ids, s, "")}; }, 0},
        {"DM_bGetSymbolIDTable", [&] { return long{DM_bGetSymbolIDTable(ids, names, s, "")}; }, 0},
        {"DM_bGetPrevNextSymbolID", [&] { return long{DM_bGetPrevNextSymbolID(text, s, "600001", true)}; }, 0},
        {"DM_bDisableRequestedFlag", [&] { return long{DM_bDisableRequestedFlag(s, "")}; }, 0},
        {"DM_bGetMarketTime", [&] { return long{DM_bGetMarketTime(times, s, "")}; }, 0},
        {"DM_bGetSectionTime", [&] { return long{DM_bGetSectionTime(sessions, s, "")}; }, 0},
        {"DM_bIsTradeDay", [&] { return long{DM_bIsTradeDay(s, date)}; }, 0},
        {"DM_bGetNextTradeDay", [&] { return long{DM_bGetNextTradeDay(s, qvb::xdate(20240307), 1, date)}; }, 0},
        {"DM_bGetTradeDays", [&] { return long{DM_bGetTradeDays(s, dates, date, 3, true)}; }, 0},
        {"DM_bIsTAMinAllow", [&] { return long{DM_bIsTAMinAllow(s, "")}; }, 0},
        {"DM_bGetMinItemNo", [&] { return long{DM_bGetMinItemNo(items, s, "")}; }, 0},
        {"DM_iGetTotalMinCount", [&] { return long{DM_iGetTotalMinCount(s, "")}; }, 0},
        {"DM_iGetMinPosByTradeTime", [&] { return long{DM_iGetMinPosByTradeTime(qvb::xtime(100000), s, "")}; }, -1},
        {"DM_bGetMinTradeTimeByPos", [&] { return long{DM_bGetMinTradeTimeByPos(time, 0, s, "")}; }, 0},
        {"DM_GetDividenDataByDate",
         [&] { return long{DM_GetDividenDataByDate(xdr, CSymbolInfo(s, "600001"), qvb::xdate(), qvb::xdate())}; },
         DM_NOT_FOUND},
    };
    for (const ApiRow& row : rows) {
        EXPECT_EQ(row.call(), row.want) << row.name;
    }
    EXPECT_TRUE(sectionIds.empty()) << "outputs that are emptied first";
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(text, "kept");
    // DM_bGetNextTradeDay has this date as its output, while DM_bIsTradeDay and DM_bGetTradeDays
    // take it as input; it must come through all three unchanged.
    EXPECT_EQ(date, qvb::xdate(20240307));
    EXPECT_EQ(time, qvb::xtime(123456)) << "only a known market clears the time";
}

TEST_F(MarketApiTest, EverySymbolExportAnswersAnUnknownMarketOrSymbol) {
    const qvb::xdate day(20240307);
    // The first symbol misses by its market alone, as 600001 does exist in market 0x21; the second
    // has a known market and a code missing from its list. Both go through the same table, so the
    // two kinds of miss must give the same answers.
    for (const CSymbolInfo& symbol : {CSymbolInfo(kApiNoMarket, "600001"), CSymbolInfo(kApiMarket, "999999")}) {
        SCOPED_TRACE(std::to_string(symbol.service_id) + " " + symbol.symbol_id);
        const unsigned char s = symbol.service_id;
        const std::string& id = symbol.symbol_id;
        // Declared inside the loop, so the second symbol starts with unused outputs again; 77 is a
        // marker that a cleared or filled output would replace.
        unsigned count = 77;
        unsigned char section = 77;
        std::string text = "kept";
        qvb::recordset out;
        std::vector<XdrData> xdr;
        std::vector<unsigned short> items;
        // Three kinds of miss appear: 0 from the yes/no exports and the per-day count,
        // DM_NOT_FOUND from those that return a code, and DM_NOT_SUPPORTED from the OBO and
        // OrderOff exports, which answer so for both symbols.
        const ApiRow rows[] = {
            {"DM_GetSymbolName", [&] { return long{DM_GetSymbolName(symbol, text)}; }, DM_NOT_FOUND},
            {"DM_bSymbolIsIndex", [&] { return long{DM_bSymbolIsIndex(s, id)}; }, 0},
            {"DM_bIsNeedRequestItem", [&] { return long{DM_bIsNeedRequestItem(s, id, 125)}; }, 0},
            {"DM_GetSectionIDBySymbolID", [&] { return long{DM_GetSectionIDBySymbolID(section, s, id)}; }, 0},
            {"DM_bGetPrevNextSymbolID", [&] { return long{DM_bGetPrevNextSymbolID(text, s, id, false)}; }, 0},
            {"DM_bIsTAMinAllow", [&] { return long{DM_bIsTAMinAllow(s, id)}; }, 0},
            {"DM_bGetMinItemNo", [&] { return long{DM_bGetMinItemNo(items, s, id)}; }, 0},
            {"DM_GetTickCount", [&] { return long{DM_GetTickCount(count, symbol, day, 10, true)}; }, DM_NOT_FOUND},
            {"DM_GetTickByPos", [&] { return long{DM_GetTickByPos(out, symbol, day, 0, 1, true)}; }, DM_NOT_FOUND},
            {"DM_GetTickByTime",
             [&] { return long{DM_GetTickByTime(out, symbol, day, qvb::xtime(93000), qvb::xtime(150000), true)}; },
             DM_NOT_FOUND},
            {"DM_bGetMinState", [&] { return long{DM_bGetMinState(day, symbol)}; }, 0},
            {"DM_bDisableMinStatus", [&] { return long{DM_bDisableMinStatus(day, symbol)}; }, 0},
            {"DM_GetMinDataCount", [&] { return long{DM_GetMinDataCount(count, symbol, day, true)}; }, DM_NOT_FOUND},
            {"DM_GetMinDataByPos", [&] { return long{DM_GetMinDataByPos(out, symbol, day, 0, 1, false, true)}; },
             DM_NOT_FOUND},
            {"DM_GetMinDataByTime",
             [&] {
                 return long{
                     DM_GetMinDataByTime(out, symbol, day, qvb::xtime(93000), qvb::xtime(150000), false, true)};
             },
             DM_NOT_FOUND},
            {"DM_ReRequestMinFile", [&] { return long{DM_ReRequestMinFile(symbol, day)}; }, DM_NOT_FOUND},
            {"DM_GetTmkDataCount", [&] { return long{DM_GetTmkDataCount(count, symbol, '1', day, true)}; },
             DM_NOT_FOUND},
            {"DM_GetTmkDataByPos", [&] { return long{DM_GetTmkDataByPos(out, symbol, '1', day, 0, 1, true)}; },
             DM_NOT_FOUND},
            {"DM_GetHistoryCount", [&] { return long{DM_GetHistoryCount(count, symbol, 'D', 10, true)}; },
             DM_NOT_FOUND},
            {"DM_GetHistoryByPos",
             [&] { return long{DM_GetHistoryByPos(out, xdr, symbol, 'D', 0, 1, CDividenMode{}, true)}; },
             DM_NOT_FOUND},
            {"DM_GetHistoryByDate",
             [&] {
                 return long{DM_GetHistoryByDate(out, xdr, symbol, 'D', qvb::xdate(), day, CDividenMode{}, true)};
             },
             DM_NOT_FOUND},
            {"DM_DeleteHistoryDataByDateToEnd", [&] { return long{DM_DeleteHistoryDataByDateToEnd(symbol, 'D', day)}; },
             DM_NOT_FOUND},
            {"DM_SaveTADailyBased", [&] { return long{DM_SaveTADailyBased(symbol)}; }, DM_NOT_FOUND},
            {"DM_bIsMultiDaysLastComplete", [&] { return long{DM_bIsMultiDaysLastComplete(symbol)}; }, 0},
            {"DM_GetMinBasedHistoryCountPerDay", [&] { return long{DM_GetMinBasedHistoryCountPerDay(symbol, '5')}; },
             0},
            {"DM_GetHistoryRecordInfo has no fields",
             [&] { return long{DM_GetHistoryRecordInfo(symbol, 'D').GetItemCount()}; }, 0},
            {"DM_GetOBOTickCount", [&] { return long{DM_GetOBOTickCount(count, symbol, day, true)}; },
             DM_NOT_SUPPORTED},
            {"DM_GetOBOTickByPos", [&] { return long{DM_GetOBOTickByPos(out, symbol, day, 0, 1, true)}; },
             DM_NOT_SUPPORTED},
            {"DM_GetOrderOffTickCount", [&] { return long{DM_GetOrderOffTickCount(count, symbol, true)}; },
             DM_NOT_SUPPORTED},
            {"DM_GetOrderOffTickByPos", [&] { return long{DM_GetOrderOffTickByPos(out, symbol, 0, 1, true)}; },
             DM_NOT_SUPPORTED},
        };
        for (const ApiRow& row : rows) {
            EXPECT_EQ(row.call(), row.want) << row.name;
        }
        EXPECT_EQ(count, 77u) << "counts are not touched";
        EXPECT_EQ(section, 77);
        EXPECT_EQ(text, "kept");
        // The same recordset goes to all the record-reading rows, so a single record added by one
        // of them would show here.
        EXPECT_EQ(out.get_data().get_len(), 0u) << "no records given";
    }
}

TEST_F(MarketApiTest, SectionsSymbolsAndTimesOfAKnownMarket) {
    // Lists read into before: the sections replace all they held.
    std::vector<unsigned char> sectionIds{7, 7, 7};
    // Three old entries meet two sections: a third one left over would show that the list was not
    // cut, and the long first name would show characters kept from the old text.
    std::vector<std::string> names{"a name longer than any section's", "", "stale"};
    ASSERT_TRUE(DM_bGetSection(sectionIds, names, kApiMarket));
    EXPECT_EQ(sectionIds, (std::vector<unsigned char>{1, 9}));
    EXPECT_EQ(names, (std::vector<std::string>{"Stocks", "Index"}));
    std::string name;
    EXPECT_TRUE(DM_bGetSectionName(kApiMarket, 9, name));
    EXPECT_EQ(name, "Index");
    EXPECT_FALSE(DM_bGetSectionName(kApiMarket, 5, name)) << "no section 5";

    // Section 0 stands for the whole market and gives its symbols in code order across sections.
    // An unlisted section such as 5 still succeeds with empty lists, unlike DM_bGetSectionName,
    // which fails for it.
    const struct {
        unsigned char section;
        std::vector<std::string> ids;
        std::vector<std::string> names;
    } sections[] = {
        {1, {"600001", "600002", "600003"}, {"Alpha", "Beta", "Gamma"}},
        {9, {"000001"}, {"Index"}},
        {0, {"000001", "600001", "600002", "600003"}, {"Index", "Alpha", "Beta", "Gamma"}},
        {5, {}, {}},
    };
    for (const auto& c : sections) {
        SCOPED_TRACE(static_cast<int>(c.section));
        std::vector<std::string> ids{"stale"};
        std::vector<std::string> withNames{"stale"};
        // The names list from the section check above is reused, so it is filled again with an old
        // entry for each pass.
        names = {"stale"};
        EXPECT_TRUE(DM_bGetSectionSymbolID(ids, kApiMarket, c.section));
        EXPECT_EQ(ids, c.ids);
        EXPECT_TRUE(DM_bGetSectionSymbolID(withNames, names, kApiMarket, c.section));
        EXPECT_EQ(withNames, c.ids);
        EXPECT_EQ(names, c.names);
    }

    std::vector<std::string> ids;
    // The last argument has no effect on the result: the list equals that of section 0, in code
    // order.
    EXPECT_TRUE(DM_bGetSymbolID(ids, kApiMarket, "ignored"));
    EXPECT_EQ(ids, (std::vector<std::string>{"000001", "600001", "600002", "600003"}));
    // This export keeps the order of the market's file instead of sorting, so ids and names must
    // be matched by index within one call and not with the list from DM_bGetSymbolID.
    EXPECT_TRUE(DM_bGetSymbolIDTable(ids, names, kApiMarket, ""));
    EXPECT_EQ(ids, (std::vector<std::string>{"600001", "000001", "600003", "600002"})) << "in file order";
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Index", "Gamma", "Beta"}));

    CMarketTime times;
    ASSERT_TRUE(DM_bGetMarketTime(times, kApiMarket, ""));
    EXPECT_EQ(times.preopen, qvb::xtime(91500));
    EXPECT_EQ(times.closemarket, qvb::xtime(150500));
    CSectionTime sessions;
    ASSERT_TRUE(DM_bGetSectionTime(sessions, kApiMarket, ""));
    // An ASSERT, because the next line indexes the second session and would read past the end of a
    // shorter list.
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[1], std::make_pair(qvb::xtime(130000), qvb::xtime(150000)));

    CMarketStatus status;
    EXPECT_TRUE(DM_bGetMarketStatus(kApiMarket, "", status));
    // False here does not mean an unknown market: the status read just before succeeded for the
    // same one.
    EXPECT_FALSE(DM_bRequestAllMarketStatus(kApiMarket)) << "offline nothing is sent";
}

TEST_F(MarketApiTest, TradeDaysOfTheCalendar) {
    // The rows cover the order of the rules: a listed weekend trade day wins over the weekend, a
    // holiday closes a weekday (2 January 2024 was a Tuesday), and an impossible or empty date is
    // no trade day.
    const struct {
        uint32_t date;
        bool trade;
    } days[] = {
        {20240307, true},   // Thursday
        {20240308, true},   // Friday
        {20240309, true},   // a Saturday listed as a weekend trade day
        {20240310, false},  // Sunday
        {20240102, false},  // holiday
        {20240230, false},  // no such date
        {0, false},
    };
    for (const auto& d : days) {
        EXPECT_EQ(DM_bIsTradeDay(kApiMarket, qvb::xdate(d.date)), d.trade) << d.date;
    }
    qvb::xdate next;
    // The start day is not counted: two steps from Friday the 8th are Saturday the 9th and, past
    // Sunday, Monday the 11th.
    ASSERT_TRUE(DM_bGetNextTradeDay(kApiMarket, qvb::xdate(20240308), 2, next));
    EXPECT_EQ(next, qvb::xdate(20240311)) << "the weekend trade day counts";
    // A negative count walks back: 2 and 1 January are holidays, 31 and 30 December a Sunday and a
    // Saturday, so one step ends on Friday the 29th.
    ASSERT_TRUE(DM_bGetNextTradeDay(kApiMarket, qvb::xdate(20240103), -1, next));
    EXPECT_EQ(next, qvb::xdate(20231229)) << "back over the holidays";

    // Here the count includes the start day, unlike DM_bGetNextTradeDay: 3 gives the 11th and two
    // more, nearest first in either direction. A count of 0 or below still gives the start day.
    const struct {
        int n;
        bool backward;
        std::vector<uint32_t> want;
    } walks[] = {
        {3, true, {20240311, 20240309, 20240308}},
        {3, false, {20240311, 20240312, 20240313}},
        {0, false, {20240311}},
        {-5, true, {20240311}},
    };
    for (const auto& w : walks) {
        SCOPED_TRACE(w.n);
        // The old date must be gone from the result, which shows that the list is replaced and not
        // appended to.
        std::vector<qvb::xdate> out{qvb::xdate(19990101)};
        ASSERT_TRUE(DM_bGetTradeDays(kApiMarket, out, qvb::xdate(20240311), w.n, w.backward));
        std::vector<uint32_t> got;
        for (const qvb::xdate& d : out) {
            got.push_back(d.get_date());
        }
        EXPECT_EQ(got, w.want);
    }
}

TEST_F(MarketApiTest, MinutePositionsOfAKnownMarket) {
    // Two periods of 120 minutes, 9:30 to 11:30 and 13:00 to 15:00, give positions 0 to 239.
    EXPECT_EQ(DM_iGetTotalMinCount(kApiMarket, ""), 240);
    // A time before the open has no position. The end of a period belongs to its last minute, so
    // 11:30 gives 119, and 13:00 starts the next at 120. 14:59 is 120 + 119 = 239, and later times
    // stay there.
    const struct {
        uint32_t time;
        int pos;
    } times[] = {{91000, -1}, {93000, 0}, {113000, 119}, {130000, 120}, {145900, 239}, {160000, 239}};
    for (const auto& t : times) {
        EXPECT_EQ(DM_iGetMinPosByTradeTime(qvb::xtime(t.time), kApiMarket, ""), t.pos) << t.time;
    }
    qvb::xtime at(123456);
    // This is -1 as a 32-bit unsigned number, the form a missing position takes when it is passed
    // on unchecked. The call fails, yet it has already cleared the time.
    EXPECT_FALSE(DM_bGetMinTradeTimeByPos(at, 0xFFFFFFFFu, kApiMarket, ""));
    EXPECT_TRUE(at.isempty()) << "a known market clears the time first";
    // The reverse of the table above: position 120 is the first minute after the break. Position
    // 240 below is one past the last and fails.
    EXPECT_TRUE(DM_bGetMinTradeTimeByPos(at, 120, kApiMarket, ""));
    EXPECT_EQ(at, qvb::xtime(130000));
    EXPECT_FALSE(DM_bGetMinTradeTimeByPos(at, 240, kApiMarket, ""));

    EXPECT_TRUE(DM_bIsTAMinAllow(kApiMarket, ""));
    EXPECT_TRUE(DM_bIsTAMinAllow(kApiMarket, "000001"));
    std::vector<unsigned short> items;
    // The same list is filled twice, and the second result must hold just its own two items. Both
    // layouts start with 143; the index goes on with 505 and the ordinary symbol with 125.
    ASSERT_TRUE(DM_bGetMinItemNo(items, kApiMarket, "000001"));
    EXPECT_EQ(items, (std::vector<unsigned short>{143, 505})) << "the index layout";
    ASSERT_TRUE(DM_bGetMinItemNo(items, kApiMarket, "600001"));
    EXPECT_EQ(items, (std::vector<unsigned short>{143, 125}));
}

TEST_F(MarketApiTest, SnapshotsOfEveryMarketThroughTheExports) {
    qvb::recordset memory;
    // Reading a symbol's quote memory makes it; the save writes one record for it.
    EXPECT_LT(DM_GetMemoryByItemNo(memory, {CSymbolInfo(kApiMarket, "600002")}, {125}, false), 100);
    ASSERT_TRUE(DM_bSaveMemoryFile());
    qvb::rsfile file(true, false, false);
    ASSERT_TRUE(file.open((qvGetMemoryPath(kApiMarket) + "/mem.dat").c_str()));
    // Only 600002 was read, so the other three symbols of the market have no record in the file.
    EXPECT_EQ(file.get_reccount(), 1u);
    EXPECT_TRUE(DM_bLoadMemoryFile());
}

// Markets 1A (sections 1, 2, 48 and 3) and 1B (sections 7 and 8).
void WriteShSzMarkets(const qvtest::InstallTree& tree) {
    qvtest::MarketFiles sz = qvtest::TwoPeriodMarket(0x1A);
    sz.sections = {{1, "A1", 2}, {2, "A2", 2}, {3, "B", 2}, {48, "A48", 2}};
    // The codes are out of order and one symbol is in section 3, so the expected list shows both
    // the ordering and the choice of sections.
    sz.symbols = {{"000002", "Z2", 2, 0}, {"300001", "Z48", 48, 0}, {"200001", "ZB", 3, 0}, {"000001", "Z1", 1, 0}};
    qvtest::MarketFiles sh = qvtest::TwoPeriodMarket(0x1B);
    sh.sections = {{7, "A", 2}, {8, "B", 2}};
    // 900001 is in section 8 and must stay out of the list, though it stands between two symbols
    // that belong in it.
    sh.symbols = {{"600001", "H1", 7, 0}, {"900001", "HB", 8, 0}, {"600002", "H2", 7, 0}};
    tree.write_market(sz);
    tree.write_market(sh);
}

TEST_F(MarketApiTest, AShareListsAreBuiltOnceFromFourSections) {
    std::vector<CSymbolInfo> symbols{CSymbolInfo(1, "stale")};
    std::vector<std::string> names{"stale"};
    // With neither market in service the call still empties both lists, so a caller does not keep
    // old entries.
    DM_GetShSzASymbols(symbols, names);
    EXPECT_TRUE(symbols.empty()) << "neither market is there";
    EXPECT_TRUE(names.empty());

    WriteShSzMarkets(tree_);
    qvdm("1A,1B");
    // Starts the module again without ending it first; the services are now 1A and 1B, and 21 is
    // out.
    ASSERT_TRUE(DM_bInitialize());
    // Market 0x1B comes first with its section 7, then 0x1A with sections 1, 2 and 48, whatever
    // order the files list them in. Sections 8 and 3 are left out.
    const std::vector<CSymbolInfo> want = {{0x1B, "600001"}, {0x1B, "600002"}, {0x1A, "000001"},
                                           {0x1A, "000002"}, {0x1A, "300001"}};
    EXPECT_EQ(DM_GetShSzASymbols(), want) << "an empty list is built again";
    names.clear();
    EXPECT_EQ(DM_GetShSzASymbols(names), want);
    EXPECT_EQ(names, (std::vector<std::string>{"H1", "H2", "Z1", "Z2", "Z48"}));

    // Neither market is in service after this restart, yet the list built before is still given
    // out: a new DM_bInitialize alone does not refresh it.
    qvdm("21");
    ASSERT_TRUE(DM_bInitialize());
    DM_GetShSzASymbols(symbols, names);
    EXPECT_EQ(symbols, want) << "kept until the module goes";
    // Ending the module drops the built list, and with no markets left the next call has nothing
    // to build from. TearDown then ends the module a second time.
    DM_bUninitialize();
    EXPECT_TRUE(DM_GetShSzASymbols().empty());
}

}  // namespace
