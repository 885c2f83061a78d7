// Computed items of the quote memory: every table by market group, the zero rules, the pairs
// computed from each other and the single-precision steps. Expected values are worked out by
// hand from the tables; a float result is held to its decimal within a float's precision.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "feed/tests/memory_fixture.h"

namespace {

using feedtest::ItemValue;

// Every operand the tables read, none of the computed items themselves.
const feedtest::MemoryLayouts kOperandLayouts{
    "101,102,113,114,115,116,117,118,119,120,121,122,123,124,125,129,130,131,132,133,143,401,420,446,501,"
    "766,767,768,769,770,771,772,773,937,938,940,941,1201,1202,1204,1205,1207,1208,1210,1211,1213,1214,1216,"
    "1217,1469,1480,1482,1483,1485,1486,1488,1489,1491,1492,1494,1495,1497,1498,1505,1506,32770,32771",
    "505,129,401,420,1505,1506",
    "1018,2020",  // 127 is computed here, not loaded
    "1018,2020",
};

// Ten-level markets compute the flow totals; a record must not hold them.
const feedtest::MemoryLayouts kTenLevelLayouts{
    "101,102,113,114,115,116,117,118,119,120,121,122,123,124,125,129,130,131,132,133,143,401,420,446,501,"
    "766,767,768,769,770,771,772,773,937,938,940,941,1201,1202,1204,1205,1207,1208,1210,1211,1213,1214,1216,"
    "1217,1469,1480,1482,1483,1485,1486,1488,1489,1491,1492,1494,1495,1497,1498,32770,32771",
    "505,129,401,420",
};

// Doubles as a switch: RunComputedCases compares for equality when a row carries this value, and
// within a relative distance otherwise.
constexpr double kExact = 0;
// Relative: a result computed in single precision lies within a step or two of a float.
constexpr double kFloat = 1e-6;

// One row of a table: the market and symbol to set up, the record to load, the item to read, and
// the result expected. The last two fields have defaults, so most rows leave them out.
struct ComputedCase {
    const char* name;
    // Selects which tables answer. In these tests 0x01 has only the plain one, 0x1A and 0x1B add
    // the five-level table, and 0x0E and 0x08 add the ten-level one on top.
    uint8_t service;
    const char* symbol;
    // Items left out were never loaded, which is how the rows express a missing operand.
    std::vector<ItemValue> record;
    uint16_t item;
    DMRESULT code;
    double value;            // as shown; for 105 and 104 the reader's variable stays 7.25
    double tolerance = kExact;  // relative; kFloat where single-precision steps round
    // Status 1 stands for the time before the first trade, when the change is worked from the bid
    // 101 instead of the last price 125: 10.25 - 10 = 0.25.
    uint8_t status = 2;      // the market's status byte
};

// Builds a new host and market for each row, so no row sees quotes or status from another. The
// record is loaded with the symbol's price digits and the item is read with the same digits, which
// keeps the prices on one scale.
void RunComputedCases(const std::vector<ComputedCase>& cases, const feedtest::MemoryLayouts& layouts) {
    for (const ComputedCase& c : cases) {
        SCOPED_TRACE(c.name);
        feedtest::TestStoreHost host;
        feedtest::QuoteMarketFixture fixture(c.service, layouts);
        // A failed setup ends the whole run, since the remaining steps need a working market.
        ASSERT_EQ(fixture.init_result(), DM_OK);
        // The status is in place before the item is read, because the change depends on it.
        fixture.market().vSetMarketStatus(c.status, qvb::xdate(20240307), qvb::xdate());
        const qvb::ref_ptr<CDMSymbol> symbol = fixture.symbol(c.symbol);
        const qvb::ref_ptr<CDMMemory> memory = fixture.memory(c.symbol);
        if (!c.record.empty()) {
            memory->dmRecvMemoryRecovery(feedtest::OneRecord(c.record, symbol->GetPriceDigits()));
        }
        // A value that no row expects. After a failing read it must still be here, which shows
        // that the reader leaves its output alone on an error.
        double value = 7.25;
        EXPECT_EQ(feedtest::ReadItem(*memory, c.item, value, symbol->GetPriceDigits()), c.code) << c.item;
        const double want = c.code == DM_OK ? c.value : 7.25;
        if (c.tolerance == kExact) {
            EXPECT_EQ(value, want) << c.item;
        } else {
            // The tolerance scales with the size of the expected value: 0.01 allows 1e-8. The
            // absolute value is needed because some rows expect negative results, and a negative
            // tolerance could never be met.
            EXPECT_NEAR(value, want, c.tolerance * std::abs(want)) << c.item;
        }
    }
}

// A missing operand reads as zero and usually gives DM_ZERO_DIVISOR, even for the plain
// subtraction in 184. The side 179 and the limit flag 181 mostly answer 0 instead, though 181
// still needs the previous close. Turnover 190 counts 1469 in ten thousands: 500 / (10 x 10000) x
// 100 = 0.5. For an index, both 125 and 127 are answered from 505. Items of the deeper tables give
// DM_ITEM_NOT_HELD here.
TEST(CDMComputedItems, TableOfEveryMarket) {
    RunComputedCases({
        {"change", 0x01, "600001", {{125, 10.5}, {129, 10}}, 184, DM_OK, 0.5},
        {"change without a last price", 0x01, "600001", {{129, 10}}, 184, DM_ZERO_DIVISOR, 0},
        {"change without a previous close", 0x01, "600001", {{125, 10.5}}, 184, DM_ZERO_DIVISOR, 0},
        {"change from the bid before the first trade", 0x01, "600001", {{101, 10.25}, {129, 10}}, 184, DM_OK,
         0.25, kExact, 1},
        {"no bid before the first trade", 0x01, "600001", {{129, 10}}, 184, DM_ZERO_DIVISOR, 0, kExact, 1},
        {"change percent: 0.5 / 10 x 100", 0x01, "600001", {{125, 10.5}, {129, 10}}, 185, DM_OK, 5, kFloat},
        {"change percent without a previous close", 0x01, "600001", {{125, 10.5}}, 185, DM_ZERO_DIVISOR, 0},
        {"amplitude: (11 - 9) / 10 x 100", 0x01, "600001", {{130, 11}, {131, 9}, {129, 10}}, 172, DM_OK, 20,
         kFloat},
        {"amplitude without a low", 0x01, "600001", {{130, 11}, {129, 10}}, 172, DM_ZERO_DIVISOR, 0},
        {"no last price: no side", 0x01, "600001", {{101, 9}, {102, 11}}, 179, DM_OK, 0},
        {"no bid, an ask: side 1", 0x01, "600001", {{102, 11}, {125, 10}}, 179, DM_OK, 1},
        {"no bid, no ask: side 0", 0x01, "600001", {{125, 10}}, 179, DM_OK, 0},
        {"bid at the last price: side 2", 0x01, "600001", {{101, 10}, {102, 11}, {125, 10}}, 179, DM_OK, 2},
        {"bid without an ask: side 2", 0x01, "600001", {{101, 9}, {125, 10}}, 179, DM_OK, 2},
        {"ask at or below the last price: side 1", 0x01, "600001", {{101, 9}, {102, 9.5}, {125, 10}}, 179, DM_OK,
         1},
        {"ask above the last price: side 0", 0x01, "600001", {{101, 9}, {102, 11}, {125, 10}}, 179, DM_OK, 0},
        {"at the lower limit", 0x01, "600001", {{125, 9}, {129, 10}, {132, 11}, {133, 9}}, 181, DM_OK, 1},
        {"at the upper limit", 0x01, "600001", {{125, 11}, {129, 10}, {132, 11}, {133, 9}}, 181, DM_OK, 2},
        {"between the limits", 0x01, "600001", {{125, 10}, {129, 9.5}, {132, 11}, {133, 9}}, 181, DM_OK, 0},
        {"at a limit equal to the previous close", 0x01, "600001", {{125, 9}, {129, 9}, {132, 11}, {133, 9}},
         181, DM_OK, 0},
        {"limits unknown", 0x01, "600001", {{125, 11}, {129, 10}, {132, 11}}, 181, DM_OK, 0},
        {"limits upside down", 0x01, "600001", {{125, 11}, {129, 10}, {132, 9}, {133, 11}}, 181, DM_OK, 0},
        {"limit without a previous close", 0x01, "600001", {{125, 11}, {132, 11}, {133, 9}}, 181,
         DM_ZERO_DIVISOR, 0},
        {"turnover rate", 0x01, "600001", {{401, 500}, {1469, 10}}, 190, DM_OK, 0.5},
        {"turnover rate without shares", 0x01, "600001", {{401, 500}}, 190, DM_ZERO_DIVISOR, 0},
        {"turnover rate without volume", 0x01, "600001", {{1469, 10}}, 190, DM_ZERO_DIVISOR, 0},
        {"amount per lot", 0x01, "600001", {{420, 1000}, {501, 4}}, 470, DM_OK, 250},
        {"amount per lot without lots", 0x01, "600001", {{420, 1000}}, 470, DM_ZERO_DIVISOR, 0},
        {"average price", 0x01, "600001", {{420, 1000}, {401, 4}}, 471, DM_OK, 250},
        {"average price without volume", 0x01, "600001", {{420, 1000}}, 471, DM_ZERO_DIVISOR, 0},
        {"volume per lot", 0x01, "600001", {{401, 100}, {501, 4}}, 472, DM_OK, 25},
        {"reference price of a symbol", 0x01, "600001", {{125, 10.5}}, 127, DM_OK, 10.5},
        {"reference price of an index", 0x01, "000001", {{505, 3000.5}}, 127, DM_OK, 3000.5},
        {"last price of an index", 0x01, "000001", {{505, 3000.5}}, 125, DM_OK, 3000.5},
        {"five-level totals are unknown in a plain market", 0x01, "600001", {{113, 1}}, 577, DM_ITEM_NOT_HELD, 0},
        {"ten-level flows are unknown in a plain market", 0x01, "600001", {{938, 100}}, 1230, DM_ITEM_NOT_HELD, 0},
    }, kOperandLayouts);
}

// Items 401 and 32770 are computed from each other, and so are 420 and 32771. When a layout holds
// neither of a pair, the lookup must end with DM_ITEM_NOT_HELD rather than go round in circles.
TEST(CDMComputedItems, VolumeAndAmountPairsStopWhenNeitherIsHeld) {
    // Holds no volume or amount in either precision, but keeps 1469 and 501 so that the ratios
    // built on them can still be asked for. An unknown volume makes the turnover rate fail, while
    // an unknown amount per lot counts as 0.
    const feedtest::MemoryLayouts none{"125,129,1469,501", "505"};
    const feedtest::MemoryLayouts doubles{"125,32770,32771,501", "505"};
    const feedtest::MemoryLayouts floats{"125,401,420", "505"};
    RunComputedCases({
        {"volume", 0x01, "600001", {{125, 10}}, 401, DM_ITEM_NOT_HELD, 0},
        {"double volume", 0x01, "600001", {{125, 10}}, 32770, DM_ITEM_NOT_HELD, 0},
        {"amount", 0x01, "600001", {{125, 10}}, 420, DM_ITEM_NOT_HELD, 0},
        {"double amount", 0x0E, "600001", {{125, 10}}, 32771, DM_ITEM_NOT_HELD, 0},
        {"turnover rate over an unknown volume", 0x01, "600001", {{1469, 10}}, 190, DM_ZERO_DIVISOR, 0},
        {"amount per lot over an unknown amount", 0x1A, "600001", {{501, 2}}, 470, DM_OK, 0},
    }, none);
    // Only the double side is held, so the single-precision items must be converted from it. The
    // volume per lot takes two steps: 401 comes from 32770, then 100 / 4 = 25.
    RunComputedCases({
        // The nearest floats: 1e10 is 10000000000 itself, 123456789 rounds to 123456792.
        {"volume from the double", 0x01, "600001", {{32770, 1e10}}, 401, DM_OK, 1e10},
        {"amount from the double", 0x08, "600001", {{32771, 123456789.0}}, 420, DM_OK, 123456792},
        {"volume per lot through the double", 0x01, "600001", {{32770, 100}, {501, 4}}, 472, DM_OK, 25},
    }, doubles);
    // The opposite direction, from float to double. Both 300 and 2.5 are exact in a float, so
    // equality can be asked for.
    RunComputedCases({
        {"double volume from the float", 0x01, "600001", {{401, 300}}, 32770, DM_OK, 300},
        {"double amount from the float", 0x1B, "600001", {{420, 2.5}}, 32771, DM_OK, 2.5},
    }, floats);
}

// The contract price 1504 splits the code 1480 into thousands and a rest: 2500 gives step 2 and
// rest 500, so 10 / (500 x 4 / 2) = 0.01. Step 0 or rest 0 leaves nothing to divide by, as with
// 500 and 2000. The volume ratio 1502 divides by at least one minute, so at 9:30 it is 6000 / 1 x
// 240 / 1000 = 1440.
TEST(CDMComputedItems, FiveLevelTables) {
    // The sixth level holds 100 on each side to expose a sum that goes too deep: five levels must
    // give 1+2+3+4+5 = 15 and 5 x 5 = 25.
    const std::vector<ItemValue> book = {{113, 1}, {115, 2}, {117, 3}, {119, 4}, {121, 5}, {123, 100},
                                         {114, 5}, {116, 5}, {118, 5}, {120, 5}, {122, 5}, {124, 100}};
    // Puts the shared book in front of a row's own items. The parameter is taken by value, so the
    // book itself stays unchanged for the other rows.
    auto with = [&book](std::vector<ItemValue> more) {
        more.insert(more.begin(), book.begin(), book.end());
        return more;
    };
    RunComputedCases({
        {"buy total of five levels", 0x1A, "600001", book, 577, DM_OK, 15},
        {"sell total of five levels", 0x1B, "600001", book, 578, DM_OK, 25},
        {"book balance: (15 - 25) / 40 x 100", 0x1A, "600001", book, 1501, DM_OK, -25},
        {"book difference", 0x1A, "600001", book, 1503, DM_OK, -10},
        {"book balance of an empty book", 0x1A, "600001", {{125, 10}}, 1501, DM_ZERO_DIVISOR, 0},
        {"book difference of an empty book", 0x1A, "600001", {{125, 10}}, 1503, DM_ZERO_DIVISOR, 0},
        // 240 trading minutes; 10:30 is minute 630 - 570 = 60, 14:00 minute 840 - 660 = 180.
        {"volume ratio in the morning: 6000 / 60 x 240 / 1000", 0x1A, "600001",
         {{143, 103000}, {401, 6000}, {446, 10}}, 1502, DM_OK, 24, kFloat},
        {"volume ratio in the afternoon: 6000 / 180 x 240 / 1000", 0x1A, "600001",
         {{143, 140000}, {401, 6000}, {446, 10}}, 1502, DM_OK, 8, kFloat},
        {"volume ratio at the open counts one minute", 0x1A, "600001", {{143, 93000}, {401, 6000}, {446, 10}},
         1502, DM_OK, 1440},
        {"volume ratio without a base", 0x1A, "600001", {{143, 103000}, {401, 6000}}, 1502, DM_ZERO_DIVISOR, 0},
        {"contract price: 10 / (500 x 4 / 2)", 0x1A, "600001", {{1480, 2500}, {125, 10}}, 1504, DM_OK, 0.01,
         kFloat},
        {"contract price of a negative code: 10 / (-500 x 4 / 2)", 0x1A, "600001", {{1480, -2500}, {125, 10}},
         1504, DM_OK, -0.01, kFloat},
        {"contract price of a third step: 10 / (500 x 4 / 3)", 0x1A, "600001", {{1480, 3500}, {125, 10}}, 1504,
         DM_OK, 0.015, kFloat},
        {"contract price of a negative code above -1000", 0x1A, "600001", {{1480, -500}, {125, 10}}, 1504,
         DM_ZERO_DIVISOR, 0},
        {"contract price of a code below 1000", 0x1A, "600001", {{1480, 500}, {125, 10}}, 1504, DM_ZERO_DIVISOR, 0},
        {"contract price on a step", 0x1B, "600001", {{1480, 2000}, {125, 10}}, 1504, DM_ZERO_DIVISOR, 0},
        {"flow difference", 0x1A, "600001", {{1505, 5}, {1506, 2}}, 1507, DM_OK, 3},
        {"market value", 0x1A, "600001", {{125, 10}, {1469, 2}}, 1776, DM_OK, 200000},
        {"market value of an index", 0x1A, "000001", {{505, 10}}, 1776, DM_ZERO_DIVISOR, 0},
        {"flow share of the market value: 3 / 200000 x 100", 0x1A, "600001",
         {{1505, 5}, {1506, 2}, {125, 10}, {1469, 2}}, 1810, DM_OK, 0.0015, kFloat},
        {"flow share without a market value", 0x1A, "600001", {{1505, 5}, {1506, 2}}, 1810, DM_ZERO_DIVISOR, 0},
        {"flow share of an index's amount: 3 / 300 x 100", 0x1A, "000001", {{1505, 5}, {1506, 2}, {420, 300}},
         1810, DM_OK, 1, kFloat},
        {"the plain table still answers", 0x1A, "600001", with({{125, 10.5}, {129, 10}}), 184, DM_OK, 0.5},
        {"ten-level ratio is unknown", 0x1A, "600001", book, 776, DM_ITEM_NOT_HELD, 0},
    }, kOperandLayouts);
}

// These markets work 1504 differently from the five-level ones: the rest is multiplied by the
// steps left up to five, so 2500 gives 15 / (500 x (5 - 2)) = 0.01, and 5500 has no steps left and
// fails. The layout holds neither 1505 nor 1506, so 1507 has to compute both totals first: 160 -
// 120 = 40. Several other rows also rest on computed items, such as 1232, which subtracts 1228 and
// 1230.
TEST(CDMComputedItems, TenLevelTables) {
    std::vector<ItemValue> book;
    // Ten buy levels of 1 each: 113 to 123 in steps of two, then 766 to 772. A five-level sum
    // would give 5 instead of 10.
    for (uint16_t item : {113, 115, 117, 119, 121, 123, 766, 768, 770, 772}) {
        book.push_back({item, 1});
    }
    // Sell levels hold 3 each, for a total of 30. Ratio and balance would come out the same over
    // five levels, 5 / 15 and -10 / 20, so it is the two total rows that prove the depth.
    for (uint16_t item : {114, 116, 118, 120, 122, 124, 767, 769, 771, 773}) {
        book.push_back({item, 3});
    }
    // The amounts are all different, so replacing one operand of a sum by another item changes the
    // result.
    const std::vector<ItemValue> flows = {{937, 7},    {938, 100},  {940, 11},   {941, 13},   {1482, 17},
                                          {1483, 20},  {1485, 19},  {1486, 23},  {1488, 29},  {1489, 30},
                                          {1491, 31},  {1492, 37},  {1494, 41},  {1495, 10},  {1497, 43},
                                          {1498, 47},  {1201, 2},   {1202, 3},   {1204, 5},   {1205, 6},
                                          {1207, 8},   {1208, 9},   {1210, 12},  {1211, 14},  {1213, 15},
                                          {1214, 16},  {1216, 18},  {1217, 21}};
    // Worked from the flows above:
    //   938 + 1483 + 1489 + 1495 = 100 + 20 + 30 + 10 = 160 (1505)
    //   941 + 1486 + 1492 + 1498 = 13 + 23 + 37 + 47 = 120 (1506)
    //   940 + 1485 + 1491 + 1497 = 11 + 19 + 31 + 43 = 104; 1201 + 1207 + 1213 = 2 + 8 + 15 = 25
    //   1220 = 120 - (1202 + 1208 + 1214) = 120 - (3 + 9 + 16) = 92
    //   1228 = W(20, 30, 10, 100) = 18 + 2.25 + 0.25 + 2 = 22.5; 1230 = V(100, 10) = 91 + 1.7 = 92.7
    RunComputedCases({
        {"buy total of ten levels", 0x0E, "600001", book, 577, DM_OK, 10},
        {"sell total of ten levels", 0x08, "600001", book, 578, DM_OK, 30},
        {"book ratio: 10 / 30", 0x0E, "600001", book, 776, DM_OK, 1 / 3.0, kFloat},
        {"book ratio of an empty sell side", 0x0E, "600001", {{113, 4}}, 776, DM_ZERO_DIVISOR, 0},
        {"book balance over ten levels: (10 - 30) / 40 x 100", 0x0E, "600001", book, 1501, DM_OK, -50},
        {"contract price over the steps left: 15 / (500 x (5 - 2))", 0x08, "600001", {{1480, 2500}, {125, 15}},
         1504, DM_OK, 0.01, kFloat},
        {"contract price at the fifth step", 0x0E, "600001", {{1480, 5500}, {125, 15}}, 1504, DM_ZERO_DIVISOR, 0},
        {"flow weighting: 100 x 0.91 + 10 x 0.17", 0x08, "600001", flows, 1230, DM_OK, 92.7, kFloat},
        {"flow weighting from its two items alone", 0x08, "600001", {{938, 100}, {1495, 10}}, 1230, DM_OK, 92.7,
         kFloat},
        {"four-part weighting: 20 x 0.9 + 30 x 0.075 + 10 x 0.025 + 100 x 0.02", 0x08, "600001", flows, 1228,
         DM_OK, 22.5, kFloat},
        {"remainder over two computed items: 160 - (22.5 + 92.7)", 0x08, "600001", flows, 1232, DM_OK, 44.8,
         kFloat},
        {"inflow less outflow: 104 - 25", 0x0E, "600001", flows, 1219, DM_OK, 79},
        {"remainder over a computed item: (3 + 9 + 16 + 92) - (92 x 0.91 + 16 x 0.17)", 0x0E, "600001", flows,
         1242, DM_OK, 33.56, kFloat},
        {"flow total", 0x0E, "600001", flows, 1505, DM_OK, 160},
        {"flow difference over computed totals: 160 - 120", 0x0E, "600001", flows, 1507, DM_OK, 40},
        {"weighting of computed items: 2 x 0.9 + 8 x 0.075 + 15 x 0.025 + 79 x 0.02", 0x0E, "600001", flows,
         1280, DM_OK, 4.355, kFloat},
        {"the five-level table still answers", 0x0E, "600001", {{125, 10}, {1469, 2}}, 1776, DM_OK, 200000},
        {"the plain table still answers", 0x08, "600001", {{401, 500}, {1469, 10}}, 190, DM_OK, 0.5},
    }, kTenLevelLayouts);
}

}  // namespace
