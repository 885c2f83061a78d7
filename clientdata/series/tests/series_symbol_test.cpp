// A series' symbol against the market-data module on a throw-away install tree (offline): the
// registration made and withdrawn exactly as made, the base information, the cycle table and
// the market index.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "clientdata/series/tests/series_fixture.h"

namespace {

const CSymbolInfo kSerA(0x1A, "600001");
const CSymbolInfo kSerB(0x1A, "600002");
const CSymbolInfo kSerFund(0x1A, "500001");
const CSymbolInfo kSerIndex(0x1B, "000001");

using seriestest::SeriesModule;

TEST_F(SeriesModule, ARegistrationIsWithdrawnExactlyAsItWasMade) {
    // Another observer holds A and B throughout.
    ASSERT_EQ(DM_RegisterSymbol({kSerA, kSerB}, {}), DM_OK);
    auto s = std::make_unique<CTASymbolData>();
    EXPECT_TRUE(s->GetRequest());

    s->ChangeSymbol(kSerA, false);  // local only: nothing counted
    EXPECT_EQ(SeriesModule::count(kSerA), 1);
    EXPECT_EQ(s->GetRegisteredSymbols().size(), 1u);

    s->ChangeSymbol(kSerB, true);  // A was never counted by this series: not withdrawn
    EXPECT_EQ(SeriesModule::count(kSerA), 1);
    EXPECT_EQ(SeriesModule::count(kSerB), 2);

    s->ChangeSymbol(kSerB, false);  // the same symbol: nothing changes, the flag included
    EXPECT_TRUE(s->GetRequest());
    EXPECT_EQ(SeriesModule::count(kSerB), 2);

    s->ChangeSymbol(kSerA, false);  // B withdrawn as made although the flag is now off
    EXPECT_EQ(SeriesModule::count(kSerB), 1);
    EXPECT_EQ(SeriesModule::count(kSerA), 1);
    s.reset();  // A was not counted: its count stays the other observer's
    EXPECT_EQ(SeriesModule::count(kSerA), 1);

    auto t = std::make_unique<CTASymbolData>();
    t->ChangeSymbol(kSerA, true);
    EXPECT_EQ(SeriesModule::count(kSerA), 2);
    {
        const CTASymbolData copy(*t);  // a copy never withdraws the original's registration
        EXPECT_EQ(copy.GetSymbolInfo(), kSerA);
    }
    EXPECT_EQ(SeriesModule::count(kSerA), 2);
    CTASymbolData other;
    other.ChangeSymbol(kSerB, true);
    EXPECT_EQ(SeriesModule::count(kSerB), 2);
    other = *t;  // the target's own registration goes first
    EXPECT_EQ(SeriesModule::count(kSerB), 1);
    EXPECT_EQ(SeriesModule::count(kSerA), 2);
    t.reset();
    EXPECT_EQ(SeriesModule::count(kSerA), 1);
    ASSERT_EQ(DM_RegisterSymbol({}, {kSerA, kSerB}), DM_OK);
}

TEST_F(SeriesModule, ANewSymbolBringsItsBaseInformation) {
    struct Case {
        CSymbolInfo symbol;
        bool index;
        int digits;
        int unit;
    };
    const std::vector<Case> cases = {
        {kSerA, false, 2, 100},
        {kSerFund, false, 3, 100},
        {CSymbolInfo(0x1A, "000001"), true, 2, 100},
        {kSerIndex, true, 2, 100},
    };
    for (const Case& c : cases) {
        CTASymbolData s;
        s.ChangeSymbol(c.symbol, false);
        EXPECT_EQ(s.IsIndex(), c.index) << c.symbol.symbol_id;
        EXPECT_EQ(s.GetDotNum(), c.digits) << c.symbol.symbol_id;
        EXPECT_EQ(s.GetBaseUnit(), c.unit) << c.symbol.symbol_id;
        EXPECT_FALSE(s.GetMarketStatus().market_date.isempty()) << c.symbol.symbol_id;
        EXPECT_TRUE(s.GetBaseDataVec().empty());
    }
}

TEST_F(SeriesModule, TheCycleTable) {
    ASSERT_TRUE(DM_bSetHistoryMultiDays(7));
    ASSERT_TRUE(DM_bSetHistoryMultiMins(45));
    struct Case {
        int key;
        history_t type;
        std::string name;         // as the series keeps it
        std::string static_name;  // as the table gives it
    };
    const std::vector<Case> cases = {
        {0, 'D', "日", "日"},           {1, 'W', "周", "周"},
        {2, 'M', "月", "月"},           {3, 'S', "季", "季"},
        {4, 'U', "7日", "多日"},        {5, 'Y', "年", "年"},
        {6, '1', "1分钟", "1分钟"},     {7, '5', "5分钟", "5分钟"},
        {8, 'F', "15分钟", "15分钟"},   {9, '3', "30分钟", "30分钟"},
        {10, '6', "60分钟", "60分钟"},  {11, 'V', "45分钟", "多分钟"},
    };
    for (const Case& c : cases) {
        CTASymbolData s;
        s.SetDataCycle(c.key);
        EXPECT_EQ(s.GetHistoryType(), c.type) << c.key;
        EXPECT_EQ(seriestest::Hex(s.GetCycleName()), seriestest::Hex(c.name)) << c.key;
        EXPECT_EQ(CTASymbolData::GetHistoryType(c.key), c.type) << c.key;
        EXPECT_EQ(seriestest::Hex(CTASymbolData::GetCycleName(c.key)), seriestest::Hex(c.static_name)) << c.key;
        // An unknown key keeps the period and its name.
        s.SetDataCycle(12);
        s.SetDataCycle(-1);
        EXPECT_EQ(s.GetHistoryType(), c.type) << c.key;
        EXPECT_EQ(seriestest::Hex(s.GetCycleName()), seriestest::Hex(c.name)) << c.key;
    }
    EXPECT_EQ(CTASymbolData::GetHistoryType(12), 'D');
    EXPECT_EQ(CTASymbolData::GetCycleName(12), "");
    CTASymbolData fresh;
    EXPECT_EQ(fresh.GetHistoryType(), 'D');
    EXPECT_EQ(fresh.GetCycleName(), "");
}

TEST(CTASymbolDataIndex, TheMarketIndexOfASymbol) {
    struct Case {
        uint8_t service;
        uint8_t index_service;
        std::string index_id;
    };
    const std::vector<Case> cases = {
        {8, 27, "000001"}, {26, 27, "000001"}, {14, 14, "000001"}, {27, 27, "000001"},
        {5, 0, ""},        {0, 0, ""},
    };
    for (const Case& c : cases) {
        const CSymbolInfo index = CTASymbolData::GetMarketIndexSymbol(CSymbolInfo(c.service, "600036"));
        EXPECT_EQ(index, CSymbolInfo(c.index_service, c.index_id)) << int(c.service);
    }
}

}  // namespace
