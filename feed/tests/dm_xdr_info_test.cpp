// Ex-rights and share-capital data: stock.xdr, gstock.gd and allvo.dat read from written files,
// the market's date windows, and forward, backward and restore adjustment against values worked
// out by hand in single precision.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/item_rw.h"
#include "base/record_info.h"
#include "feed/stores/dm_allvo_info.h"
#include "feed/stores/dm_xdr_adjust.h"
#include "feed/stores/dm_xdr_info.h"
#include "feed/tests/memory_fixture.h"
#include "tests/support/install_tree.h"

namespace {

// Shifting puts the low byte first whatever the byte order of the host: 258 becomes 02 01 00 00.
std::string XdrLe32(uint32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<char>(v >> (8 * i));
    }
    return b;
}

std::string XdrLe16(uint16_t v) {
    // The braces choose the string constructor that takes a list of characters. With parentheses
    // the two values would be read as a length and a fill character.
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}

// One stock.xdr record: code, date, cash, shares A, shares B, price, each x 1000.
std::string StockXdrRecord(uint32_t code, uint32_t date, int32_t cash, uint16_t a, uint16_t b, int32_t price) {
    // The fields add up to 4 + 4 + 4 + 2 + 2 + 4 = 20 bytes, so the ten bytes that a test appends
    // are half a record.
    return XdrLe32(code) + XdrLe32(date) + XdrLe32(static_cast<uint32_t>(cash)) + XdrLe16(a) + XdrLe16(b) +
           XdrLe32(static_cast<uint32_t>(price));
}

std::string AllvoRecord(uint8_t flag, uint32_t code, uint32_t date, uint32_t value) {
    // A record takes 13 bytes, one flag byte and three 32-bit numbers, with no padding after the
    // flag.
    return std::string(1, static_cast<char>(flag)) + XdrLe32(code) + XdrLe32(date) + XdrLe32(value);
}

// A line reads code and suffix, date, shares, cash, the last two times 1000, and needs its fourth
// bar. Besides good lines there are ones to be skipped: 600003 lacks the fourth bar, 600004 has a
// letter in its date, one has no code, and 600005 has a suffix that neither exchange uses. A
// skipped line must not stop those after it, which 600006 at the end shows.
const char kGStock[] =
    "# ex-rights of both exchanges\n"
    "\n"
    "600001.sh|20240104|300|500|\n"
    "600002.SH|20240110|100|0|ignored after the fourth bar\n"
    "600003.sh|20240111|300|500\n"
    "000002.SZ|20240112|100|200|\r\n"
    "600004.SH|2024011x|1|1|\n"
    ".SH|20240112|1|1|\n"
    "600005.HK|20240112|1|1|\n"
    "600006.sh|20240301|50|25|\r\n";

// What one code holds after loading: dates and the six values in order.
struct XdrWant {
    std::string code;
    // Left empty when the lookup should find nothing at all, that is, return a null pointer.
    std::vector<XdrData> records;
};

// Extra cash comes before extra shares here, the reverse of a gstock.gd line: 300|500 there is
// written as 0.5f, 0.3f at the end of this call.
XdrData Xdr(uint32_t date, float cash, float a, float b, float price, float extraCash, float extraShares) {
    XdrData d;
    d.date = qvb::xdate(date);
    d.cashPerShare = cash;
    d.sharesPerShareA = a;
    d.sharesPerShareB = b;
    d.pricePerNewShare = price;
    d.extraCashPerShare = extraCash;
    d.extraSharesPerShare = extraShares;
    return d;
}

void ExpectXdr(const std::vector<XdrData>& got, const std::vector<XdrData>& want) {
    // A wrong size ends the helper before the loop can index past the shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(got[i].date, want[i].date);
        EXPECT_FLOAT_EQ(got[i].cashPerShare, want[i].cashPerShare);
        EXPECT_FLOAT_EQ(got[i].sharesPerShareA, want[i].sharesPerShareA);
        EXPECT_FLOAT_EQ(got[i].sharesPerShareB, want[i].sharesPerShareB);
        EXPECT_FLOAT_EQ(got[i].pricePerNewShare, want[i].pricePerNewShare);
        EXPECT_FLOAT_EQ(got[i].extraCashPerShare, want[i].extraCashPerShare);
        EXPECT_FLOAT_EQ(got[i].extraSharesPerShare, want[i].extraSharesPerShare);
    }
}

