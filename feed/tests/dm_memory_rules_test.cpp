// Real-time records through the quote memory: the active record and the changed-item list after
// each record, one table per market group.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "feed/tests/memory_fixture.h"

namespace {

using feedtest::ItemValue;

// Every item the rule tables read or write, so that their writes land somewhere.
const feedtest::MemoryLayouts kRuleLayouts{
    "101,102,113,114,115,116,117,118,119,120,121,122,123,124,125,126,129,130,131,143,182,401,410,420,480,501,"
    "756,757,766,767,768,769,770,771,772,773,815,816,937,938,940,941,1469,1480,1505,1506,1991,1992,32770,32771",
    "505,126,129,130,131,143,182,401,410,420,480,937,938,940,941,1505,1506,32770,32771",
};

// One real-time record and what must follow from it. The changed list is compared whole and in
// ascending order, and it may name items that the layouts do not keep, such as 181, 184 and 185;
// the values in after are just the ones worth reading back.
struct RuleStep {
    std::vector<ItemValue> record;
    std::vector<uint16_t> changed;
    std::vector<ItemValue> after;  // active items read back, as shown
    bool no_trade = false;
};

// The steps of a case share one memory, so a later step is judged against what the earlier ones
// left behind. Cases share nothing, which lets each start from an empty record.
struct RuleCase {
    const char* name;
    const char* symbol;
    std::vector<RuleStep> steps;
};

// Sends the records of a case one by one through dmRecvNewMemory and checks the result code, the
// changed items, the trade flag and the stored values after each. Host, market and memory are
// built anew for every case, with the host declared first so that it outlives the others.
void RunRuleCases(uint8_t service, const std::vector<RuleCase>& cases) {
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        feedtest::TestStoreHost host;  // offline: every memory starts current
        feedtest::QuoteMarketFixture fixture(service, kRuleLayouts);
        ASSERT_EQ(fixture.init_result(), DM_OK);
        const qvb::ref_ptr<CDMSymbol> symbol = fixture.symbol(c.symbol);
        const qvb::ref_ptr<CDMMemory> memory = fixture.memory(c.symbol);
        // The same digits build the record and read the items back, so a price such as 12.5
        // returns as the same double and can be compared exactly.
        const uint8_t digits = symbol->GetPriceDigits();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i + 1));
            const RuleStep& step = c.steps[i];
            // A leftover 9999 would show that the call appended to the caller's list instead of
            // replacing it.
            std::vector<unsigned short> changed{9999};
            // Starts as the opposite of the expected value, so a call that forgets to write the
            // flag fails in both directions.
            bool no_trade = !step.no_trade;
            ASSERT_EQ(memory->dmRecvNewMemory(feedtest::OneRecord(step.record, digits), changed, no_trade), DM_OK);
            EXPECT_EQ(std::vector<uint16_t>(changed.begin(), changed.end()), step.changed);
            EXPECT_EQ(no_trade, step.no_trade);
            for (const auto& [item, want] : step.after) {
                // No expected value is -1, so a read that reports success without writing a value
                // is caught.
                double got = -1;
                EXPECT_EQ(feedtest::ReadItem(*memory, item, got, digits), DM_OK) << item;
                EXPECT_EQ(got, want) << "item " << item;
            }
        }
    }
}

