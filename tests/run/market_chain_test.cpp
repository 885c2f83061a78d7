// The shipped markets as the terminal's market-data module loads them from the build's Sys, logged
// on to the quote simulator's market mode: every symbol of the readable tables is known in its
// section, registered symbols quote within their limits, and the daily history arrives whole.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/event_queue.h"
#include "feed/dm_api.h"
#include "feed/dm_intraday_api.h"
#include "feed/dm_market_api.h"
#include "feed/dm_memory_api.h"
#include "feed/dms_api.h"
#include "feed/nm_api.h"
#include "feed/session/messages/data_events.h"
#include "feed/tests/exports/export_fixture.h"
#include "platform/sys/codepage.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"
#include "qv_event_codes.h"
#include "tests/support/checkout_paths.h"

namespace {

std::string DistTables() {
    return qvtest::SourceDir() + "/dist/tables";
}

// One row of a readable symbol table: id, name (UTF-8), section.
struct TableSymbol {
    std::string id;
    std::string name;
    int section = 0;
};

std::vector<TableSymbol> table_symbols(const std::string& market) {
    std::ifstream in(DistTables() + "/00" + market + "/SYM_" + market + ".txt");
    std::vector<TableSymbol> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream cells(line);
        TableSymbol s;
        if (cells >> s.id >> s.name >> s.section && s.id[0] != '#')
            out.push_back(s);
    }
    return out;
}

class SimulatedMarket : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(
            qvtest::BuildDir() + "/Sys", tree_.path("Sys"),
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(sim_.Start(exporttest::Keys(), {"--market", "--rate", "10", "--tables", DistTables(),
                                                    "--holidays", qvtest::BuildDir() + "/Sys"}))
            << sim_.LastError();
        qvtest::WriteFile(tree_.sys("QVSOCK.INI"), exporttest::SockIni(sim_));
        ASSERT_TRUE(DM_bInitialize());
    }
    void TearDown() override {
        NM_CloseNetPlatform();
        DM_bUninitialize();
        sim_.Stop();
    }

    bool LogOn() {
        if (!NM_InitNetPlatform("anyone", "anything", "1", "1.0.0"))
            return false;
        qvb::ref_ptr<CEventBase> e = exporttest::NextEvent({QVEV_LOGON_RECOVERY, QVEV_DISCONNECT});
        return e && e->type_code == QVEV_LOGON_RECOVERY;
    }

    qvtest::InstallTree tree_;
    qvtest::QuoteSim sim_;
};

TEST_F(SimulatedMarket, EverySymbolOfTheTablesIsKnownInItsSection) {
    struct Case {
        unsigned char service;
        const char* market;
        std::vector<unsigned char> sections;
    };
    const Case cases[] = {{0x1A, "1A", {1, 2, 16, 48}}, {0x1B, "1B", {7, 16}}};
    for (const Case& c : cases) {
        const std::vector<TableSymbol> table = table_symbols(c.market);
        ASSERT_GE(table.size(), 150u) << c.market;
        std::vector<unsigned char> ids;
        std::vector<std::string> names;
        ASSERT_TRUE(DM_bGetSection(ids, names, c.service)) << c.market;
        EXPECT_EQ(ids, c.sections) << c.market;
        size_t known = 0;
        for (unsigned char section : ids) {
            std::vector<std::string> symbols, symbol_names;
            ASSERT_TRUE(DM_bGetSectionSymbolID(symbols, symbol_names, c.service, section));
            known += symbols.size();
            for (size_t i = 0; i < symbols.size(); ++i) {
                bool listed = false;
                for (const TableSymbol& t : table)
                    listed |= t.id == symbols[i] && t.section == section && qvp::Utf8ToGbk(t.name) == symbol_names[i];
                EXPECT_TRUE(listed) << c.market << " " << symbols[i] << " in section " << int(section);
            }
        }
        EXPECT_EQ(known, table.size()) << c.market;
    }
}

