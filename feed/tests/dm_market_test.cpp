// Markets built from their Sys files: sections, symbols, times, layouts and minute positions.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fstr.h"
#include "base/rsfile.h"
#include "feed/stores/dm_log.h"
#include "feed/stores/dm_market.h"
#include "feed/tests/main_log_fixture.h"
#include "platform/sys/profile.h"
#include "platform/sys/tick.h"
#include "tests/support/install_tree.h"

namespace {

// These tests check how a CDMMarket is built from its Sys files and how it answers questions about
// sections, symbols, layouts and trading minutes. Most write a market into their own install tree,
// change a file where a failure is wanted, and only then call dmInitialize, which does the
// reading; the queries follow. The service byte appears in hex in the file names, so 0x31 belongs
// to SEC_31, SYM_31 and CONFIG_31.INI. The text parsers are tested directly without a market, and
// the last test checks the install tree's own writer of static quotes.
constexpr uint8_t kDay = 0x31;
constexpr uint8_t kNight = 0x32;
constexpr uint8_t kNoTick = 0x33;

std::vector<std::string> Ids(const CDMMarket& market) {
    std::vector<std::string> ids;
    market.bGetSymbolID(ids);
    return ids;
}

std::vector<uint16_t> Items(const CRecordInfo& layout) {
    std::vector<uint16_t> items;
    layout.GetItemnoVec(items);
    return items;
}

using feedtest::MainLog;

// Ids are ordered as text, so index 000001 comes before the stocks whatever its section is.
TEST(CDMMarket, LoadsSectionsAndSymbolsInIdOrder) {
    qvtest::InstallTree tree;
    tree.write_market(qvtest::TwoPeriodMarket(kDay));
    CDMMarket market(kDay);
    ASSERT_EQ(market.dmInitialize(), DM_OK);

    EXPECT_EQ(market.GetShortName(), "Day");
    EXPECT_EQ(market.GetExchangeName(), "Day Exchange");
    EXPECT_EQ(Ids(market), (std::vector<std::string>{"000001", "600001", "600002", "600003"}));

    std::vector<unsigned char> section_ids;
    std::vector<std::string> section_names;
    ASSERT_EQ(market.dmGetSection(section_ids, section_names), DM_OK);
    EXPECT_EQ(section_ids, (std::vector<unsigned char>{1, 9}));
    EXPECT_EQ(section_names, (std::vector<std::string>{"Stocks", "Index"}));

    qvb::ref_ptr<CDMSymbol> index;
    ASSERT_EQ(market.dmGetSymbol("000001", index), DM_OK);
    EXPECT_TRUE(index->IsIndex());
    EXPECT_EQ(index->GetPriceItemNo(), 505);
    EXPECT_EQ(index->GetPriceDigits(), 3);
    EXPECT_EQ(index->GetName(), "Index");
    EXPECT_EQ(index->GetMarket(), &market);
    qvb::ref_ptr<CDMSymbol> stock;
    ASSERT_EQ(market.dmGetSymbol("600002", stock), DM_OK);
    EXPECT_FALSE(stock->IsIndex());
    EXPECT_EQ(stock->GetPriceItemNo(), 125);
    EXPECT_EQ(stock->GetPriceDigits(), 2);
    EXPECT_EQ(stock->GetSectionID(), 1);
    EXPECT_EQ(market.dmGetSymbol("600009", stock), DM_NOT_FOUND);
    // A failed lookup also empties the caller's pointer, which still held 600002 from the call
    // before. It must not be taken for the symbol asked for.
    EXPECT_FALSE(stock);

    // Found ids are added behind what the vector already holds, so a caller that reuses one has to
    // clear it first, as is done below.
    std::vector<std::string> ids{"kept"};
    std::vector<std::string> names;
    EXPECT_EQ(market.dmGetSectionSymbolID(ids, names, 1), DM_OK);
    EXPECT_EQ(ids, (std::vector<std::string>{"kept", "600001", "600002", "600003"}));
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    ids.clear();
    EXPECT_EQ(market.dmGetSectionSymbolID(ids, 9), DM_OK);
    EXPECT_EQ(ids, (std::vector<std::string>{"000001"}));
    ids.clear();
    // Section 0 stands for the whole market: the three stocks and the index.
    EXPECT_EQ(market.dmGetSectionSymbolID(ids, 0), DM_OK);
    EXPECT_EQ(ids.size(), 4u);

    std::string name;
    EXPECT_EQ(market.dmGetSectionName(9, name), DM_OK);
    EXPECT_EQ(name, "Index");
    EXPECT_EQ(market.dmGetSectionName(2, name), DM_FAILED);
}

// Duplicates are treated in opposite ways: the first record of a section id stays, but the last
// record of a symbol id replaces the earlier one. Ids that are empty or look like paths, and
// symbols of a section that is not listed, are left out. Of the seven records only 600001 joins.
TEST(CDMMarket, SymbolFileRulesDecideWhatJoinsTheMarket) {
    qvtest::InstallTree tree;
    qvtest::MarketFiles m = qvtest::TwoPeriodMarket(kDay);
    m.sections.push_back({1, "Later", 4});  // the first record of an id wins
    m.symbols = {
        {"600001", "Alpha", 1, 0},  {"", "Empty", 1, 0},   {"600002", "Beta", 5, 0},  // unknown section
        {"..", "Up", 1, 0},         {"a/b", "Deep", 1, 0}, {"a\\b", "Back", 1, 0},
        {"600001", "Alpha2", 9, 1},  // replaces the first record of the id
    };
    tree.write_market(m);
    const MainLog log(tree);
    CDMMarket market(kDay);
    ASSERT_EQ(market.dmInitialize(), DM_OK);

    EXPECT_EQ(Ids(market), (std::vector<std::string>{"600001"}));
    qvb::ref_ptr<CDMSymbol> symbol;
    ASSERT_EQ(market.dmGetSymbol("600001", symbol), DM_OK);
    // The later record replaces name, section and index flag together, so the symbol has turned
    // from a stock into an index.
    EXPECT_EQ(symbol->GetName(), "Alpha2");
    EXPECT_TRUE(symbol->IsIndex());
    std::string name;
    ASSERT_EQ(market.dmGetSectionName(1, name), DM_OK);
    EXPECT_EQ(name, "Stocks");

    // The table lists the file as it is, whatever the sections say; only empty ids are left out.
    std::vector<std::string> ids;
    std::vector<std::string> names;
    // This table is a plain listing of the file: six of the seven records, with 600001 twice and
    // the refused ids included.
    ASSERT_TRUE(market.bGetSymbolIDTable(ids, names));
    EXPECT_EQ(ids, (std::vector<std::string>{"600001", "600002", "..", "a/b", "a\\b", "600001"}));
    EXPECT_EQ(names.back(), "Alpha2");

    // Refused ids are named in the log in brackets, so that a symbol missing from a market can be
    // traced to its record.
    const std::string text = log.text();
    EXPECT_NE(text.find("[..]"), std::string::npos) << text;
    EXPECT_NE(text.find("[a/b]"), std::string::npos) << text;
}

// Initialization tells a file that is not there (open failed) from one that is there but yields no
// data. A folder under the file's name produces the second case.
TEST(CDMMarket, SectionAndSymbolFileFailures) {
    struct Case {
        const char* name;
        const char* sec;  // "missing", "folder" (unreadable) or "ok"
        const char* sym;
        DMRESULT expected;
    } cases[] = {
        {"no section file", "missing", "ok", DM_FILE_OPEN_FAILED},
        {"no symbol file", "ok", "missing", DM_FILE_OPEN_FAILED},
        {"section file unreadable", "folder", "ok", DM_FILE_NO_DATA},
        {"symbol file unreadable", "ok", "folder", DM_FILE_NO_DATA},
    };
    for (const Case& c : cases) {
        qvtest::InstallTree tree;
        tree.write_market(qvtest::TwoPeriodMarket(kDay));
        const std::pair<const char*, const char*> files[] = {{c.sec, "SEC_31"}, {c.sym, "SYM_31"}};
        for (const auto& [how, file] : files) {
            const std::string path = tree.market_sys(kDay, file);
            // The file is removed in the folder case as well, because a folder cannot be created
            // while the name is taken.
            if (std::string(how) != "ok") {
                std::filesystem::remove(path);
            }
            if (std::string(how) == "folder") {
                std::filesystem::create_directory(path);
            }
        }
        CDMMarket market(kDay);
        EXPECT_EQ(market.dmInitialize(), c.expected) << c.name;
    }
}

// Each row damages one key of a good configuration. The market must then fail as a whole, not run
// with a default, and the log must name the key.
TEST(CDMMarket, ConfigurationFailuresFailTheMarket) {
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        // A null value makes WritePrivateProfileString delete the key. Without SECTION_1 the
        // market has no period, even though SECTION_2 is still there. In the repeated item row,
        // 0x7D is 125 in hex and so clashes with the 125 before it.
        const char* value;
    } cases[] = {
        {"missing close time", "TIME", "CLOSE_TIME", nullptr},
        {"bad pre-open time", "TIME", "PREOPEN_TIME", "9.15"},
        {"period without '-'", "TIME", "SECTION_2", "13:00"},
        {"period with a bad half", "TIME", "SECTION_1", "09:30-11:75"},
        {"no period", "TIME", "SECTION_1", nullptr},
        {"repeated item number", "ITEMNO", "MIN", "143,125,0x7D"},
        {"unknown item number", "ITEMNO", "HIS_DAILY", "144,9999"},
    };
    for (const Case& c : cases) {
        qvtest::InstallTree tree;
        tree.write_market(qvtest::TwoPeriodMarket(kDay));
        const std::string config = tree.market_sys(kDay, "CONFIG_31.INI");
        ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, config.c_str()));
        const MainLog log(tree);
        CDMMarket market(kDay);
        // Starts as DM_OK so that an exception, which would skip the assignment, cannot pass for
        // the expected failure.
        DMRESULT result = DM_OK;
        EXPECT_NO_THROW(result = market.dmInitialize()) << c.name;
        EXPECT_EQ(result, DM_FAILED) << c.name;
        EXPECT_NE(log.text().find(c.key), std::string::npos) << c.name << ": " << log.text();
    }
}