TEST(CVrekXdrInfo, BothFilesLoadPerMarket) {
    qvtest::InstallTree tree;
    // Two records of one day (added up, the second price kept), one earlier day written after
    // them (sorted), another code, and a short tail that ends the file.
    const std::string stock = StockXdrRecord(600001, 20240104, 500, 200, 0, 0) +
                              StockXdrRecord(600001, 20240104, 100, 100, 50, 3000) +
                              StockXdrRecord(600001, 20231201, -100, 0, 0, 0) +
                              StockXdrRecord(1, 20240301, 250, 0, 0, 0) + std::string(10, '\x01');
    // The same stock.xdr goes to the four services, so differences between the expected lists come
    // from gstock.gd alone.
    for (uint8_t service : {0x1B, 0x0E, 0x1A, 0x08}) {
        tree.write(tree.db(service, "stock.xdr"), stock);
    }
    tree.write(tree.path("DB/gstock.gd"), kGStock);

    // The two stock.xdr records of 20240104 become one: cash 0.5 + 0.1, shares A 0.2 + 0.1, shares
    // B 0.05, price 3.0. The gstock.gd line of that date joins the same record through the two
    // extra fields instead of adding a second one. Code 1 is looked up as 000001, filled with
    // zeros to six digits.
    const std::vector<XdrWant> shanghai = {
        {"600001",
         {Xdr(20231201, -0.1f, 0, 0, 0, 0, 0), Xdr(20240104, 0.5f + 0.1f, 0.2f + 0.1f, 0.05f, 3.0f, 0.5f, 0.3f)}},
        {"000001", {Xdr(20240301, 0.25f, 0, 0, 0, 0, 0)}},
        {"600002", {Xdr(20240110, 0, 0, 0, 0, 0, 0.1f)}},
        {"600006", {Xdr(20240301, 0, 0, 0, 0, 0.025f, 0.05f)}},
        {"600003", {}},
        {"600004", {}},
        {"600005", {}},
        {"000002", {}},
    };
    // The .SH lines do not count for these services, so 600001 keeps its stock.xdr values with
    // both extras at zero, and 000002 appears from the .SZ line only.
    const std::vector<XdrWant> shenzhen = {
        {"600001",
         {Xdr(20231201, -0.1f, 0, 0, 0, 0, 0), Xdr(20240104, 0.5f + 0.1f, 0.2f + 0.1f, 0.05f, 3.0f, 0, 0)}},
        {"000002", {Xdr(20240112, 0, 0, 0, 0, 0.2f, 0.1f)}},
        {"600002", {}},
        {"600006", {}},
    };
    const struct {
        uint8_t service;
        // A reference is enough, since both lists are locals of the test and outlive the table.
        const std::vector<XdrWant>& want;
    } cases[] = {{0x1B, shanghai}, {0x0E, shanghai}, {0x1A, shenzhen}, {0x08, shenzhen}};
    for (const auto& c : cases) {
        SCOPED_TRACE("market " + std::to_string(c.service));
        CVrekXdrInfo info(c.service);
        EXPECT_TRUE(info.bLoadXdrFile());
        for (const XdrWant& w : c.want) {
            SCOPED_TRACE(w.code);
            const std::vector<XdrData>* got = info.FindXdrData(w.code);
            if (w.records.empty()) {
                EXPECT_EQ(got, nullptr);
            } else {
                ASSERT_NE(got, nullptr);
                ExpectXdr(*got, w.records);
            }
        }
    }
}

