// A market's trading day: status transitions with MarketStatus.ini and event 25, the market
// time, the quote snapshots and the cleanup of old dated folders.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/event_queue.h"
#include "base/fields_info.h"
#include "base/folders.h"
#include "base/rsfile.h"
#include "feed/session/messages/data_events.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_memory.h"
#include "feed/tests/main_log_fixture.h"
#include "feed/tests/memory_fixture.h"
#include "feed/tests/session_fixture.h"
#include "platform/sys/profile.h"
#include "tests/support/install_tree.h"

namespace {

namespace fs = std::filesystem;

// These tests drive CDMMarket on a fresh install tree and check what a trading-day change leaves
// behind. Most write the market's files and its stored status first, build the market, bring
// statuses through dmUpdateMarketStatus, and then compare the queued events, the ini entry, the
// snapshot files and the dated folders. The order matters, because the market takes its starting
// status from the ini when it is initialized. A new day starts a cleanup on another thread, so the
// folders are checked only once bIsClearFileRunning turns false. The event queue is shared by the
// tests, which is why the fixture empties it around each one.
constexpr uint8_t kStatusDay = 0x41;
constexpr uint8_t kStatusNight = 0x42;

std::string StatusIni(const qvtest::InstallTree& tree) {
    return tree.path("Dat/MarketStatus.ini");
}

// MarketStatus.ini holding one market's entry.
void WriteStatusIni(const qvtest::InstallTree& tree, uint8_t service, const std::string& value) {
    // Four hex digits and the terminating zero fit in the 8 bytes: service 0x41 gives the section
    // name 0041.
    char section[8];
    std::snprintf(section, sizeof section, "%04X", service);
    // The value has the form "state,date", for example "1,20240307". The whole file is written
    // anew, so no other market's entry survives.
    tree.write(StatusIni(tree), std::string("[") + section + "]\nEmpty=" + value + "\n");
}

// Reads the entry back from the file rather than from the market, so it shows what was really
// saved. A missing entry gives an empty string.
std::string StatusIniValue(const qvtest::InstallTree& tree, uint8_t service) {
    char section[8];
    std::snprintf(section, sizeof section, "%04X", service);
    char value[64] = {};
    GetPrivateProfileString(section, "Empty", "", value, sizeof value, StatusIni(tree).c_str());
    return value;
}

// A failed initialization is recorded with EXPECT and the market is still returned, since an
// ASSERT can only be used in a function that returns void.
std::unique_ptr<CDMMarket> MakeMarket(uint8_t service) {
    auto market = std::make_unique<CDMMarket>(service);
    EXPECT_EQ(market->dmInitialize(), DM_OK);
    return market;
}

// Zero for time or second means the status brings none: the market then uses the pre-open time on
// a new day, and the market date as its trade date.
CMarketStatus Status(uint8_t state, uint32_t date, uint32_t time = 0, uint32_t second = 0) {
    CMarketStatus s;
    s.status_text = "status";
    s.state = state;
    s.market_date = qvb::xdate(date);
    s.time = qvb::xtime(time);
    s.second_date = qvb::xdate(second);
    return s;
}

// Takes events off the queue in order until it is empty. A second call therefore returns only what
// was queued since the first. The copies in the vector keep each event alive after e is reused.
std::vector<qvb::ref_ptr<CEventBase>> DrainEvents() {
    std::vector<qvb::ref_ptr<CEventBase>> out;
    qvb::ref_ptr<CEventBase> e;
    while (QvReadEvent(e)) {
        out.push_back(e);
    }
    return out;
}

// The cleanup deletes folders on its own thread, so a check of what exists on disk is meaningful
// only after this has returned true.
bool WaitCleanupDone(const CDMMarket& market) {
    return feedtest::wait_for([&] { return !market.bIsClearFileRunning(); });
}

// A dated folder of a market's store folder (made now).
std::string DayFolder(std::string (*kind)(const unsigned char&, const std::string&), uint8_t service,
                      const char* day) {
    // kind is one of the path functions, such as qvGetTmkFilePath, called with the day to get the
    // dated folder instead of the store's root.
    const std::string folder = kind(service, day);
    EXPECT_FALSE(folder.empty()) << day;
    // The cleanup test looks for this same file name to decide whether a day survived.
    qvtest::WriteFile(folder + "/600001.dat", "x");
    return folder;
}

std::string MemoryFile(uint8_t service, const char* name) {
    return qvGetMemoryPath(service) + "/" + name;
}

// Tests count events exactly, so one left over from an earlier test would break them. The queue is
// therefore emptied before and after each test.
class MarketStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        QvInitEventQueue();
        QvClearEvents();
    }
    void TearDown() override { QvClearEvents(); }
};