// A new user's watch list is the shipped template: 30 symbols of the markets in the block 自选股;
// the user's own blocks start from their shipped template, empty.
TEST_F(SimulatedMarket, ANewUsersWatchListHoldsThirtyKnownSymbols) {
    std::filesystem::copy(
        qvtest::BuildDir() + "/DB", tree_.path("DB"),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    ASSERT_FALSE(std::filesystem::exists(tree_.path("DB/SelfSymbol.dbf")));
    ASSERT_FALSE(std::filesystem::exists(tree_.path("DB/SelfBlock.dbf")));
    DMS_InitBlock();  // Block.dbf is not shipped
    ASSERT_TRUE(std::filesystem::exists(tree_.path("DB/SelfSymbol.dbf"))) << "the template was not copied";
    EXPECT_EQ(qvtest::ReadFile(tree_.path("DB/SelfBlock.dbf")), qvtest::ReadFile(tree_.path("DB/SSB_M.dbf")))
        << "the own blocks' template was not copied";
    std::vector<std::string> own{"stale"};
    DMS_GetBlockName(kBlockTypeSelfBlock, own);
    EXPECT_TRUE(own.empty());
    std::vector<CSymbolInfo> symbols;
    ASSERT_EQ(DMS_GetBlockSymbol(kBlockTypeSelfSymbol, kBlockTypeSelfSymbol, symbols), 0);
    EXPECT_EQ(symbols.size(), 30u);
    for (const CSymbolInfo& s : symbols) {
        std::string name;
        EXPECT_EQ(DM_GetSymbolName(s, name), 0) << int(s.service_id) << " " << s.symbol_id;
    }
}

TEST_F(SimulatedMarket, RegisteredSymbolsQuoteWithinTheirLimitsAndHistoryArrivesWhole) {
    ASSERT_TRUE(LogOn());
    std::vector<std::string> ids;
    ASSERT_TRUE(DM_bGetSectionSymbolID(ids, 0x1B, 7));
    ids.resize(30);
    std::vector<CSymbolInfo> symbols;
    for (const std::string& id : ids)
        symbols.emplace_back(0x1B, id);
    ASSERT_EQ(DM_RegisterSymbol(symbols, {}), 0);

    const std::vector<unsigned short> items = {125, 129, 130, 131};
    qvb::recordset quotes;
    bool all = false;
    bool ask = true;
    for (uint32_t start = GetTickCount(); !all && GetTickCount() - start < 15000; ask = false) {
        qvb::ref_ptr<CEventBase> e;
        while (DM_bGetQueueEvent(e)) {
        }
        ASSERT_LT(DM_GetMemoryByItemNo(quotes, symbols, items, ask), 100);
        all = quotes.get_reccount() == symbols.size();
        for (unsigned i = 0; all && i < quotes.get_reccount(); ++i) {
            int32_t last = 0;
            std::memcpy(&last, quotes.get_record(i), 4);
            all = last > 0;
        }
        Sleep(20);
    }
    ASSERT_TRUE(all) << "not every registered symbol has a last price";
    for (unsigned i = 0; i < quotes.get_reccount(); ++i) {
        int32_t v[4];
        std::memcpy(v, quotes.get_record(i), sizeof v);
        const int32_t last = v[0], close = v[1], high = v[2], low = v[3];
        EXPECT_LE(low, last) << ids[i];
        EXPECT_LE(last, high) << ids[i];
        EXPECT_LE(high, close + close / 10 + 1) << ids[i] << " above its upper limit";
        EXPECT_GE(low, close - close / 10 - 1) << ids[i] << " below its lower limit";
    }

    unsigned count = 0;
    const history_t daily = 'D';
    EXPECT_EQ(DM_GetHistoryCount(count, symbols[0], daily, 1000, true), 1);
    // A bound for a lost answer, not a timing: a loaded machine slows the simulator many times over.
    const uint32_t start = GetTickCount();
    qvb::ref_ptr<CEventBase> e;
    while (!e && GetTickCount() - start < 90000) {
        e = exporttest::NextEvent({QVEV_HISTORY, QVEV_UPDATE_MARKET_STATUS}, 90000 - (GetTickCount() - start));
        // The simulator's first status may come after the request when its market loop starts late: the
        // new day drops the older request's answer, and a view asks again, as this does.
        if (e && e->type_code == QVEV_UPDATE_MARKET_STATUS) {
            if (static_cast<const CUpdateMarketStatusEvent&>(*e).new_day) {
                EXPECT_EQ(DM_GetHistoryCount(count, symbols[0], daily, 1000, true), 1);
            }
            e = qvb::ref_ptr<CEventBase>();
        }
    }
    ASSERT_TRUE(e) << "no history";
    EXPECT_EQ(DM_GetHistoryCount(count, symbols[0], daily, 1000, false), 0);
    EXPECT_EQ(count, 500u);
}

// What a chart of a minute period reads: the earlier days from the history answer, kept whole,
// and the day's own minutes from the TMK answer.
TEST_F(SimulatedMarket, MinuteBarsComeAsWholeEarlierDaysAndTheDaysOwnAsTmkBars) {
    ASSERT_TRUE(LogOn());
    const CSymbolInfo symbol(0x1B, "600009");
    CMarketStatus status;
    ASSERT_TRUE(DM_bInitialMarketStatus());
    for (uint32_t start = GetTickCount(); status.market_date.get_date() == 0 && GetTickCount() - start < 90000;) {
        exporttest::NextEvent({}, 20);
        DM_bGetMarketStatus(symbol.service_id, symbol.symbol_id, status);
    }
    ASSERT_NE(status.market_date.get_date(), 0u) << "no market status";
    // Asks until the answer's event came; a bound for a lost answer, not a timing. The simulator's
    // first status may still come after the request (the one read above may be the install's): its
    // new day drops the older request's answer, and a view asks again, as this does.
    const auto answered = [](const std::function<DMRESULT()>& ask, int32_t type) {
        if (ask() != 1)
            return false;
        for (const uint32_t start = GetTickCount(); GetTickCount() - start < 90000;) {
            const qvb::ref_ptr<CEventBase> e =
                exporttest::NextEvent({type, QVEV_UPDATE_MARKET_STATUS}, 90000 - (GetTickCount() - start));
            if (!e)
                return false;
            if (e->type_code == type)
                return true;
            if (static_cast<const CUpdateMarketStatusEvent&>(*e).new_day) {
                const DMRESULT again = ask();
                if (again != 1)
                    return again == 0;
            }
        }
        return false;
    };
    const struct Case {
        history_t type;
        unsigned per_day;
    } cases[] = {{'1', 240}, {'5', 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.type)));
        unsigned count = 400;
        ASSERT_TRUE(answered([&] { return DM_GetHistoryCount(count, symbol, c.type, 400, true); }, QVEV_HISTORY));
        count = 400;
        EXPECT_EQ(DM_GetHistoryCount(count, symbol, c.type, 400, true), 0) << "asked again after the answer";
        EXPECT_GE(count, 400u);
        EXPECT_EQ(count % c.per_day, 0u) << count << " bars are no whole days";
        qvb::recordset bars;
        std::vector<XdrData> xdr;
        ASSERT_EQ(DM_GetHistoryByPos(bars, xdr, symbol, c.type, count - c.per_day, c.per_day, CDividenMode(), false), 0);
        EXPECT_EQ(bars.get_reccount(), c.per_day) << "the last earlier day";

        unsigned today = 0;
        ASSERT_TRUE(answered([&] { return DM_GetTmkDataCount(today, symbol, c.type, status.market_date, true); },
                             QVEV_TMK_RECOVERY));
        EXPECT_EQ(DM_GetTmkDataCount(today, symbol, c.type, status.market_date, false), 0);
        EXPECT_GT(today, 0u) << "no minute of the day";
    }
}

}  // namespace