TEST(CVrekXdrInfo, GStockLines) {
    // Services 27 and 14 take .SH lines and 26 and 8 take .SZ lines, with the suffix in either
    // case. Numbers may have a fraction or a minus sign: 1.5 becomes 0.0015 and -20 becomes -0.02.
    // Text after the fourth bar is ignored, but a missing fourth bar, an empty date or a longer
    // suffix such as .SHA rejects the line.
    const struct {
        const char* line;
        uint8_t service;
        bool ok;
        const char* code;
        uint32_t date;
        float shares;
        float cash;
    } cases[] = {
        {"600001.sh|20240104|300|500|", 27, true, "600001", 20240104, 0.3f, 0.5f},
        {"600001.sh|20240104|300|500|", 14, true, "600001", 20240104, 0.3f, 0.5f},
        {"600001.sh|20240104|300|500|", 26, false, "", 0, 0, 0},
        {"600001.sh|20240104|300|500|", 8, false, "", 0, 0, 0},
        {"600001.sh|20240104|300|500", 27, false, "", 0, 0, 0},
        {"000002.sZ|20240112|1.5|-20|x", 8, true, "000002", 20240112, 0.0015f, -0.02f},
        {"000002.SZ|20240112|1|2|", 27, false, "", 0, 0, 0},
        {"600001|20240104|300|500|", 27, false, "", 0, 0, 0},
        {"600001.SHA|20240104|300|500|", 27, false, "", 0, 0, 0},
        {"600001.SH||300|500|", 27, false, "", 0, 0, 0},
        {"600001.SH|2024 0104|300|500|", 27, false, "", 0, 0, 0},
        {"#600001.SH|20240104|300|500|", 27, false, "", 0, 0, 0},
        {"", 27, false, "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " for " + std::to_string(c.service));
        std::string code;
        XdrData d;
        ASSERT_EQ(CVrekXdrInfo::bParseGStockLine(c.line, c.service, code, d), c.ok);
        // The outputs are looked at just for accepted lines; nothing is required of them after a
        // rejection.
        if (c.ok) {
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(d.date.get_date(), c.date);
            EXPECT_FLOAT_EQ(d.extraSharesPerShare, c.shares);
            EXPECT_FLOAT_EQ(d.extraCashPerShare, c.cash);
            // A gstock.gd line fills the extra fields and leaves the stock.xdr cash at zero, so
            // the two sources can be told apart in one record.
            EXPECT_EQ(d.cashPerShare, 0.0f);
        }
    }
}

TEST(CVrekXdrInfo, AMissingFileLeavesItsPartEmptyAndFails) {
    qvtest::InstallTree tree;
    tree.write(tree.path("DB/gstock.gd"), kGStock);
    CVrekXdrInfo info(0x1B);
    // False means that one of the files was not read, not that there is no data: the records of
    // the other file can be looked up, as the next lines show.
    EXPECT_FALSE(info.bLoadXdrFile()) << "stock.xdr is missing";
    ASSERT_NE(info.FindXdrData("600001"), nullptr);
    ExpectXdr(*info.FindXdrData("600001"), {Xdr(20240104, 0, 0, 0, 0, 0.5f, 0.3f)});

    // Now the files change places, and the same object loads again. The extras 0.5 and 0.3 from
    // the first load must be gone from 600001, and 600002, known only from gstock.gd, must no
    // longer be found.
    tree.write(tree.db(0x1B, "stock.xdr"), StockXdrRecord(600001, 20240104, 500, 0, 0, 0));
    std::remove(tree.path("DB/gstock.gd").c_str());
    EXPECT_FALSE(info.bLoadXdrFile()) << "gstock.gd is missing";
    ExpectXdr(*info.FindXdrData("600001"), {Xdr(20240104, 0.5f, 0, 0, 0, 0, 0)});
    EXPECT_EQ(info.FindXdrData("600002"), nullptr) << "a reload starts empty";
}

TEST(CDMMarket, DividendWindowsAndLoadOnlyForXdrMarkets) {
    qvtest::InstallTree tree;
    const std::string stock = StockXdrRecord(600001, 20230105, 100, 0, 0, 0) +
                              StockXdrRecord(600001, 20240104, 200, 0, 0, 0) +
                              StockXdrRecord(600001, 20240301, 300, 0, 0, 0);
    tree.write(tree.db(0x1B, "stock.xdr"), stock);
    // The second market gets the same file, so its empty answer at the end cannot be put down to
    // missing data.
    tree.write(tree.db(0x31, "stock.xdr"), stock);
    // An empty gstock.gd adds no records, so the dates below come from stock.xdr alone.
    tree.write(tree.path("DB/gstock.gd"), "");
    for (uint8_t service : {0x1B, 0x31}) {
        tree.write_market(qvtest::TwoPeriodMarket(service));
    }
    CDMMarket market(0x1B);
    ASSERT_EQ(market.dmInitialize(), DM_OK);
    // The market date lies between the second and the third record, which lets the first case show
    // where an open end stops.
    market.vSetMarketStatus(0, qvb::xdate(20240201), qvb::xdate());
    // A zero start sets no lower limit, and a zero end stands for the market date 20240201, which
    // leaves out 20240301. Both ends belong to the window: 20240104 to 20240104 still finds its
    // record.
    const struct {
        uint32_t from;
        uint32_t to;
        std::vector<uint32_t> dates;
    } cases[] = {
        {0, 0, {20230105, 20240104}},           // to the market date
        {0, 20991231, {20230105, 20240104, 20240301}},
        {20230106, 20240301, {20240104, 20240301}},
        {20240104, 20240104, {20240104}},
        {20240105, 20240229, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        // Three default records are put in first, so the comparison also shows that the call
        // replaces the contents and does not append.
        std::vector<XdrData> out(3);
        EXPECT_EQ(market.dmGetDividenDataByDate(out, "600001", qvb::xdate(c.from), qvb::xdate(c.to)), DM_OK);
        std::vector<uint32_t> dates;
        for (const XdrData& d : out) {
            dates.push_back(d.date.get_date());
        }
        EXPECT_EQ(dates, c.dates);
    }
    std::vector<XdrData> out(1);
    // A code without records is not an error: the call succeeds and the list is emptied.
    EXPECT_EQ(market.dmGetDividenDataByDate(out, "600002", qvb::xdate(), qvb::xdate()), DM_OK);
    EXPECT_TRUE(out.empty());

    CDMMarket other(0x31);
    ASSERT_EQ(other.dmInitialize(), DM_OK);
    // The end date is far ahead, so the window cannot be what keeps the records out.
    EXPECT_EQ(other.dmGetDividenDataByDate(out, "600001", qvb::xdate(), qvb::xdate(20991231)), DM_OK);
    EXPECT_TRUE(out.empty()) << "a market without ex-rights data reads none";
}

TEST(CAllvoInfo, LookupsBySymbol) {
    qvtest::InstallTree tree;
    // The records are out of date order, and 600001 appears under both flags, so a lookup has to
    // sort by date and keep the flags apart. The 12 bytes at the end are one short of a record and
    // must be dropped.
    tree.write(tree.path("DB/allvo.dat"),
               AllvoRecord(1, 2, 20240301, 150) + AllvoRecord(0, 600001, 20230101, 100000) +
                   AllvoRecord(1, 2, 20220101, 12345) + AllvoRecord(0, 600001, 20220101, 90000) +
                   AllvoRecord(1, 600001, 20220101, 7) + std::string(12, '\x01'));
    CAllvoInfo info;
    ASSERT_TRUE(info.bLoadAllvoFile());
    // Flag 0 answers for services 0x1B and 0x0E, flag 1 for 0x1A and 0x08, and values are
    // hundredths: 12345 becomes 123.45. A well-formed code without records succeeds with an empty
    // list. The call fails for a code that is not a number, for 000000 and for service 0x21.
    const struct {
        CSymbolInfo symbol;
        bool ok;
        std::vector<std::pair<uint32_t, float>> want;
    } cases[] = {
        {{0x1A, "000002"}, true, {{20220101, 123.45f}, {20240301, 1.5f}}},
        {{0x08, "000002"}, true, {{20220101, 123.45f}, {20240301, 1.5f}}},
        {{0x1B, "600001"}, true, {{20220101, 900}, {20230101, 1000}}},
        {{0x0E, "600001"}, true, {{20220101, 900}, {20230101, 1000}}},
        {{0x1A, "600001"}, true, {{20220101, 0.07f}}},
        {{0x1B, "000002"}, true, {}},
        {{0x1B, "999999"}, true, {}},
        {{0x1B, "abc"}, false, {}},
        {{0x1B, "000000"}, false, {}},
        {{0x21, "600001"}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.symbol.service_id) + " " + c.symbol.symbol_id);
        // Two default entries are put in first. The size check also runs for the failing cases, so
        // the list must be emptied there too.
        std::vector<AllvoData> out(2);
        EXPECT_EQ(info.bGetAllvoData(out, c.symbol), c.ok);
        ASSERT_EQ(out.size(), c.want.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].date.get_date(), c.want[i].first);
            EXPECT_FLOAT_EQ(out[i].value, c.want[i].second);
        }
    }
}

