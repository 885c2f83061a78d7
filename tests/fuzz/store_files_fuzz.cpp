// Fuzz target for the intraday and history store files as a damaged disk or a hostile copy leaves
// them: the first byte picks the tick, minute or TMK file of today or a history file, the rest is
// the file. A fresh store of that kind then counts and reads offline, by position and by time (a
// history file is read in its own period and in every period built from it). No file may make a
// reader fault, read past a record or answer more records than the file holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/folders.h"
#include "base/qv_except.h"
#include "feed/stores/dm_history_file.h"
#include "feed/stores/dm_min_file.h"
#include "feed/stores/dm_tick_file.h"
#include "feed/stores/dm_tmk_file.h"
#include "feed/tests/intraday_fixture.h"

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// An offline market of 240 minutes with its symbols, made once for the whole run.
struct StoreWorld {
    feedtest::TestStoreHost host;
    feedtest::QuoteMarketFixture fixture{feedtest::IntradayMarket()};
    qvb::ref_ptr<CDMSymbol> symbol;
    qvb::xdate today;

    StoreWorld() {
        check(fixture.init_result() == DM_OK);
        check(fixture.market().dmGetSymbol("600001", symbol) == DM_OK);
        today = fixture.market().GetMarketDate();
    }
    // Today's file of the symbol in a kind's folder, e.g. qvGetTickPath(market, "20240105").
    template <class Folder>
    std::string file(Folder folder, const char* ext) const {
        char day[16];
        std::snprintf(day, sizeof day, "%08u", today.get_date());
        return qvCombinePath(folder(feedtest::kIntradayMarket, day), std::string("600001") + ext);
    }
};

StoreWorld& World() {
    static StoreWorld* world = new StoreWorld();  // lives to the end: the stores log through it
    return *world;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void ReadTicks(StoreWorld& w) {
    qvb::ref_ptr<CDMTickFile> store(new CDMTickFile(w.symbol.get()));
    uint32_t count = 0;
    store->dmGetTickCount(w.today, count, 10, false);
    qvb::recordset out;
    if (store->dmGetTickByPos(out, w.today, 0, 100000, false) == DM_OK && out.checkvalid()) {
        check(out.get_reccount() <= count || count == 0);
    }
    store->dmGetTickByTime(out, w.today, qvb::xtime(100000), qvb::xtime(140000), false);
}

void ReadMinutes(StoreWorld& w) {
    qvb::ref_ptr<CDMMinFile> store(new CDMMinFile(w.symbol.get()));
    uint32_t count = 0;
    store->dmGetMinDataCount(count, w.today, false);
    check(count <= 240 + 1);
    qvb::recordset out;
    store->dmGetMinDataByPos(out, w.today, 0, 1000, true, false);
    store->dmGetMinDataByTime(out, w.today, qvb::xtime(100000), qvb::xtime(140000), false, false);
}

void ReadTmk(StoreWorld& w) {
    qvb::ref_ptr<CDMTmkFile> store(new CDMTmkFile(w.symbol.get()));
    for (history_t type : {'1', '5'}) {
        uint32_t count = 0;
        store->dmGetTmkDataCount(count, type, w.today, false);
        qvb::recordset out;
        store->dmGetTmkDataByPos(out, type, w.today, 0, 1000, false);
    }
}

// A stored period and the periods read from it.
struct HistoryKind {
    char stored;
    const char* read;
};
constexpr HistoryKind kHistoryKinds[] = {{'D', "DU"}, {'W', "W"}, {'M', "MSY"}, {'5', "5F36V"}, {'1', "1V"}};

void ReadHistory(StoreWorld& w, const HistoryKind& kind) {
    qvb::ref_ptr<CDMHistoryFile> store(new CDMHistoryFile(w.symbol.get()));
    // Bars of a longer period are made of stored ones: no read answers more than the file holds.
    unsigned stored = 0;
    store->dmGetHistoryCount(kind.stored, stored, false);
    for (const char* type = kind.read; *type != '\0'; ++type) {
        unsigned count = 10;
        if (store->dmGetHistoryCount(*type, count, false) != DM_OK) {
            continue;
        }
        check(count <= stored);
        qvb::recordset out;
        std::vector<XdrData> xdr;
        if (store->dmGetHistoryByPos(*type, 0, 100000, out, xdr, CDividenMode{}, false) == DM_OK &&
            out.checkvalid()) {
            check(out.get_reccount() <= stored);
        }
        if (count > 2) {
            store->dmGetHistoryByPos(*type, count - 2, 5, out, xdr, CDividenMode{}, false);
        }
        if (store->dmGetHistoryByDate(*type, qvb::xdate(19900101), qvb::xdate(20991231), out, xdr, CDividenMode{},
                                      false) == DM_OK &&
            out.checkvalid()) {
            check(out.get_reccount() <= stored);
        }
    }
}

void ReadStore(StoreWorld& w, const uint8_t* data, size_t size);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) {
        return 0;
    }
    StoreWorld& w = World();
    // The DM_ functions reach these stores through their export guard, which answers a failure
    // for a thrown qv_except; memory faults and other exceptions stay findings.
    try {
        ReadStore(w, data, size);
    } catch (const qvb::qv_except&) {
    }
    return 0;
}

namespace {

void ReadStore(StoreWorld& w, const uint8_t* data, size_t size) {
    switch (data[0] % 8) {
        case 0:
            Write(w.file([](uint8_t m, const std::string& d) { return qvGetTickPath(m, d); }, ".TCK"), data + 1,
                  size - 1);
            ReadTicks(w);
            break;
        case 1:
            Write(w.file([](uint8_t m, const std::string& d) { return qvGetMinFilePath(m, d); }, ".MIN"), data + 1,
                  size - 1);
            ReadMinutes(w);
            break;
        case 2:
            Write(w.file([](uint8_t m, const std::string& d) { return qvGetTmkFilePath(m, d); }, ".TMK"), data + 1,
                  size - 1);
            ReadTmk(w);
            break;
        default: {
            const HistoryKind& kind = kHistoryKinds[data[0] % 8 - 3];
            const std::string name = std::string("600001.") + kind.stored;
            Write(qvCombinePath(qvGetHistoryPath(feedtest::kIntradayMarket, static_cast<unsigned char>(kind.stored)),
                                name),
                  data + 1, size - 1);
            ReadHistory(w, kind);
            break;
        }
    }
}

}  // namespace