// Last price 125 drives open 126, high 130, low 131 and previous price 182. For 10, 12, 9 the open
// stays 10, the high goes to 12, the low to 9, and the previous price is 10 and then 12, the price
// before the current one. The open is marked with the first price alone; high and low are marked
// when they move. An index does the same with 505 in place of 125.
TEST(CDMMemoryRules, PlainMarketRecords) {
    // Last volume 410 is the growth of the day's volume 401, held at zero: 100 then 80 gives 0,
    // not -20. Volume 100 twice at an unchanged or absent price sets no_trade and keeps 410 at
    // 100, whereas a new price makes it a trade of 0. Amount 480 follows 420 differently: 1000,
    // 1500, 1500, 1200 gives 1000, 500, 500, 0, so a repeated amount keeps the last difference.
    // Items 32770 and 32771 mirror 401 and 420 in both directions.
    RunRuleCases(0x01, {
        {"a last price on an empty record sets open, high, low and, with no earlier one, the previous",
         "600001",
         {{{{125, 10}}, {125, 126, 130, 131, 181, 182, 184, 185}, {{126, 10}, {130, 10}, {131, 10}, {182, 10}}}}},
        {"later prices move the high and the low and keep the previous price",
         "600001",
         {{{{125, 10}}, {125, 126, 130, 131, 181, 182, 184, 185}, {}},
          {{{125, 12}}, {125, 130, 181, 182, 184, 185}, {{130, 12}, {131, 10}, {126, 10}, {182, 10}}},
          {{{125, 9}}, {125, 131, 181, 182, 184, 185}, {{130, 12}, {131, 9}, {126, 10}, {182, 12}}}}},
        {"unchanged volume and price is no trade and keeps the last trade's volume",
         "600001",
         {{{{125, 10}, {401, 100}},
           {125, 126, 130, 131, 181, 182, 184, 185, 190, 401, 410, 472, 1502, 32770},
           {{410, 100}, {32770, 100}}},
          {{{125, 10}, {401, 100}}, {125, 181, 182, 184, 185, 190, 401, 1502, 32770}, {{410, 100}}, true}}},
        {"unchanged volume without a price is no trade either",
         "600001",
         {{{{401, 100}}, {190, 401, 410, 472, 1502, 32770}, {{410, 100}}},
          {{{401, 100}}, {190, 401, 1502, 32770}, {{410, 100}}, true}}},
        {"unchanged volume at a new price is a trade of nothing",
         "600001",
         {{{{125, 10}, {401, 100}}, {125, 126, 130, 131, 181, 182, 184, 185, 190, 401, 410, 472, 1502, 32770}, {}},
          {{{125, 11}, {401, 100}}, {125, 130, 181, 182, 184, 185, 190, 401, 410, 472, 1502, 32770}, {{410, 0}}}}},
        {"a falling volume writes no negative trade",
         "600001",
         {{{{401, 100}}, {190, 401, 410, 472, 1502, 32770}, {{410, 100}}},
          {{{401, 80}}, {190, 401, 410, 472, 1502, 32770}, {{410, 0}, {32770, 80}}}}},
        {"the amount of the last trade follows the day's amount",
         "600001",
         {{{{420, 1000}}, {420, 470, 471, 480, 32771}, {{480, 1000}, {32771, 1000}}},
          {{{420, 1500}}, {420, 470, 471, 480, 32771}, {{480, 500}}},
          {{{420, 1500}}, {420, 470, 471, 480, 32771}, {{480, 500}}},
          {{{420, 1200}}, {420, 470, 471, 480, 32771}, {{480, 0}}}}},
        {"double volume and amount fill their float twins",
         "600001",
         {{{{32770, 300}, {32771, 4000}},
           {190, 401, 410, 420, 470, 471, 472, 480, 1502, 32770, 32771},
           {{401, 300}, {410, 300}, {420, 4000}, {480, 4000}}}}},
        {"previous close and turnover base only mark what depends on them",
         "600001",
         {{{{129, 10}}, {129, 184, 185}, {{129, 10}}}, {{{501, 5}}, {470, 501}, {{501, 5}}}}},
        {"an index moves its extremes with its value",
         "000001",
         {{{{505, 3000}}, {126, 130, 131, 182, 184, 185, 505}, {{126, 3000}, {130, 3000}, {131, 3000}, {182, 3000}}},
          {{{505, 3010}}, {130, 182, 184, 185, 505}, {{130, 3010}, {131, 3000}, {182, 3000}}}}},
    });
}