TEST(CAllvoInfo, AMissingFileGivesAnEmptyTable) {
    qvtest::InstallTree tree;
    CAllvoInfo info;
    EXPECT_FALSE(info.bLoadAllvoFile());
    std::vector<AllvoData> out(1);
    // After a failed load the lookup still succeeds and finds nothing, so its result does not tell
    // that the file was missing.
    EXPECT_TRUE(info.bGetAllvoData(out, CSymbolInfo(0x1B, "600001")));
    EXPECT_TRUE(out.empty());
}

// Daily bars at two digits: date, open, close, high, low (hundredths).
struct XdrBar {
    // These five 4-byte fields are copied to and from records as raw bytes, so their order must
    // stay that of kXdrBarItems.
    uint32_t date;
    int32_t open;
    int32_t close;
    int32_t high;
    int32_t low;
};

const std::vector<uint16_t> kXdrBarItems = {144, 126, 127, 130, 131};

qvb::recordset XdrBars(const std::vector<XdrBar>& bars) {
    // The layout is built from the item list, and the records are then filled by offset: the date
    // in bytes 0 to 3, the four prices in bytes 4 to 19. A change to the list needs the same
    // change to these offsets.
    qvb::recordset set = CRecordInfo(kXdrBarItems).CreateRecordSet(static_cast<unsigned>(bars.size()));
    set.set_reccount(static_cast<unsigned>(bars.size()));
    for (unsigned i = 0; i < bars.size(); ++i) {
        std::vector<uint8_t> rec(set.get_recsize());
        const int32_t prices[] = {bars[i].open, bars[i].close, bars[i].high, bars[i].low};
        const uint32_t date = bars[i].date;
        std::memcpy(rec.data(), &date, 4);
        std::memcpy(rec.data() + 4, prices, sizeof prices);
        set.set_record(static_cast<int>(i), rec.data());
    }
    return set;
}