// A carriage return left at the end of a value would make a time invalid, as the hour and minute
// parser refuses trailing characters, and could turn an empty item list into a token.
TEST(CDMMarket, ConfigurationWithCrLfLineEnds) {
    qvtest::InstallTree tree;
    qvtest::MarketFiles m = qvtest::TwoPeriodMarket(kDay);
    std::string crlf;
    // Each newline becomes a CR LF pair and every other character is copied as it is.
    for (char ch : m.config) {
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    }
    m.config = crlf;
    tree.write_market(m);
    CDMMarket market(kDay);
    ASSERT_EQ(market.dmInitialize(), DM_OK);
    EXPECT_EQ(market.GetExchangeName(), "Day Exchange");
    CSectionTime sessions;
    market.dmGetSectionTime(sessions);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[1].second.get_time(), 150000u);
    EXPECT_EQ(Items(market.GetRecordInfo(DML_BUYSIGNAL)), std::vector<uint16_t>{});
    // Items keep the order of the configuration. Here 144 stands before 143, so a sorted result
    // would be wrong.
    EXPECT_EQ(Items(market.GetRecordInfo(DML_HIS_1M_MI)), (std::vector<uint16_t>{144, 143, 505}));
}

// Blanks may stand before a number but not after it, and missing minutes count as 0, so "9:" is
// 9:00. Hours end at 23 and minutes at 59. Seconds are not accepted, and an hour too large for an
// integer is refused instead of wrapping round.
TEST(CDMMarket, HourMinuteTexts) {
    struct Case {
        const char* text;
        bool ok;
        // The expected time as HHMMSS with the seconds at 0: 9:05 is 90500.
        uint32_t time;
    } cases[] = {
        {"9:30", true, 93000}, {"09:30", true, 93000},
        {"9:", true, 90000},   {" 9: 5", true, 90500},
        {"0:00", true, 0},     {"23:59", true, 235900},
        {"24:00", false, 0},   {"9:60", false, 0},
        {"9:30 ", false, 0},   {"9 :30", false, 0},
        {"930", false, 0},     {"-1:30", false, 0},
        {"9:30:00", false, 0}, {"99999999999999999999:00", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        // Starts from a value no row expects, so a parser that reports success without storing a
        // time is caught.
        qvb::xtime out(123456);
        EXPECT_EQ(CDMMarket::bParseHourMinute(c.text, out), c.ok) << "[" << c.text << "]";
        if (c.ok) {
            EXPECT_EQ(out.get_time(), c.time) << "[" << c.text << "]";
        }
    }
}

// Blanks, commas and dots separate tokens, and empty ones are skipped. Numbers follow the C
// prefixes: 0x7D is hex and 0175 octal, both 125. A token is dropped unless it is wholly a number
// from 1 to 65535, so 08 (no octal digit), 0x (no digits) and 12a (trailing letter) all go,
// without spoiling the rest of the list.
TEST(CDMMarket, ItemNumberTokens) {
    struct Case {
        const char* value;
        std::vector<uint16_t> items;
    } cases[] = {
        {"125,abc 129", {125, 129}},
        {"0x7D", {125}},
        {"0175", {125}},
        {"125.126,,  127", {125, 126, 127}},
        {"0 65535 65536 -5 08 0x 12a", {65535}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDMMarket::ParseItemList(c.value), c.items) << "[" << c.value << "]";
    }
}

// A market without tick items still has TMK layouts, made of item 143 and the price item: 125 for
// ordinary symbols, 505 for indexes.
TEST(CDMMarket, LayoutsByKindAndTheTmkLayouts) {
    qvtest::InstallTree tree;
    tree.write_market(qvtest::NoTickMarket(kNoTick));
    CDMMarket market(kNoTick);
    ASSERT_EQ(market.dmInitialize(), DM_OK);
    EXPECT_TRUE(market.GetRecordInfo(DML_TICK).IsEmpty());
    EXPECT_TRUE(market.GetRecordInfo(DML_TICK_MI).IsEmpty());
    EXPECT_EQ(Items(market.GetRecordInfo(DML_TMK)), (std::vector<uint16_t>{143, 125}));
    EXPECT_EQ(Items(market.GetRecordInfo(DML_TMK_MI)), (std::vector<uint16_t>{143, 505}));
    EXPECT_EQ(Items(market.GetRecordInfo(DML_STATICMEMORY)), (std::vector<uint16_t>{127, 1018, 2020}));

    // An empty id is allowed and treated as an ordinary symbol, while an unknown one is refused.
    // The items below show the same choice.
    EXPECT_TRUE(market.bIsTAMinAllow(""));
    EXPECT_TRUE(market.bIsTAMinAllow("000001"));
    EXPECT_FALSE(market.bIsTAMinAllow("999999"));
    std::vector<unsigned short> items;
    ASSERT_TRUE(market.bGetMinItemNo(items, "000001"));
    EXPECT_EQ(items, (std::vector<unsigned short>{143, 505}));
    // The vector still holds the index's items here, and the result must replace them, unlike the
    // symbol id lists, which grow.
    ASSERT_TRUE(market.bGetMinItemNo(items, ""));
    EXPECT_EQ(items, (std::vector<unsigned short>{143, 125}));
    EXPECT_FALSE(market.bGetMinItemNo(items, "999999"));
}

// Only 1 moves forward; 0 and 2 both move back. The list is a ring, so the step before the first
// symbol gives the last. An unknown id leaves the caller's text as it was.
TEST(CDMMarket, PreviousAndNextSymbolWrap) {
    qvtest::InstallTree tree;
    tree.write_market(qvtest::TwoPeriodMarket(kDay));
    CDMMarket market(kDay);
    ASSERT_EQ(market.dmInitialize(), DM_OK);
    struct Case {
        const char* id;
        unsigned char next;
        DMRESULT result;
        const char* expected;
    } cases[] = {
        {"000001", 0, DM_OK, "600003"},           {"000001", 1, DM_OK, "600001"},
        {"600003", 1, DM_OK, "000001"},           {"600002", 2, DM_OK, "600001"},
        {"600009", 1, DM_NOT_FOUND, "unchanged"},
    };
    for (const Case& c : cases) {
        std::string out = "unchanged";
        EXPECT_EQ(market.dmGetPrevNextSymbolID(out, c.id, c.next), c.result) << c.id;
        EXPECT_EQ(out, c.expected) << c.id << " next " << int(c.next);
    }
}

// The periods 09:30 to 11:30 and 13:00 to 15:00 have 120 minutes each. Positions run through
// without a gap, so 11:29 is 119 and 13:00 is 120.
TEST(CDMMarket, MinutePositionsOfADayMarket) {
    qvtest::InstallTree tree;
    tree.write_market(qvtest::TwoPeriodMarket(kDay));
    CDMMarket market(kDay);
    ASSERT_EQ(market.dmInitialize(), DM_OK);
    EXPECT_FALSE(market.bIsOvernight());
    EXPECT_EQ(market.iGetTotalMinCount(), 240);
    const std::pair<uint32_t, int> by_time[] = {
        {91000, -1},   {92000, 0},    {93000, 0},    {112900, 119}, {113000, 119}, {120000, 119},
        {130000, 120}, {130100, 121}, {145959, 239}, {150000, 239}, {160000, 239}, {93059, 0},
    };
    // Before the pre-open at 9:15 there is no position. From then until the opening it is 0, the
    // break stays on 119 and times after the close stay on 239. Seconds are ignored: 9:30:59 is
    // still minute 0.
    for (const auto& [time, pos] : by_time) {
        EXPECT_EQ(market.iGetMinPosByTradeTime(time), pos) << time;
    }
    // Times are held as signed 64-bit values so that -1 can mark a position with no time. The end
    // of a period has no position of its own, so 239 is 14:59 and 240 is out of range.
    const std::pair<unsigned, int64_t> by_pos[] = {
        {0, 93000}, {119, 112900}, {120, 130000}, {239, 145900}, {240, -1}};
    for (const auto& [pos, time] : by_pos) {
        qvb::xtime out;
        EXPECT_EQ(market.bGetMinTradeTimeByPos(pos, out), time >= 0) << pos;
        if (time >= 0) {
            EXPECT_EQ(out.get_time(), static_cast<uint32_t>(time)) << pos;
        }
    }
    CMarketTime times;
    market.dmGetMarketTime(times);
    EXPECT_EQ(times.preopen.get_time(), 91500u);
    EXPECT_EQ(times.closemarket.get_time(), 150500u);
}

// The single session from 21:00 to 02:30 has 330 minutes, and the count must run on across
// midnight: 23:59 is 179 and 00:00 is 180.
TEST(CDMMarket, MinutePositionsOfAnOvernightMarket) {
    qvtest::InstallTree tree;
    tree.write_market(qvtest::OvernightMarket(kNight));
    CDMMarket market(kNight);
    ASSERT_EQ(market.dmInitialize(), DM_OK);
    EXPECT_TRUE(market.bIsOvernight());
    EXPECT_EQ(market.iGetTotalMinCount(), 330);
    const std::pair<uint32_t, int> by_time[] = {
        {200000, -1}, {30000, -1},  {205600, 0},  {210000, 0},  {235900, 179},
        {0, 180},     {10000, 240}, {22900, 329}, {23000, 329},
    };
    // Unlike in the day market, a time well after the end, such as 03:00, has no position. The end
    // itself, 02:30, still falls on the last minute, 329.
    for (const auto& [time, pos] : by_time) {
        EXPECT_EQ(market.iGetMinPosByTradeTime(time), pos) << time;
    }
    const std::pair<unsigned, int64_t> by_pos[] = {{0, 210000},  {179, 235900}, {180, 0},
                                                   {240, 10000}, {329, 22900},  {330, -1}};
    // Position 180 has the valid time 0, so success has to be read from the return value and not
    // from the time.
    for (const auto& [pos, time] : by_pos) {
        qvb::xtime out;
        EXPECT_EQ(market.bGetMinTradeTimeByPos(pos, out), time >= 0) << pos;
        if (time >= 0) {
            EXPECT_EQ(out.get_time(), static_cast<uint32_t>(time)) << pos;
        }
    }
}

// Runs against the configuration in the build folder instead of the fixtures, so a mistake in the
// delivered files fails here.
TEST(CDMMarket, TheShippedConfigurationLoadsBothMarkets) {
    const char* build = std::getenv("QV_TEST_BUILD_DIR");
    // A null pointer must not reach the std::string below, so the test ends here if the variable
    // is not set.
    ASSERT_NE(build, nullptr);
    qvtest::InstallTree tree;
    // Files the tree already has under Sys are overwritten, so the delivered ones win.
    std::filesystem::copy(
        std::string(build) + "/Sys", tree.path("Sys"),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);

    char services[64] = {};
    GetPrivateProfileString("CONFIG", "SERVICE", "", services, sizeof services, tree.sys("QVDM.INI").c_str());
    EXPECT_STREQ(services, "1A 1B");

    struct Case {
        uint8_t service;
        std::vector<unsigned char> a_share_sections;
    } cases[] = {{0x1A, {1, 2, 48}}, {0x1B, {7}}};
    for (const Case& c : cases) {
        CDMMarket market(c.service);
        ASSERT_EQ(market.dmInitialize(), DM_OK) << int(c.service);
        EXPECT_FALSE(market.GetShortName().empty());
        EXPECT_EQ(market.iGetTotalMinCount(), 240);
        EXPECT_EQ(market.iGetMinPosByTradeTime(130000), 120);
        EXPECT_FALSE(market.GetCalendar().first_day().isempty());
        // 1 October 2026 is a Thursday, so only a holiday entry, not the weekend rule, can close
        // it.
        EXPECT_FALSE(market.GetCalendar().bIsTradeDay(20261001));
        for (unsigned char section : c.a_share_sections) {
            std::vector<std::string> ids;
            market.dmGetSectionSymbolID(ids, section);
            EXPECT_FALSE(ids.empty()) << int(c.service) << " section " << int(section);
        }
        // Goes through the layouts numbered below DML_BUYSIGNAL, which must all have items. The
        // buy signal layout is left out, since it may be empty.
        for (unsigned layout = 0; layout < DML_BUYSIGNAL; ++layout) {
            EXPECT_FALSE(market.GetRecordInfo(static_cast<DMLayout>(layout)).IsEmpty()) << layout;
        }
    }
    CDMMarket sh(0x1B);
    ASSERT_EQ(sh.dmInitialize(), DM_OK);
    qvb::ref_ptr<CDMSymbol> index;
    ASSERT_EQ(sh.dmGetSymbol("000001", index), DM_OK);
    EXPECT_TRUE(index->IsIndex());
}

// Only item 127 is passed in, yet the file also carries the symbol id as item 1018, because the
// writer adds that field itself.
TEST(InstallTree, WritesStaticQuoteFilesAsRecordSetFiles) {
    qvtest::InstallTree tree;
    tree.write_statmem(kDay, {127}, {{"600001", {1234}}, {"000001", {56789}}});
    qvb::rsfile file;
    ASSERT_TRUE(file.open(tree.db(kDay, "STATMEM.RS").c_str()));
    ASSERT_EQ(file.get_reccount(), 2u);
    const qvb::fieldinfo* id = file.get_fieldinfobyitem(1018);
    const qvb::fieldinfo* close = file.get_fieldinfobyitem(127);
    ASSERT_NE(id, nullptr);
    ASSERT_NE(close, nullptr);
    // Records count from 0, so this is the second one. Finding 000001 there shows that the writer
    // keeps the given order and does not sort.
    ASSERT_TRUE(file.moveto(1));
    EXPECT_EQ(qvb::fstr_read(file.get_record() + id->offset, id->length), "000001");
    int32_t value = 0;
    // The field's offset need not be aligned for an integer, so the four bytes are copied out.
    std::memcpy(&value, file.get_record() + close->offset, 4);
    EXPECT_EQ(value, 56789);
}

}  // namespace