// A loaded quote seldom carries the previous last price: until a trade gives one, the quote's
// own price stands in for it, and the next record's old price replaces it.
TEST(CDMMemoryRules, ALoadedQuoteShowsItsOwnPriceAsThePreviousOne) {
    const struct {
        const char* name;
        const char* symbol;
        std::vector<ItemValue> loaded;
        double previous;                 // 182 after the load
        std::vector<ItemValue> next;     // a real-time record, then
        double previous_after;           // 182 after it
    } cases[] = {
        {"a stock", "600001", {{125, 10}, {129, 9.5}}, 10, {{125, 10.2}}, 10},
        {"an index", "000001", {{505, 3000}, {129, 2990}}, 3000, {{505, 3010}}, 3000},
        {"the server's own previous price is kept", "600001", {{125, 10}, {182, 9.9}}, 9.9, {{125, 10.1}}, 10},
        {"no trade yet claims nothing", "600001", {{129, 9.5}}, 0, {{125, 9.6}}, 9.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        feedtest::TestStoreHost host;
        feedtest::QuoteMarketFixture fixture(0x01, kRuleLayouts);
        ASSERT_EQ(fixture.init_result(), DM_OK);
        // The registration has to be in place before the recovery below, since
        // dmRecvMemoryRecovery refuses the data of a symbol that is not registered.
        host.set_registered(0x01, c.symbol, true);
        const qvb::ref_ptr<CDMMemory> memory = fixture.memory(c.symbol);
        const uint8_t digits = fixture.symbol(c.symbol)->GetPriceDigits();
        ASSERT_EQ(memory->dmRecvMemoryRecovery(feedtest::OneRecord(c.loaded, digits)), DM_OK);
        // Reset to a value that no case expects, so the check depends on the read really writing
        // it.
        double previous = -1;
        ASSERT_EQ(feedtest::ReadItem(*memory, 182, previous, digits), DM_OK);
        EXPECT_EQ(previous, c.previous);
        std::vector<unsigned short> changed;
        bool no_trade = false;
        ASSERT_EQ(memory->dmRecvNewMemory(feedtest::OneRecord(c.next, digits), changed, no_trade), DM_OK);
        ASSERT_EQ(feedtest::ReadItem(*memory, 182, previous, digits), DM_OK);
        EXPECT_EQ(previous, c.previous_after);
    }
}

// The items marked by the first last price in both the ten-level and the five-level markets: the
// plain market's list plus 179, 1504, 1776 and 1810. It fits just a record that meets an empty
// memory, because open and low are in it.
const std::vector<uint16_t> kChangedByLast = {125, 126, 130, 131, 179, 181, 182, 184, 185, 1504, 1776, 1810};

// Both services must give identical results, so one table runs for each. A record that these
// markets have no special rule for, such as a volume, has to come out exactly as in the plain
// market.
TEST(CDMMemoryRules, TenLevelMarketRecords) {
    for (uint8_t service : {0x08, 0x0E}) {
        SCOPED_TRACE(service);
        // Some items are written through to others: a 1991 of 12.5 also sets 125, 101 and 102, but
        // marks no open, high or low as a record of 125 would. Quantities 756 and 757 land in 115
        // and 116, and 1992 in both 113 and 114. The change 815 is the growth of 816, held at
        // zero: 50, 80, 70 gives 50, 30, 0. Other rules just mark dependent items, which is why
        // those cases read nothing back.
        RunRuleCases(service, {
            {"a last price marks the ten-level items", "600001", {{{{125, 10}}, kChangedByLast, {{130, 10}}}}},
            {"the trade price is written to last, bid and ask",
             "600001",
             {{{{1991, 12.5}}, {101, 102, 125, 184, 185, 1991}, {{125, 12.5}, {101, 12.5}, {102, 12.5}}}}},
            {"the best quantities are copied into the first level",
             "600001",
             {{{{756, 7}}, {115, 756}, {{115, 7}}}, {{{757, 8}}, {116, 757}, {{116, 8}}},
              {{{1992, 4}}, {113, 114, 1992}, {{113, 4}, {114, 4}}}}},
            {"the open-interest change is never negative",
             "600001",
             {{{{816, 50}}, {815, 816, 1477}, {{815, 50}}},
              {{{816, 80}}, {815, 816, 1477}, {{815, 30}}},
              {{{816, 70}}, {815, 816, 1477}, {{815, 0}}}}},
            {"book levels mark the balance items", "600001", {{{{113, 5}, {766, 2}}, {113, 766, 1501, 1503}, {}}}},
            {"book totals mark their ratio", "600001", {{{{577, 1}, {578, 2}}, {577, 578, 776}, {}}}},
            {"a flow item marks its computed totals",
             "600001",
             {{{{938, 1}},
               {938, 1222, 1223, 1228, 1230, 1232, 1234, 1236, 1238, 1240, 1242, 1254, 1256, 1275, 1277, 1279, 1281,
                1283, 1285, 1505},
               {}},
              {{{1205, 1}}, {1205, 1222, 1223, 1242, 1243, 1275, 1277, 1279, 1281, 1283, 1285}, {}}}},
            {"share base and contract code mark their items",
             "600001",
             {{{{1469, 3}}, {1469, 1776, 1810}, {}}, {{{1480, 2500}}, {1480, 1504}, {}}}},
            {"volume falls back to the plain rules",
             "600001",
             {{{{401, 100}}, {190, 401, 410, 472, 1502, 32770}, {{410, 100}}}}},
        });
    }
}

// Here the outcome depends on the symbol as well as the market: the same flow items mark nothing
// further for 600001 but mark their totals for the index 000001.
TEST(CDMMemoryRules, FiveLevelMarketRecords) {
    for (uint8_t service : {0x1A, 0x1B}) {
        SCOPED_TRACE(service);
        // The book rule ends at the fifth level: 122 marks 1501 and 1503, while 123 marks itself
        // alone. In the index case the four records go to one memory, yet each list names just its
        // own dependents, so marks do not add up from record to record.
        RunRuleCases(service, {
            {"a last price marks the five-level items", "600001", {{{{125, 10}}, kChangedByLast, {{131, 10}}}}},
            {"the bid marks change and change percent", "600001", {{{{101, 9.5}}, {101, 184, 185}, {}}}},
            {"five book levels mark the balance items, the sixth does not",
             "600001",
             {{{{113, 5}, {122, 1}}, {113, 122, 1501, 1503}, {}}, {{{123, 1}}, {123}, {}}}},
            {"flow items of an ordinary symbol mark nothing more",
             "600001",
             {{{{937, 1}, {938, 1}, {940, 1}, {941, 1}}, {937, 938, 940, 941}, {}}}},
            {"flow items of an index mark its totals",
             "000001",
             {{{{937, 1}}, {937, 1254, 1256}, {}},
              {{{938, 1}}, {938, 1240, 1505, 1507, 1810}, {}},
              {{{940, 1}}, {940, 1255, 1257}, {}},
              {{{941, 1}}, {941, 1241, 1506, 1507, 1810}, {}}}},
            {"flow totals mark their difference", "600001", {{{{1505, 2}}, {1505, 1507, 1810}, {}}}},
            {"the share base marks its items", "600001", {{{{1469, 3}}, {1469, 1776, 1810}, {}}}},
        });
    }
}

TEST(CDMMemoryRules, RecordsOfAnEmptySetOrAnUnloadedMemoryAreRefused) {
    feedtest::TestStoreHost host;
    feedtest::QuoteMarketFixture fixture(0x01, kRuleLayouts);
    ASSERT_EQ(fixture.init_result(), DM_OK);
    const qvb::ref_ptr<CDMMemory> memory = fixture.memory("600001");
    std::vector<unsigned short> changed{7};
    bool no_trade = false;
    // Built as a valid record and then cut to a count of zero, so the field table is intact and
    // the missing record is the sole reason for the refusal.
    qvb::recordset empty = feedtest::OneRecord({{125, 10}}, 2);
    empty.set_reccount(0);
    EXPECT_EQ(memory->dmRecvNewMemory(empty, changed, no_trade), DM_FAILED);
    // A refused record leaves the caller's list as it was, unlike an accepted one, which replaces
    // it.
    EXPECT_EQ(changed, std::vector<unsigned short>{7});
}

}  // namespace