// Every row starts from its own tree with the "before" state stored for 20240307, and sends one
// status. A new day comes from a later date or from a move 0 to 1, 0 to 2 or 2 to 1. A close is
// the move 2 to 0 only, so 1 to 0 changes the state without saving a snapshot.
TEST_F(MarketStatusTest, TransitionsFollowTheStatusTable) {
    const struct {
        const char* name;
        uint8_t before;
        uint8_t after;
        uint32_t date;  // of the status; the stored date is 20240307
        // True when one event must be queued and the ini entry rewritten. Otherwise both must stay
        // untouched.
        bool changed;
        // True when the old TMK folder must go and the snapshot be deleted.
        bool newDay;
        // True when the snapshot must be saved. It can be true together with newDay.
        bool close;
    } cases[] = {
        {"0 to 1 opens a new day", 0, 1, 20240307, true, true, false},
        {"0 to 2 opens a new day", 0, 2, 20240307, true, true, false},
        {"2 to 1 is a new day", 2, 1, 20240307, true, true, false},
        {"2 to 0 closes", 2, 0, 20240307, true, false, true},
        {"1 to 0 is a change only", 1, 0, 20240307, true, false, false},
        {"1 to 2 is a change only", 1, 2, 20240307, true, false, false},
        {"a new date is a new day", 1, 1, 20240308, true, true, false},
        {"2 to 0 on a new date is a new day and a close", 2, 0, 20240308, true, true, true},
        {"the same status changes nothing", 2, 2, 20240307, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::InstallTree tree;
        tree.write_market(qvtest::TwoPeriodMarket(kStatusDay));
        const std::string stored = std::to_string(c.before) + ",20240307";
        // Must be written before MakeMarket, which loads it. Otherwise the market would not start
        // from the row's "before" state.
        WriteStatusIni(tree, kStatusDay, stored);
        std::unique_ptr<CDMMarket> market = MakeMarket(kStatusDay);
        qvb::ref_ptr<CDMSymbol> symbol;
        qvb::ref_ptr<CDMMemory> memory;
        ASSERT_EQ(market->dmGetSymbol("600001", symbol), DM_OK);
        // Passing false creates the symbol's memory if it has none. This gives the market one
        // symbol to save, hence the single record expected after a close.
        ASSERT_EQ(symbol->dmGetMemory(memory, false), DM_OK);
        // 20240301 lies before both dates in the table, so any row with a new day has to delete
        // it.
        const std::string oldTmk = DayFolder(&qvGetTmkFilePath, kStatusDay, "20240301");
        // This is no valid snapshot, so it is written only after the market and the symbol's
        // memory exist and cannot be loaded by either. Its text later shows whether the file was
        // left alone.
        tree.write(MemoryFile(kStatusDay, "mem.dat"), "stale");
        // Drops anything queued while the market was being built, so that the events drained below
        // come from the update alone.
        QvClearEvents();

        EXPECT_EQ(market->dmUpdateMarketStatus(Status(c.after, c.date, 100000)), DM_OK);

        const std::vector<qvb::ref_ptr<CEventBase>> events = DrainEvents();
        if (c.changed) {
            // The checks below index events[0] and cast it by its type code, so both conditions
            // are ASSERTs and end the test at once if they fail.
            ASSERT_EQ(events.size(), 1u);
            ASSERT_EQ(events[0]->type_code, QVEV_UPDATE_MARKET_STATUS);
            const auto* e = static_cast<const CUpdateMarketStatusEvent*>(events[0].get());
            EXPECT_EQ(e->service_id, kStatusDay);
            EXPECT_EQ(e->symbol_id, "^MKTSTAT");
            EXPECT_EQ(e->status_text, "status");
            EXPECT_EQ(e->market_date, qvb::xdate(c.date));
            EXPECT_EQ(e->status, c.after);
            EXPECT_EQ(e->new_day, c.newDay);
            EXPECT_EQ(e->closed, c.close);
            // For the row "0 to 1" the entry must go from "0,20240307" to "1,20240307".
            EXPECT_EQ(StatusIniValue(tree, kStatusDay), std::to_string(c.after) + "," + std::to_string(c.date));
        } else {
            EXPECT_TRUE(events.empty());
            EXPECT_EQ(StatusIniValue(tree, kStatusDay), stored);
        }
        // The market reports the state it was sent even in the row where nothing changed, because
        // there the two are equal.
        CMarketStatus now;
        ASSERT_EQ(market->dmGetMarketStatus(now), DM_OK);
        EXPECT_EQ(now.state, c.after);
        EXPECT_EQ(now.market_date, qvb::xdate(c.date));

        // Without this wait the folder could still exist simply because the cleanup thread had not
        // reached it yet.
        ASSERT_TRUE(WaitCleanupDone(*market));
        EXPECT_EQ(fs::exists(oldTmk), !c.newDay) << "a new day deletes TMK folders before the market date";
        const std::string snapshot = tree.read(MemoryFile(kStatusDay, "mem.dat"));
        // The close is tested first on purpose. In the row that is both a new day and a close, the
        // snapshot is expected to exist with its record, so the save has to come after the
        // deletion.
        if (c.close) {
            qvb::rsfile saved(true, false, false);
            ASSERT_TRUE(saved.open(MemoryFile(kStatusDay, "mem.dat").c_str())) << "a close saves the snapshot";
            EXPECT_EQ(saved.get_reccount(), 1u);
        } else if (c.newDay) {
            EXPECT_FALSE(fs::exists(MemoryFile(kStatusDay, "mem.dat"))) << "a new day deletes the snapshot";
        } else {
            EXPECT_EQ(snapshot, "stale");
        }
    }
}

// Within a day the market time never goes back: after 100000 a status with 95900 leaves it at
// 100000. A new day resets it, so 91600 on 20240308 is taken, and an overnight market accepts
// 10000 after 230000 because its session crosses midnight.
TEST_F(MarketStatusTest, MarketTimeMovesForwardExceptOnANewDayOrOvernight) {
    const struct {
        const char* name;
        uint8_t service;
        uint32_t before;  // the market time from a status that changed nothing
        CMarketStatus status;
        // The market time expected after the row's status, as HHMMSS: 100500 is 10:05:00.
        uint32_t time;
        // The trade date expected. It follows the market date unless the status brings a second
        // date, as in the last row, where 20240311 wins over 20240308.
        uint32_t tradeDate;
    } cases[] = {
        {"a later time advances", kStatusDay, 100000, Status(1, 20240307, 100500), 100500, 20240307},
        {"an earlier time does not", kStatusDay, 100000, Status(1, 20240307, 95900), 100000, 20240307},
        {"a change only advances", kStatusDay, 100000, Status(2, 20240307, 100100), 100100, 20240307},
        {"overnight takes an earlier time", kStatusNight, 230000, Status(1, 20240307, 10000), 10000, 20240307},
        {"a new day takes an earlier time", kStatusDay, 100000, Status(1, 20240308, 91600), 91600, 20240308},
        {"a new day without a time starts at the pre-open", kStatusDay, 100000, Status(1, 20240308, 0), 91500,
         20240308},
        {"the second date is the trade date", kStatusDay, 100000, Status(1, 20240308, 93000, 20240311), 93000,
         20240311},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::InstallTree tree;
        tree.write_market(qvtest::TwoPeriodMarket(kStatusDay));
        tree.write_market(qvtest::OvernightMarket(kStatusNight));
        // State 1 and this date match the first status sent below, which can then move only the
        // time.
        WriteStatusIni(tree, c.service, "1,20240307");
        std::unique_ptr<CDMMarket> market = MakeMarket(c.service);
        QvClearEvents();
        // Sets the starting time without a transition. The empty queue on the next line proves
        // that no new day or change was seen, so the row's own status is judged from a known time.
        ASSERT_EQ(market->dmUpdateMarketStatus(Status(1, 20240307, c.before)), DM_OK);
        EXPECT_TRUE(DrainEvents().empty());
        ASSERT_EQ(market->dmUpdateMarketStatus(c.status), DM_OK);
        CMarketStatus now;
        ASSERT_EQ(market->dmGetMarketStatus(now), DM_OK);
        EXPECT_EQ(now.time, qvb::xtime(c.time));
        EXPECT_EQ(now.second_date, qvb::xdate(c.tradeDate));
        // The status text travels with the event but is not handed back by dmGetMarketStatus.
        EXPECT_TRUE(now.status_text.empty());
        // The rows with a new date start a cleanup. It is given time to end before the market and
        // its tree go at the end of the loop body.
        WaitCleanupDone(*market);
    }
}

// An entry needs a state and a date. Without an entry, or without the comma as in "7", loading
// fails and the market starts at state 0 and today. A date of 0 or 19700101 counts as unset and
// becomes today while the state is kept; 19700102 is already taken as a real date.
TEST_F(MarketStatusTest, TheStoredStatusIsLoadedAndSavedBack) {
    const uint32_t today = qvb::xdate::get_currdate().get_date();
    const struct {
        const char* value;  // nullptr: no entry
        DMRESULT result;
        uint8_t status;
        uint32_t date;
    } cases[] = {
        {"2,20080925", DM_OK, 2, 20080925}, {"2,0", DM_OK, 2, today},        {"1,19700101", DM_OK, 1, today},
        {"1,19700102", DM_OK, 1, 19700102}, {nullptr, DM_FAILED, 0, today}, {"7", DM_FAILED, 0, today},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        qvtest::InstallTree tree;
        if (c.value != nullptr) {
            WriteStatusIni(tree, kStatusDay, c.value);
        }
        {
            // The market is built without dmInitialize, so no market files are needed and only the
            // loading of the status is exercised. The enclosing block destroys it before the file
            // is read again.
            CDMMarket market(kStatusDay);
            EXPECT_EQ(market.bLoadMarketStatusFile(), c.result);
            CMarketStatus now;
            ASSERT_EQ(market.dmGetMarketStatus(now), DM_OK);
            EXPECT_EQ(now.state, c.status);
            EXPECT_EQ(now.market_date.get_date(), c.date);
            EXPECT_EQ(now.second_date.get_date(), c.date) << "the trade date starts as the market date";
        }
        // The destructor writes the status back, also where loading failed: the row without an
        // entry ends with "0," and today's date in the file.
        EXPECT_EQ(StatusIniValue(tree, kStatusDay), std::to_string(c.status) + "," + std::to_string(c.date))
            << "the market keeps its status when it goes";
    }
}

// The snapshot's records: symbol id and the value of item 125 (prices of 2 digits).
std::vector<std::pair<std::string, double>> SnapshotRows(const std::string& path, uint16_t priceItem) {
    // Rows keep the order of the file, which lets the callers check the sorting as well as the
    // values.
    std::vector<std::pair<std::string, double>> rows;
    qvb::rsfile file(true, false, false);
    // A file that cannot be opened gives no rows. The test of failed saves relies on this to count
    // 0 records.
    if (!file.open(path.c_str())) {
        return rows;
    }
    const qvb::fieldinfo* id = file.get_fieldinfobyitem(1018);
    const qvb::fieldinfo* price = file.get_fieldinfobyitem(priceItem);
    EXPECT_NE(id, nullptr);
    EXPECT_NE(price, nullptr);
    // EXPECT only records a failure and goes on, so the null pointers need this separate exit
    // before they are used below.
    if (id == nullptr || price == nullptr) {
        return rows;
    }
    // The writer puts the id after the quote fields, so its index must be the last one, whatever
    // the active layout holds.
    EXPECT_EQ(file.get_fieldindex(1018), file.get_fieldcount() - 1) << "the symbol id follows the active layout";
    for (bool more = file.first(); more && file.get_record() != nullptr; more = file.next()) {
        std::string symbol;
        double value = 0;
        F_ReadRecordItem(id, 0, file.get_record(), symbol);
        // Prices are stored with a fixed number of decimals: 3 for the index price, item 505, and
        // 2 for ordinary symbols.
        F_ReadRecordItem(price, priceItem == 505 ? 3 : 2, file.get_record(), value);
        rows.emplace_back(symbol, value);
    }
    return rows;
}

// Gives a symbol an active record holding just the listed items. The record and its field table
// come from the same one-record set, so the layout handed to the memory always matches the bytes.
// An ASSERT that fails here leaves only this helper, not the calling test.
void SetActive(CDMMarket& market, const std::string& id, const std::vector<feedtest::ItemValue>& values) {
    qvb::ref_ptr<CDMSymbol> symbol;
    qvb::ref_ptr<CDMMemory> memory;
    ASSERT_EQ(market.dmGetSymbol(id, symbol), DM_OK);
    ASSERT_EQ(symbol->dmGetMemory(memory, false), DM_OK);
    const qvb::recordset one = feedtest::OneRecord(values, symbol->GetPriceDigits());
    std::vector<qvb::fieldinfo> table;
    for (int f = 0; f < one.get_fieldcount(); ++f) {
        // The field infos are fetched one by one, but CFieldsInfo is given a pointer and a count,
        // so they are copied into one contiguous table first.
        table.push_back(*one.get_fieldinfo(f));
    }
    memory->vLoadActiveRecord(CFieldsInfo(static_cast<uint16_t>(table.size()), table.data()), one.get_record(0));
}

// Returns the price as a plain number, or -1 when the symbol has no memory, a value none of the
// tests uses as a price.
double ActivePrice(CDMMarket& market, const std::string& id, uint16_t item) {
    qvb::ref_ptr<CDMSymbol> symbol;
    qvb::ref_ptr<CDMMemory> memory;
    EXPECT_EQ(market.dmGetSymbol(id, symbol), DM_OK);
    // Passing true asks only for a memory that exists already, so a record that was not loaded
    // shows up as a failure instead of as a fresh, empty memory.
    if (!symbol || symbol->dmGetMemory(memory, true) != DM_OK || !memory) {
        return -1;
    }
    qvb::tagSPRICE price = 0;
    // The item is read under the memory lock, which the scope holds until the function returns.
    qvb::ScopedLock hold(DMMemoryLock());
    EXPECT_EQ(memory->GetItemPrice(item, price), DM_OK);
    // Undoes the fixed decimals: 1234 becomes 12.34 for a stock, and 3012345 becomes 3012.345 for
    // the index.
    return price / (item == 505 ? 1000.0 : 100.0);
}

// One market saves its quotes and is destroyed, then a second one on the same tree must find them.
// Indexes go to mem_mi.dat and all other symbols to mem.dat, as their records have different price
// items.
TEST_F(MarketStatusTest, SnapshotsAreSavedInSymbolOrderAndLoadedBack) {
    qvtest::InstallTree tree;
    tree.write_market(qvtest::TwoPeriodMarket(kStatusDay));
    {
        std::unique_ptr<CDMMarket> market = MakeMarket(kStatusDay);
        // 600003 is set before 600001 so that the order expected in the file can come only from
        // sorting by id.
        SetActive(*market, "600003", {{125, 12.34}});
        SetActive(*market, "600001", {{125, 5.5}, {126, 7}});
        SetActive(*market, "000001", {{505, 3012.345}});
        ASSERT_EQ(market->dmSaveMemoryFile(), DM_OK);
        const std::vector<std::pair<std::string, double>> ordinary = {{"600001", 5.5}, {"600003", 12.34}};
        EXPECT_EQ(SnapshotRows(MemoryFile(kStatusDay, "mem.dat"), 125), ordinary);
        const std::vector<std::pair<std::string, double>> index = {{"000001", 3012.345}};
        EXPECT_EQ(SnapshotRows(MemoryFile(kStatusDay, "mem_mi.dat"), 505), index);
        // The count in the 14-byte header, at offset 6.
        const std::string bytes = tree.read(MemoryFile(kStatusDay, "mem.dat"));
        ASSERT_GE(bytes.size(), 14u);
        uint32_t count = 0;
        // Offset 6 is not aligned for a 32-bit value, so the count is copied out rather than read
        // through a cast pointer.
        std::memcpy(&count, bytes.data() + 6, 4);
        EXPECT_EQ(count, 2u);
    }
    // Built after the block above has ended, so its prices can come only from the files.
    std::unique_ptr<CDMMarket> again = MakeMarket(kStatusDay);
    EXPECT_DOUBLE_EQ(ActivePrice(*again, "600001", 125), 5.5);
    EXPECT_DOUBLE_EQ(ActivePrice(*again, "600003", 125), 12.34);
    EXPECT_DOUBLE_EQ(ActivePrice(*again, "000001", 505), 3012.345);
    qvb::ref_ptr<CDMSymbol> none;
    qvb::ref_ptr<CDMMemory> memory;
    ASSERT_EQ(again->dmGetSymbol("600002", none), DM_OK);
    // 600002 exists as a symbol but had no quote when the snapshot was saved. Loading must not
    // invent a memory for it.
    EXPECT_NE(none->dmGetMemory(memory, true), DM_OK) << "a symbol without a record gets no memory";

    EXPECT_EQ(again->dmDeleteMemoryFile(), DM_OK);
    EXPECT_FALSE(fs::exists(MemoryFile(kStatusDay, "mem.dat")));
    EXPECT_FALSE(fs::exists(MemoryFile(kStatusDay, "mem_mi.dat")));
    EXPECT_EQ(again->dmDeleteMemoryFile(), DM_OK) << "nothing to delete is no error";
}

// The save runs in id order and fails at the first file it cannot create. With mem.dat taken by a
// folder, index 000001 has been written by then, so mem_mi.dat must be readable with its one
// record although the result is DM_FAILED.
TEST_F(MarketStatusTest, ASnapshotThatCannotBeCreatedAnswers100) {
    const struct {
        const char* name;
        bool folderIsFile;          // the market's memory folder replaced by a plain file
        size_t indexRecords;        // what mem_mi.dat holds afterwards
    } cases[] = {
        {"the folder is a plain file", true, 0},
        // The index comes first in symbol order: its file is written and completed.
        {"mem.dat is a folder", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::InstallTree tree;
        tree.write_market(qvtest::TwoPeriodMarket(kStatusDay));
        std::unique_ptr<CDMMarket> market = MakeMarket(kStatusDay);
        SetActive(*market, "000001", {{505, 1.5}});
        SetActive(*market, "600001", {{125, 2.5}});
        SetActive(*market, "600002", {{125, 3.5}});
        const std::string folder = qvGetMemoryPath(kStatusDay);
        if (c.folderIsFile) {
            // The folder has to be removed first, since a file cannot be written under the name of
            // an existing folder.
            fs::remove_all(folder);
            tree.write(folder, "not a folder");
        } else {
            // A folder with the snapshot's own name makes creating that file fail while its
            // neighbour mem_mi.dat can still be created.
            fs::create_directories(folder + "/mem.dat");
        }
        EXPECT_EQ(market->dmSaveMemoryFile(), DM_FAILED);
        EXPECT_EQ(SnapshotRows(folder + "/mem_mi.dat", 505).size(), c.indexRecords);
        // The market is destroyed before the file is read, so the check also covers whatever its
        // destructor does to the path.
        market.reset();
        if (c.folderIsFile) {
            EXPECT_EQ(tree.read(folder), "not a folder");
        }
    }
}

// Keep days are trade days counted back from the market date, which is itself kept as well. From
// 20240307, two days lead to 20240305, and ten lead over two weekends to 20240222, so only
// 20240221 goes. With 20240305 a holiday, two days reach 20240304, and the holiday's own folder
// stays because it is not before the cut-off. The values 0 and -1 keep everything.
TEST_F(MarketStatusTest, CleanupKeepsTheLastTradeDaysOfEachKind) {
    const struct {
        const char* name;
        const char* common;    // [COMMON] of QVDM.INI
        const char* holidays;  // HOLIDAY file; empty: the fixture's
        // Tick folders that must survive, in date order as kept() lists them.
        std::vector<const char*> ticksKept;
        std::vector<const char*> minutesKept;
    } cases[] = {
        {"two tick days, every minute", "TICK_KEEPDAYS=2\nMIN_KEEPDAYS=0\n", "",
         {"20240305", "20240306", "20240307"},
         {"20240221", "20240222", "20240301", "20240304", "20240305", "20240306", "20240307"}},
        {"three minute days over a weekend", "TICK_KEEPDAYS=-1\nMIN_KEEPDAYS=3\n", "",
         {"20240221", "20240222", "20240301", "20240304", "20240305", "20240306", "20240307"},
         {"20240304", "20240305", "20240306", "20240307"}},
        {"ten days by default", "", "",
         {"20240222", "20240301", "20240304", "20240305", "20240306", "20240307"},
         {"20240222", "20240301", "20240304", "20240305", "20240306", "20240307"}},
        {"a holiday is not a trade day", "TICK_KEEPDAYS=2\nMIN_KEEPDAYS=2\n",
         "[weekend]\nweekend=6,7\n[holidays]\n20240305-20240305\n",
         {"20240304", "20240305", "20240306", "20240307"}, {"20240304", "20240305", "20240306", "20240307"}},
        {"no cut-off before the calendar's first day deletes nothing", "TICK_KEEPDAYS=5\nMIN_KEEPDAYS=1\n",
         "[firstday]\n20240305\n[weekend]\nweekend=6,7\n",
         {"20240221", "20240222", "20240301", "20240304", "20240305", "20240306", "20240307"},
         {"20240306", "20240307"}},
    };
    const char* days[] = {"20240221", "20240222", "20240301", "20240304", "20240305", "20240306", "20240307"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::InstallTree tree;
        qvtest::MarketFiles files = qvtest::TwoPeriodMarket(kStatusDay);
        if (*c.holidays != '\0') {
            files.holidays = c.holidays;
        }
        tree.write_market(files);
        // Written before the market is built, and with an empty common part in the default row, so
        // that the ten days come from the code.
        tree.write(tree.sys("QVDM.INI"), std::string("[COMMON]\n") + c.common);
        std::unique_ptr<CDMMarket> market = MakeMarket(kStatusDay);
        // The cut-offs are counted back from this date, so it has to be set before vClearFiles
        // runs.
        market->vSetMarketStatus(1, qvb::xdate(20240307), qvb::xdate());
        for (const char* day : days) {
            DayFolder(&qvGetTickPath, kStatusDay, day);
            DayFolder(&qvGetMinFilePath, kStatusDay, day);
            DayFolder(&qvGetTmkFilePath, kStatusDay, day);
        }
        // A folder whose name is not a date must be passed over, however old it may be.
        tree.write(qvGetTickPath(kStatusDay) + "/notes/keep.txt", "not a day");
        // Called directly instead of through a new day, so the results can be checked without a
        // wait.
        market->vClearFiles();

        // Called with the service alone, kind gives the store's root. The file inside is checked,
        // not just the folder, so a folder emptied but left in place would count as deleted.
        auto kept = [&](std::string (*kind)(const unsigned char&)) {
            std::vector<std::string> out;
            for (const char* day : days) {
                if (fs::exists(kind(kStatusDay) + "/" + day + "/600001.dat")) {
                    out.push_back(day);
                }
            }
            return out;
        };
        EXPECT_EQ(kept(&qvGetTickPath), std::vector<std::string>(c.ticksKept.begin(), c.ticksKept.end()));
        EXPECT_EQ(kept(&qvGetMinFilePath), std::vector<std::string>(c.minutesKept.begin(), c.minutesKept.end()));
        EXPECT_EQ(kept(&qvGetTmkFilePath), std::vector<std::string>{"20240307"}) << "TMK files of today only";
        EXPECT_TRUE(fs::exists(qvGetTickPath(kStatusDay) + "/notes/keep.txt"));
    }
}

// Holds every reader of QVDM.INI but the test's own thread until LetGo, and at the latest when it
// ends, so that a market waiting for its cleanup is never left waiting.
class QvdmReadersHeld {
public:
    // The hook gets its own copy of the shared future and does not capture this, so a reader that
    // is still waiting touches no member of the object. Once the promise is set, wait returns at
    // once for every later reader too.
    QvdmReadersHeld() {
        const std::thread::id test = std::this_thread::get_id();
        qvp::SetProfileReadHookForTests([test, released = released_](const std::string& path) {
            if (std::this_thread::get_id() != test && path.find("QVDM.INI") != std::string::npos) {
                released.wait();
            }
        });
    }
    ~QvdmReadersHeld() {
        // Waiting readers are released before the hook is taken out, so none stays blocked inside
        // it.
        LetGo();
        qvp::SetProfileReadHookForTests(nullptr);
    }
    QvdmReadersHeld(const QvdmReadersHeld&) = delete;
    QvdmReadersHeld& operator=(const QvdmReadersHeld&) = delete;

    void LetGo() {
        // A promise can be set only once and throws the second time. The flag lets the test call
        // this and the destructor call it again.
        if (!let_go_) {
            let_go_ = true;
            release_.set_value();
        }
    }

private:
    std::promise<void> release_;
    // Must be declared after release_, because members are initialized in the order of their
    // declaration and this one takes its future from it.
    const std::shared_future<void> released_ = release_.get_future().share();
    bool let_go_ = false;
};

// Holding the first cleanup at its settings keeps it running for as long as the test needs,
// without relying on timing. A second new day then has to succeed as a status while its cleanup is
// refused.
TEST_F(MarketStatusTest, ANewDayWhileTheCleanupRunsIsLoggedAndSkipped) {
    qvtest::InstallTree tree;
    tree.write_market(qvtest::TwoPeriodMarket(kStatusDay));
    const feedtest::MainLog log(tree);
    WriteStatusIni(tree, kStatusDay, "0,20240307");
    std::unique_ptr<CDMMarket> market = MakeMarket(kStatusDay);
    // The log reads its level now and not again (its clock is pinned), so only the cleanup reads
    // QVDM.INI from here on: it is held at its keep days.
    DMMainLog().IsLevelEnable(LL_DEBUG);
    const std::string qvdm = tree.sys("QVDM.INI");
    // Keep days of 0 leave the tick and minute folders alone, so the TMK folder is the one to
    // watch in this test.
    tree.write(qvdm, "[COMMON]\nTICK_KEEPDAYS=0\nMIN_KEEPDAYS=0\n");
    // Declared after the market, so it is destroyed first. If an ASSERT below ends the test early,
    // the cleanup is released before the market goes.
    QvdmReadersHeld held;

    // The move from 0 to 1 is a new day and starts the cleanup thread, which stops at its first
    // read of QVDM.INI.
    ASSERT_EQ(market->dmUpdateMarketStatus(Status(1, 20240307)), DM_OK);
    EXPECT_TRUE(market->bIsClearFileRunning());
    CMarketStatus next = Status(1, 20240308);
    // The log line is tagged with the status text and the service in hex, hence [Day2.41] below.
    next.status_text = "Day2";
    ASSERT_EQ(market->dmUpdateMarketStatus(next), DM_OK);
    EXPECT_NE(log.text().find("[Day2.41]Start ClearFile Thread Failed"), std::string::npos) << log.text();

    // Both keep days read: the first run ends, and the next new day starts a fresh one.
    held.LetGo();
    ASSERT_TRUE(WaitCleanupDone(*market));
    // Made only after the first run has ended, so its removal can be the work of the next run
    // alone. It is older than the new date 20240311 and so must go.
    const std::string oldTmk = DayFolder(&qvGetTmkFilePath, kStatusDay, "20240308");
    ASSERT_EQ(market->dmUpdateMarketStatus(Status(1, 20240311)), DM_OK);
    ASSERT_TRUE(WaitCleanupDone(*market));
    EXPECT_FALSE(fs::exists(oldTmk));
}

// Two writers send states 1 and 2 for the same date while a reader polls. The event chain and the
// ini file then show whether each update was taken as a whole: state, file and event must all tell
// the same sequence.
TEST_F(MarketStatusTest, StatusesFromTwoThreadsAreTakenOneAtATime) {
    qvtest::InstallTree tree;
    tree.write_market(qvtest::TwoPeriodMarket(kStatusDay));
    WriteStatusIni(tree, kStatusDay, "1,20240307");
    std::unique_ptr<CDMMarket> market = MakeMarket(kStatusDay);
    std::atomic<bool> bad{false};
    std::atomic<bool> done{false};
    // The client-data and the monitor thread may both bring statuses; the GUI reads meanwhile.
    auto writer = [&](uint8_t state) {
        for (int i = 0; i < 200; ++i) {
            market->dmUpdateMarketStatus(Status(state, 20240307, 100000 + static_cast<uint32_t>(i)));
        }
    };
    // The reader sets a flag instead of using a test macro in its loop. State 1 or 2 with the
    // stored date is all it may ever see, from its first read on.
    std::thread reader([&] {
        while (!done.load()) {
            CMarketStatus now;
            market->dmGetMarketStatus(now);
            if (now.state < 1 || now.state > 2 || now.market_date != qvb::xdate(20240307)) {
                bad.store(true);
            }
        }
    });
    std::thread one(writer, 1);
    std::thread two(writer, 2);
    one.join();
    two.join();
    // Set only after both writers have ended, so the reader covers their whole run.
    done.store(true);
    reader.join();
    EXPECT_FALSE(bad.load());

    CMarketStatus last;
    ASSERT_EQ(market->dmGetMarketStatus(last), DM_OK);
    EXPECT_EQ(StatusIniValue(tree, kStatusDay), std::to_string(last.state) + ",20240307")
        << "the file holds the status the market ended with";
    // Starts at the state stored in the ini, which is the one the first event has to differ from.
    uint8_t state = 1;
    for (const qvb::ref_ptr<CEventBase>& e : DrainEvents()) {
        const auto* u = static_cast<const CUpdateMarketStatusEvent*>(e.get());
        EXPECT_NE(u->status, state) << "each event is a change from the one before";
        // With the date fixed, only the move from 2 to 1 makes a new day. A close would need state
        // 0, which neither writer sends.
        EXPECT_EQ(u->new_day, state == 2 && u->status == 1);
        EXPECT_FALSE(u->closed);
        state = u->status;
    }
    // The last event must carry the final state. A mismatch would mean that events were queued in
    // another order than the states were set.
    EXPECT_EQ(state, last.state);
    WaitCleanupDone(*market);
}

}  // namespace
