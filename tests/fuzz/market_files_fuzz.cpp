// Fuzz target for a market's own files as a damaged disk or a hostile copy leaves them: the first
// byte picks the market configuration, the section file, the symbol file, the holiday file, the
// static quote file, the quote snapshot, the market's ex-rights file or the shared ex-rights
// lines; the rest replaces that file of a sound market. A fresh market then loads and, when it
// loads, answers its symbols, sections, sessions, calendar, quotes and ex-rights, and saves its
// snapshot as it goes. No file may make a reader fault, read past a record or answer what it
// does not hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/folders.h"
#include "base/item_rw.h"
#include "base/qv_except.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_memory.h"
#include "feed/tests/intraday_fixture.h"
#include "tests/support/install_tree.h"

namespace {

// A market that keeps ex-rights files, so that both are read when it loads.
constexpr uint8_t kMarket = 0x1B;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

void Write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Le32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// The sound files of the market, and which one an input replaces.
struct MarketWorld {
    feedtest::TestStoreHost host;
    qvtest::InstallTree tree;
    std::vector<std::string> paths;
    std::vector<std::string> sound;

    MarketWorld() {
        const qvtest::MarketFiles files = feedtest::IntradayMarket(kMarket);
        tree.write_market(files);
        tree.write_statmem(kMarket, {127, 2020}, {{"600001", {1050, 7}}, {"000001", {3000, 9}}});
        // A snapshot as the market saves it at the close, read back from its file.
        {
            CDMMarket market(kMarket);
            check(market.dmInitialize() == DM_OK);
            qvb::ref_ptr<CDMSymbol> symbol;
            qvb::ref_ptr<CDMMemory> memory;
            check(market.dmGetSymbol("600001", symbol) == DM_OK && symbol->dmGetMemory(memory, false) == DM_OK);
            check(market.dmSaveMemoryFile() == DM_OK);
        }
        const std::string memory = qvCombinePath(qvGetMemoryPath(kMarket), "mem.dat");
        tree.write(tree.db(kMarket, "stock.xdr"),
                   Le32(600001) + Le32(20240104) + Le32(500) + std::string(4, '\0') + Le32(0) +
                       Le32(600002) + Le32(20240110) + Le32(100) + std::string("\x01\x00\x02\x00", 4) + Le32(3000));
        tree.write(tree.path("DB/gstock.gd"), "600001.sh|20240104|300|500|\n000001.SZ|20240112|100|200|\r\n");
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", kMarket);
        paths = {tree.market_sys(kMarket, std::string("CONFIG_") + hex + ".INI"),
                 tree.market_sys(kMarket, std::string("SEC_") + hex),
                 tree.market_sys(kMarket, std::string("SYM_") + hex),
                 tree.market_sys(kMarket, std::string("HOLIDAY_") + hex + ".TXT"),
                 tree.db(kMarket, "STATMEM.RS"),
                 memory,
                 tree.db(kMarket, "stock.xdr"),
                 tree.path("DB/gstock.gd")};
        for (const std::string& path : paths) {
            sound.push_back(qvtest::InstallTree::read(path));
            check(!sound.back().empty());
        }
    }
};

MarketWorld& World() {
    static MarketWorld* world = new MarketWorld();  // lives to the end: the stores log through it
    return *world;
}

// Every item of a layout through the memory's reader, in the forms a view asks for.
void ReadItems(CDMSymbol& symbol, const CRecordInfo& layout) {
    for (unsigned i = 0; i < layout.GetItemCount(); ++i) {
        CItemInfo info{};
        layout.GetItemInfo(i, info);
        double number = 0;
        CItemWriter as_number(symbol.GetPriceDigits());
        as_number.SetBuffer(number);
        symbol.dmGetMemoryItem(qvb::fieldinfo{info.itemno, 0, 8, 0}, as_number);
        char text[32] = {};
        CItemWriter as_text(symbol.GetPriceDigits());
        as_text.SetBuffer(text, IDT_TEXT, sizeof text);
        symbol.dmGetMemoryItem(qvb::fieldinfo{info.itemno, 0, sizeof text, 0}, as_text);
    }
}

void ReadSymbols(CDMMarket& market) {
    std::vector<std::string> order;
    market.bGetSymbolID(order);
    std::vector<std::string> ids;
    std::vector<std::string> names;
    market.bGetSymbolIDTable(ids, names);
    check(ids.size() == names.size());
    std::vector<unsigned char> sections;
    std::vector<std::string> section_names;
    market.dmGetSection(sections, section_names);
    for (unsigned char section : sections) {
        std::vector<std::string> in_section;
        std::vector<std::string> in_section_names;
        market.dmGetSectionSymbolID(in_section, in_section_names, section);
        check(in_section.size() == in_section_names.size() && in_section.size() <= order.size());
    }
    size_t walked = 0;
    for (const std::string& id : order) {
        if (++walked > 64) {
            break;
        }
        qvb::ref_ptr<CDMSymbol> symbol;
        check(market.dmGetSymbol(id, symbol) == DM_OK);
        std::string next;
        check(market.dmGetPrevNextSymbolID(next, id, 1) == DM_OK);
        qvb::ref_ptr<CDMMemory> memory;
        if (symbol->dmGetMemory(memory, true) == DM_OK && memory) {
            const bool index = symbol->IsIndex();
            ReadItems(*symbol, market.GetRecordInfo(index ? DML_ACTIVEMEMORY_MI : DML_ACTIVEMEMORY));
            ReadItems(*symbol, market.GetRecordInfo(index ? DML_STATICMEMORY_MI : DML_STATICMEMORY));
            qvb::bbdata_t active;
            memory->GetActiveRecord(active);
        }
        std::vector<XdrData> xdr;
        market.dmGetDividenDataByDate(xdr, id, qvb::xdate(), qvb::xdate(20991231));
    }
}

void ReadSessions(CDMMarket& market) {
    const int total = market.iGetTotalMinCount();
    check(total >= 0 && total <= 24 * 60 + 1);
    for (unsigned pos = 0; pos < static_cast<unsigned>(total) + 2; ++pos) {
        qvb::xtime t;
        if (market.bGetMinTradeTimeByPos(pos, t)) {
            check(market.iGetMinPosByTradeTime(t) < total);
        }
    }
    // Every minute of the day (the stores ask only for valid times).
    for (uint32_t minute = 0; minute < 24 * 60; minute += 7) {
        const qvb::xtime t(static_cast<uint8_t>(minute / 60), static_cast<uint8_t>(minute % 60), 0);
        check(market.iGetMinPosByTradeTime(t) < total || total == 0);
    }
}

void ReadCalendar(const CDMCalendar& calendar) {
    for (uint32_t date : {20240105u, 20240101u, 19900101u, 20991231u}) {
        qvb::xdate out;
        calendar.bIsTradeDay(qvb::xdate(date));
        for (int n : {0, 1, -1, 30, -30}) {
            calendar.bGetNextTradeDay(n, qvb::xdate(date), out);
        }
        std::vector<qvb::xdate> days;
        if (calendar.bGetTradeDays(days, 40, true, qvb::xdate(date))) {
            check(!days.empty() && days.size() <= 40);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) {
        return 0;
    }
    MarketWorld& w = World();
    // Every file afresh: a market saves its snapshot when it goes, whatever it loaded.
    const size_t pick = data[0] % w.paths.size();
    for (size_t i = 0; i < w.paths.size(); ++i) {
        Write(w.paths[i], i == pick ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : w.sound[i]);
    }
    // The DM_ functions reach the market through their export guard, which answers a failure for a
    // thrown qv_except; memory faults and other exceptions stay findings.
    try {
        CDMMarket market(kMarket);
        if (market.dmInitialize() == DM_OK) {
            ReadSymbols(market);
            ReadSessions(market);
            ReadCalendar(market.GetCalendar());
        }
    } catch (const qvb::qv_except&) {
    }
    return 0;
}
