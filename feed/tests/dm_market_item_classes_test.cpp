// Which real-time records make minutes and ticks, market group by market group: a wrong row
// stops the minutes or the ticks of every symbol of its markets, the shipped 0x1A and 0x1B
// among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "feed/stores/dm_min_file.h"
#include "feed/stores/dm_tick_file.h"
#include "feed/tests/intraday_fixture.h"

namespace {

using feedtest::OneRecord;

// The intraday market's layouts with the trade items the tick rules read in the quote memory.
qvtest::MarketFiles ItemClassMarket(uint8_t service) {
    qvtest::MarketFiles m = feedtest::IntradayMarket(service);
    const std::string plain = "ACTIVEMEMORY=125,126,129,130,131,143,144,401,420\n";
    const size_t at = m.config.find(plain);
    EXPECT_NE(at, std::string::npos);
    m.config.replace(at, plain.size(), "ACTIVEMEMORY=125,126,129,130,131,143,144,401,410,420,32770\n");
    return m;
}

struct MinuteGroup {
    std::vector<uint8_t> services;
    std::vector<uint16_t> stock_one;  // class 1 of ordinary symbols: a minute with the time
    std::vector<uint16_t> stock_two;  // class 2: a minute alone
    std::vector<uint16_t> index_one;  // class 1 of index symbols
};

const std::vector<uint16_t> kClassTwo8 = {939,  1202, 1205, 1208, 1211, 1214, 1217, 1246, 1247, 1248, 1250,
                                          1251, 1253, 1266, 1267, 1481, 1484, 1487, 1490, 1493, 1496, 1499};

const MinuteGroup kMinuteGroups[] = {
    {{8, 14}, {125, 401, 577, 578, 32770}, kClassTwo8, {401, 420, 505, 32770, 32771}},
    {{9, 40}, {125, 206, 401, 420, 32770, 32771}, {}, {125, 206, 401, 420, 32770, 32771}},
    {{0x1A, 0x1B, 50, 51}, {125, 401, 420, 505, 32770, 32771}, {}, {125, 401, 420, 505, 32770, 32771}},
    {{0x31, 0x3B, 0x3C, 0x3D, 0x40, 0x63}, {125}, {}, {125}},
    {{0x21, 0x0B}, {}, {}, {}},
};

bool listed(const std::vector<uint16_t>& items, uint16_t item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

qvb::ref_ptr<CDMMinFile> min_store(feedtest::QuoteMarketFixture& f, const std::string& id) {
    qvb::ref_ptr<CDMMinFile> store;
    EXPECT_EQ(f.symbol(id)->dmGetMinFile(store, false), DM_OK) << id;
    return store;
}

TEST(MarketItemClasses, MinuteItemClassesFollowEachMarketGroup) {
    std::vector<uint16_t> probes = {0, 126, 143, 144, 410, 1018, 1201, 2020, 32769};
    for (const MinuteGroup& g : kMinuteGroups) {
        for (const auto* list : {&g.stock_one, &g.stock_two, &g.index_one}) {
            probes.insert(probes.end(), list->begin(), list->end());
        }
    }
    for (const MinuteGroup& g : kMinuteGroups) {
        for (uint8_t service : g.services) {
            feedtest::QuoteMarketFixture f(ItemClassMarket(service));
            ASSERT_EQ(f.init_result(), DM_OK) << int(service);
            qvb::ref_ptr<CDMMinFile> stock = min_store(f, "600001");
            qvb::ref_ptr<CDMMinFile> index = min_store(f, "000001");
            ASSERT_TRUE(stock && index);
            for (uint16_t item : probes) {
                const int stock_class = listed(g.stock_two, item) ? 2 : listed(g.stock_one, item) ? 1 : 0;
                EXPECT_EQ(stock->GetMinuteItemClass(item), stock_class)
                    << "market " << std::hex << int(service) << std::dec << " stock item " << item;
                EXPECT_EQ(index->GetMinuteItemClass(item), listed(g.index_one, item) ? 1 : 0)
                    << "market " << std::hex << int(service) << std::dec << " index item " << item;
            }
        }
    }
}

TEST(MarketItemClasses, AMinuteRecordNeedsTheTimeAndAClassOneItemOrAClassTwoItem) {
    struct Case {
        uint8_t service;
        const char* symbol;
        std::vector<uint16_t> items;
        bool minute;
    };
    const Case cases[] = {
        {0x1B, "600001", {143, 125}, true},
        {0x1B, "600001", {401, 143}, true},  // either order
        {0x1B, "600001", {143, 505}, true},
        {0x1B, "000001", {143, 32771}, true},
        {0x1A, "600001", {143, 420}, true},
        {0x1A, "600001", {125, 401}, false},  // no time
        {0x1A, "600001", {143, 126}, false},  // no item of class 1
        {0x1A, "600001", {143}, false},
        {8, "600001", {1202}, true},           // class 2 makes a minute alone
        {14, "600001", {143, 577}, true},
        {8, "000001", {143, 125}, false},      // an index of 8 moves by its volume, amount and value
        {8, "000001", {143, 505}, true},
        {40, "600001", {206, 143}, true},
        {9, "600001", {143, 505}, false},
        {0x31, "600001", {143, 401}, false},
        {0x31, "600001", {143, 125}, true},
        {0x21, "600001", {143, 125}, false},
    };
    for (const Case& c : cases) {
        feedtest::QuoteMarketFixture f(ItemClassMarket(c.service));
        ASSERT_EQ(f.init_result(), DM_OK);
        std::vector<feedtest::ItemValue> values;
        for (uint16_t item : c.items) {
            values.push_back({item, item == 143 ? 93100.0 : 1.0});
        }
        EXPECT_EQ(min_store(f, c.symbol)->bIsMinuteRecord(OneRecord(values, 2)), c.minute)
            << "market " << std::hex << int(c.service) << std::dec << " " << c.symbol << " first item "
            << c.items.front();
    }
}

// Markets of trade volumes make a tick when the record carries a volume and the last trade's
// volume (410) in the quote memory is not 0; the 0x31 group when a price comes with a price.
TEST(MarketItemClasses, TickRecordsFollowEachMarketGroup) {
    struct Case {
        std::vector<uint8_t> services;
        std::vector<uint16_t> record;
        double last_volume;  // item 410 in the quote memory
        double last_price;   // item 125 in the quote memory
        bool tick;
    };
    const std::vector<uint8_t> volume_markets = {8, 9, 14, 0x1A, 0x1B, 40, 50, 51};
    const std::vector<uint8_t> price_markets = {0x31, 0x3B, 0x3C, 0x3D, 0x40, 0x63};
    const Case cases[] = {
        {volume_markets, {143, 401}, 300, 10, true},
        {volume_markets, {32770}, 300, 10, true},
        {volume_markets, {143, 401}, 0, 10, false},
        {volume_markets, {143, 125}, 300, 10, false},
        {price_markets, {143, 125}, 300, 10, true},
        {price_markets, {143, 125}, 300, 0, false},
        {price_markets, {143, 401}, 300, 10, false},
        {{0x21}, {143, 125, 401}, 300, 10, false},
    };
    for (const Case& c : cases) {
        for (uint8_t service : c.services) {
            feedtest::QuoteMarketFixture f(ItemClassMarket(service));
            ASSERT_EQ(f.init_result(), DM_OK);
            qvb::ref_ptr<CDMSymbol> symbol = f.symbol("600001");
            // Applied whether or not the symbol is registered (the answer only tells which).
            f.memory("600001")->dmRecvMemoryRecovery(OneRecord({{125, c.last_price}, {410, c.last_volume}}, 2));
            qvb::ref_ptr<CDMTickFile> store;
            ASSERT_EQ(symbol->dmGetTickFile(store, false), DM_OK);
            std::vector<feedtest::ItemValue> values;
            for (uint16_t item : c.record) {
                values.push_back({item, item == 143 ? 93100.0 : 5.0});
            }
            EXPECT_EQ(store->bIsTickRecord(OneRecord(values, 2)), c.tick)
                << "market " << std::hex << int(service) << std::dec << " 410=" << c.last_volume
                << " 125=" << c.last_price << " first item " << c.record.front();
        }
    }
}

}  // namespace