namespace {

// A field descriptor of the server's record that points past the record is passed over; a set
// without a field table is refused.
TEST(CDMMemoryRules, FieldsOutsideTheRecordAreIgnored) {
    feedtest::TestStoreHost host;
    feedtest::QuoteMarketFixture fixture(0x01, kRuleLayouts);
    ASSERT_EQ(fixture.init_result(), DM_OK);
    const qvb::ref_ptr<CDMMemory> memory = fixture.memory("600001");
    // Item 125 stays valid beside the damaged 129, to show that one bad field does not cost the
    // rest of the record.
    qvb::recordset rec = feedtest::OneRecord({{125, 10}, {129, 9}}, 2);
    // The second descriptor (129) is moved to start at the record's end.
    qvb::fieldinfo moved = *rec.get_fieldinfo(1);
    // An offset equal to the record size puts even the first byte of the field outside the record.
    moved.offset = rec.get_recsize();
    // The field table follows the fixed header, so the second descriptor lies one descriptor size
    // further on. It is overwritten inside the set's own buffer, because moved is just a copy.
    std::memcpy(rec.get_data().get_ptr() + qvb::recordset::kFixedHeader + sizeof moved, &moved, sizeof moved);
    std::vector<unsigned short> changed;
    bool no_trade = false;
    ASSERT_EQ(memory->dmRecvNewMemory(rec, changed, no_trade), DM_OK);
    // The list is that of a lone last price. Had 129 been taken, it would be marked here as well.
    EXPECT_EQ(std::vector<uint16_t>(changed.begin(), changed.end()),
              (std::vector<uint16_t>{125, 126, 130, 131, 181, 182, 184, 185}));
    double close = -1;
    ASSERT_EQ(feedtest::ReadItem(*memory, 129, close, 2), DM_OK);
    // The item is still part of the layout, so reading it succeeds and gives the blank value 0,
    // not the 9 that was sent.
    EXPECT_EQ(close, 0);

    const qvb::recordset raw(8, 1);  // records without a field table
    qvb::recordset filled = raw;
    // With a count of one the set is not empty, so the refusal by dmRecvNewMemory must come from
    // the absent field table.
    filled.set_reccount(1);
    EXPECT_EQ(memory->dmRecvNewMemory(filled, changed, no_trade), DM_FAILED);
    EXPECT_EQ(memory->dmRecvMemoryRecovery(filled), DM_FAILED) << "not registered";
}

}  // namespace