std::vector<XdrBar> XdrBarsOf(const qvb::recordset& set) {
    std::vector<XdrBar> out;
    for (unsigned i = 0; i < set.get_reccount(); ++i) {
        XdrBar b{};
        // Copies 20 bytes in one go, which fits as long as a record holds exactly the five items.
        std::memcpy(&b, set.get_record(static_cast<int>(i)), sizeof b);
        out.push_back(b);
    }
    return out;
}

void ExpectXdrBars(const std::vector<XdrBar>& got, const std::vector<XdrBar>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("bar " + std::to_string(want[i].date));
        EXPECT_EQ(got[i].date, want[i].date);
        // Prices are whole hundredths and compared exactly, so a rounding difference of one
        // hundredth fails.
        EXPECT_EQ(got[i].open, want[i].open);
        EXPECT_EQ(got[i].close, want[i].close);
        EXPECT_EQ(got[i].high, want[i].high);
        EXPECT_EQ(got[i].low, want[i].low);
    }
}

// Prices fall on the two record dates, 20240104 and 20240108, which are themselves bars, so the
// cases show on which side of a record its own day lies.
const std::vector<XdrBar> kXdrDaily = {
    {20240102, 1000, 1010, 1020, 990}, {20240103, 1010, 1030, 1040, 1000}, {20240104, 900, 910, 920, 880},
    {20240105, 905, 915, 925, 895},    {20240108, 800, 810, 820, 790},
};
// s = 0.2, h = 0.5; then s = 0.3, h = 0.1 - 3.0 x 0.3 + 0.05 = -0.75.
const std::vector<XdrData> kXdrEvents = {
    Xdr(20240104, 0.5f, 0.2f, 0, 0, 0, 0),
    Xdr(20240108, 0.1f, 0.1f, 0.2f, 3.0f, 0.05f, 0),
};

TEST(XdrAdjust, ForwardAndBackwardInSinglePrecision) {
    // Worked out step by step in single precision, e.g. forward 20240103's close:
    // (10.30 - 0.5) / 1.2 = 8.1667, then (8.1667 + 0.75) / 1.3 = 6.859 -> 686; backward 20240108's
    // close: 8.10 x 1.56 - 0.4 = 12.236 -> 1224.
    const struct {
        const char* name;
        // Both functions have this signature, so one table can drive them. The last argument is
        // the number of digits, 2 for these bars.
        void (*adjust)(qvb::recordset&, const std::vector<XdrData>&, uint8_t);
        std::vector<XdrData> events;
        std::vector<XdrBar> want;
    } cases[] = {
        {"forward",
         &XdrPriceForward,
         kXdrEvents,
         {{20240102, 667, 673, 679, 660},
          {20240103, 673, 686, 692, 667},
          {20240104, 750, 758, 765, 735},
          {20240105, 754, 762, 769, 746},
          {20240108, 800, 810, 820, 790}}},
        {"backward",
         &XdrPriceBackward,
         kXdrEvents,
         {{20240102, 1000, 1010, 1020, 990},
          {20240103, 1010, 1030, 1040, 1000},
          {20240104, 1130, 1142, 1154, 1106},
          {20240105, 1136, 1148, 1160, 1124},
          {20240108, 1208, 1224, 1239, 1192}}},
        {"forward without events", &XdrPriceForward, {}, kXdrDaily},
        {"backward without events", &XdrPriceBackward, {}, kXdrDaily},
        // A record whose shares add up to -1 cannot be applied; the others still are.
        {"forward past a record of 1 + s = 0",
         &XdrPriceForward,
         {Xdr(20240103, 0.5f, -1.0f, 0, 0, 0, 0), kXdrEvents[1]},
         {{20240102, 827, 835, 842, 819},
          {20240103, 835, 850, 858, 827},
          {20240104, 750, 758, 765, 735},
          {20240105, 754, 762, 769, 746},
          {20240108, 800, 810, 820, 790}}},
        {"backward past a record of 1 + s = 0",
         &XdrPriceBackward,
         {Xdr(20240103, 0.5f, -1.0f, 0, 0, 0, 0)},
         kXdrDaily},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Adjusting changes the set in place, so each case starts from a fresh copy of the daily
        // bars.
        qvb::recordset bars = XdrBars(kXdrDaily);
        // Forward changes the bars before a record's date and leaves that day alone: 20240104's
        // close goes through the second record only, (9.10 + 0.75) / 1.3 = 7.577, stored as 758.
        // Backward changes the bars from the date on: the same close becomes 9.10 x 1.2 + 0.5 =
        // 11.42. When the first record is skipped, 20240103's close is (10.30 + 0.75) / 1.3 =
        // 8.50.
        c.adjust(bars, c.events, 2);
        ExpectXdrBars(XdrBarsOf(bars), c.want);
    }
}

TEST(XdrAdjust, RestoreTakesTheOpenBackThroughTheRecordsInsideTheBar) {
    // Weekly bars: date, first date (32774), open, close, high, low, high and low corrections.
    const std::vector<uint16_t> items = {144, 32774, 126, 127, 130, 131, 32772, 32773};
    // Eight 4-byte fields in the order of items. Whole structs are copied into the records and
    // back, so the two must be changed together.
    struct Week {
        uint32_t date;
        uint32_t first;
        int32_t open;
        int32_t close;
        int32_t high;
        int32_t low;
        int32_t highFix;
        int32_t lowFix;
    };
    // A record counts for a bar when its date is after the bar's first day and not after its last.
    // The bars share the same prices except for the first, so the differences in the result come
    // from the dates alone.
    const std::vector<Week> weeks = {
        {20231229, 20231225, 1000, 1010, 1020, 990, 7, -3},   // before every record
        {20240105, 20240102, 800, 810, 820, 790, 30, -20},    // holds 20240104 (not its first day)
        {20240112, 20240104, 800, 810, 820, 790, 30, -20},    // starts on 20240104: only 20240108
        {20240119, 20240102, 800, 810, 820, 790, 30, -20},    // holds both
    };
    qvb::recordset set = CRecordInfo(items).CreateRecordSet(static_cast<unsigned>(weeks.size()));
    set.set_reccount(static_cast<unsigned>(weeks.size()));
    for (unsigned i = 0; i < weeks.size(); ++i) {
        set.set_record(static_cast<int>(i), &weeks[i]);
    }
    // For a bar that holds a record, the open is taken back and the corrections are added to the
    // extremes: high 820 + 30 = 850, low 790 - 20 = 770. The close stays at 810. The first week
    // holds no record, so its corrections 7 and -3 are not applied and its prices stay as they
    // were.
    XdrRestoreBars(set, kXdrEvents, 2);
    // 8.00 through 20240104 alone: 8 x 1.2 + 0.5 = 10.10; through 20240108 alone:
    // 8 x 1.3 - 0.75 = 9.65; through both (newest first): 9.65 x 1.2 + 0.5 = 12.08.
    const std::vector<Week> want = {
        {20231229, 20231225, 1000, 1010, 1020, 990, 7, -3},
        {20240105, 20240102, 1010, 810, 850, 770, 30, -20},
        {20240112, 20240104, 965, 810, 850, 770, 30, -20},
        {20240119, 20240102, 1208, 810, 850, 770, 30, -20},
    };
    for (unsigned i = 0; i < want.size(); ++i) {
        Week got{};
        // The record is copied out into a Week, so the prices can be compared by name as whole
        // hundredths.
        std::memcpy(&got, set.get_record(static_cast<int>(i)), sizeof got);
        SCOPED_TRACE("week " + std::to_string(want[i].date));
        EXPECT_EQ(got.open, want[i].open);
        EXPECT_EQ(got.close, want[i].close);
        EXPECT_EQ(got.high, want[i].high);
        EXPECT_EQ(got.low, want[i].low);
    }
}

}  // namespace
