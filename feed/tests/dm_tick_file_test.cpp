// The tick store offline: the ring over the day's file, reads by position and by time across the
// cache start and in earlier days' files, real-time ticks in order with their events, flushes on
// the platform tick, and files that are damaged or merely locked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "feed/stores/dm_tick_file.h"
#include "feed/tests/intraday_fixture.h"
#include "platform/sys/tick.h"

namespace {

using feedtest::TickRows;
using feedtest::TickTime;
using feedtest::TickTimes;
using feedtest::TimesOf;

// Exercises the tick store with no server, so its data comes from files written beforehand and
// from quotes fed through the symbol hub. The newest ticks of today sit in a ring of 255; older
// ones are read from the day's file, and the cache start is the position where the ring takes
// over. A file meant to be loaded must be written before the store is first obtained, since that
// is when it is read. Flushes happen when the ring is full, on a direct call, or on a walk once
// enough ticks or enough time have built up.
class TickStore : public feedtest::IntradayStoreTest {
protected:
    // Passing false makes the store on first use; true would only find an existing one. The EXPECT
    // does not stop the test, so a failed call still returns whatever the pointer holds.
    qvb::ref_ptr<CDMTickFile> ticks(const std::string& id = "600001") {
        qvb::ref_ptr<CDMTickFile> store;
        EXPECT_EQ(symbol(id)->dmGetTickFile(store, false), DM_OK);
        return store;
    }
    std::string write_today(unsigned n) {
        return feedtest::WriteTickFile(feedtest::kIntradayMarket, "600001", today_, TickRows(0, n));
    }
    // n real-time ticks i = first .. first + n - 1 through the hub; each must be stored.
    void feed(unsigned first, unsigned n) {
        for (unsigned i = first; i < first + n; ++i) {
            // Price and volume both change with i, because a quote that moves neither is not
            // stored as a tick and the counts below would come out short.
            ASSERT_EQ(quote("600001", 10.0 + i / 100.0, TickTime(i), i), DM_OK) << i;
        }
    }
};

// With 300 ticks on file the ring holds the last 255, so the cache start is 300 - 255 = 45.
// Position 45 comes from the ring and 44 from the file. A window running past the end is cut, as
// 290 + 20 gives only 10 ticks, and one that starts at the end is empty but still DM_OK.
TEST_F(TickStore, ReadsAcrossTheCacheStartTakeTheFileOnlyBelowIt) {
    const std::string path = write_today(300);
    qvb::ref_ptr<CDMTickFile> store = ticks();
    EXPECT_EQ(store->GetRingCount(), 255u);
    EXPECT_EQ(store->GetCacheStart(), 45u);
    uint32_t count = 0;
    EXPECT_EQ(store->dmGetTickCount(today_, count, 10, true), DM_OK) << "offline nothing is asked";
    EXPECT_EQ(count, 300u);

    const struct {
        const char* name;
        uint32_t pos;
        uint32_t count;
        unsigned first;
        unsigned n;
    } reads[] = {
        {"ring alone", 250, 50, 250, 50},
        {"file then ring", 0, 100, 0, 100},
        {"the cache start itself", 45, 1, 45, 1},
        {"the last tick before it", 44, 1, 44, 1},
        {"cut at the end", 290, 20, 290, 10},
        {"past the end", 300, 5, 0, 0},
        {"everything", 0, 1000, 0, 300},
    };
    for (const auto& r : reads) {
        qvb::recordset out;
        EXPECT_EQ(store->dmGetTickByPos(out, today_, r.pos, r.count, false), DM_OK) << r.name;
        EXPECT_EQ(TimesOf(out), TickTimes(r.first, r.n)) << r.name;
        EXPECT_NE(out.get_fieldinfobyitem(125), nullptr) << r.name << ": the TICK layout even when empty";
    }

    // Without the file a window inside the ring is still served: the file is not opened.
    std::filesystem::remove(path);
    qvb::recordset out;
    // Positions 250 to 299 all lie above the cache start of 45, so the ring alone can answer.
    EXPECT_EQ(store->dmGetTickByPos(out, today_, 250, 50, false), DM_OK);
    EXPECT_EQ(TimesOf(out), TickTimes(250, 50));
    // A window below the cache start finds file and ring disagreeing: the store reloads and
    // the caller is told to ask again.
    EXPECT_EQ(store->dmGetTickByPos(out, today_, 0, 100, false), DM_FAILED);
    // The reload finds no file, so the ring ends up empty and the next count is 0 with DM_OK.
    EXPECT_EQ(store->GetRingCount(), 0u);
    EXPECT_EQ(store->dmGetTickCount(today_, count, 10, false), DM_OK);
    EXPECT_EQ(count, 0u);
}

// Both time bounds are inclusive: ticks 100 to 109 make 10 rows. The range 40 to 49 takes 40 to 44
// from the file and 45 to 49 from the ring. A range whose end lies before its start, or one after
// the last tick, gives no rows and still DM_OK.
TEST_F(TickStore, ReadsByTimeInTheRingAcrossItAndInAnEarlierDay) {
    write_today(300);
    const qvb::xdate friday(20240105);
    feedtest::WriteTickFile(feedtest::kIntradayMarket, "600001", friday, TickRows(0, 40));
    qvb::ref_ptr<CDMTickFile> store = ticks();

    const struct {
        const char* name;
        qvb::xdate date;
        uint32_t from;
        uint32_t to;
        unsigned first;
        unsigned n;
    } reads[] = {
        {"inside the ring", today_, TickTime(100), TickTime(109), 100, 10},
        {"spanning the cache start", today_, TickTime(40), TickTime(49), 40, 10},
        {"between ticks", today_, TickTime(10) + 0, TickTime(12), 10, 3},
        {"the whole day", today_, 0, 235959, 0, 300},
        {"to before from", today_, TickTime(20), TickTime(10), 0, 0},
        {"after the last tick", today_, 150000, 160000, 0, 0},
        {"an earlier day", friday, TickTime(5), TickTime(14), 5, 10},
        {"an earlier day, all", friday, 0, 235959, 0, 40},
    };
    for (const auto& r : reads) {
        qvb::recordset out;
        EXPECT_EQ(store->dmGetTickByTime(out, r.date, qvb::xtime(r.from), qvb::xtime(r.to), false), DM_OK)
            << r.name;
        EXPECT_EQ(TimesOf(out), TickTimes(r.first, r.n)) << r.name;
    }
    qvb::recordset out;
    // An earlier day is cut at its end in the same way: 40 ticks read from position 30 leave 10 of
    // the 20 asked for.
    EXPECT_EQ(store->dmGetTickByPos(out, friday, 30, 20, false), DM_OK);
    EXPECT_EQ(TimesOf(out), TickTimes(30, 10));

    // A Saturday, the first of January and a default-constructed date are refused by all three
    // reads, with a code that tells them from a trading day without ticks.
    for (const qvb::xdate& none : {qvb::xdate(20240106), qvb::xdate(20240101), qvb::xdate()}) {
        uint32_t count = 7;
        EXPECT_EQ(store->dmGetTickCount(none, count, 10, false), DM_NOT_TRADE_DAY) << none.get_date();
        EXPECT_EQ(store->dmGetTickByPos(out, none, 0, 10, false), DM_NOT_TRADE_DAY) << none.get_date();
        EXPECT_EQ(store->dmGetTickByTime(out, none, qvb::xtime(0), qvb::xtime(235959), false), DM_NOT_TRADE_DAY);
    }
}

// The quote sent before the store exists is not taken in later, so counting starts from 0. A tick
// in the same second as the last is stored, while an earlier one, or one that repeats both price
// and volume, is dropped without an event. The quote call returns DM_OK either way, so only the
// event shows whether a tick was kept.
TEST_F(TickStore, RealTimeTicksAreKeptInTimeOrderAndReportTheCount) {
    // Real-time data makes no store: no event until the store is used.
    ASSERT_EQ(quote("600001", 9.0, TickTime(0), 0), DM_OK);
    EXPECT_TRUE(reported(QVEV_NEW_TICK).empty());
    ticks();

    const struct {
        const char* name;
        double price;
        unsigned tick;
        double volume;
        bool stored;
    } rows[] = {
        {"first", 10.00, 1, 1, true},
        {"later", 10.01, 2, 2, true},
        {"the same second", 10.02, 2, 3, true},
        {"earlier than the last", 10.03, 1, 4, false},
        {"later again", 10.04, 5, 5, true},
        {"no move in price or volume", 10.04, 6, 5, false},
    };
    uint32_t expected = 0;
    for (const auto& r : rows) {
        ASSERT_EQ(quote("600001", r.price, TickTime(r.tick), r.volume), DM_OK) << r.name;
        const std::vector<Reported> events = reported(QVEV_NEW_TICK);
        if (!r.stored) {
            EXPECT_TRUE(events.empty()) << r.name;
            continue;
        }
        ++expected;
        ASSERT_EQ(events.size(), 1u) << r.name;
        EXPECT_EQ(events[0].count, expected) << r.name;
        EXPECT_EQ(events[0].symbol, "600001");
    }
    qvb::recordset out;
    EXPECT_EQ(ticks()->dmGetTickByPos(out, today_, 0, 10, false), DM_OK);
    EXPECT_EQ(TimesOf(out), (std::vector<uint32_t>{TickTime(1), TickTime(2), TickTime(2), TickTime(5)}));
}

// The 256th tick needs the slot of the first, so the 255 ticks held are written beforehand. The
// other 45 stay in the ring alone, and a read of all 300 has to join both parts until the explicit
// flush brings the file to 300.
TEST_F(TickStore, AFullRingIsWrittenBeforeItsOldestSlotIsUsedAgain) {
    qvb::ref_ptr<CDMTickFile> store = ticks();
    feed(0, 300);
    const std::string path = qvCombinePath(qvGetTickPath(feedtest::kIntradayMarket, std::to_string(today_.get_date())),
                                           "600001.TCK");
    EXPECT_EQ(feedtest::FileRecordCount(path), 255u);
    qvb::recordset out;
    EXPECT_EQ(store->dmGetTickByPos(out, today_, 0, 300, false), DM_OK);
    EXPECT_EQ(TimesOf(out), TickTimes(0, 300));
    EXPECT_TRUE(store->bFlushTickFile());
    EXPECT_EQ(feedtest::FileRecordCount(path), 300u);
}

TEST_F(TickStore, UnflushedTicksAreWrittenPastTheBacklogOrAfterFiveMinutesOfPlatformTime) {
    // The clock starts 65536 ms before the 32-bit tick count wraps, so the first advance of 299999
    // ms crosses the wrap; elapsed time must come from unsigned subtraction, not from comparing
    // tick values.
    qvp::TestClock clock(0xFFFF0000u);  // across the tick's wrap
    qvb::ref_ptr<CDMTickFile> store = ticks();
    const std::string path = qvCombinePath(qvGetTickPath(feedtest::kIntradayMarket, std::to_string(today_.get_date())),
                                           "600001.TCK");
    feed(0, 170);
    walk();
    EXPECT_FALSE(std::filesystem::exists(path)) << "170 unflushed wait";
    feed(170, 1);
    walk();
    EXPECT_EQ(feedtest::FileRecordCount(path), 171u) << "171 are written";

    // A single tick is far below the backlog limit, so only time can write it: a walk at 299999 ms
    // leaves 171 on file, and one more millisecond makes five minutes and 172.
    feed(171, 1);  // the change clock starts here
    const struct {
        uint32_t advance;
        unsigned onFile;
    } steps[] = {{299999, 171}, {1, 172}};
    for (const auto& s : steps) {
        clock.advance(s.advance);
        walk();
        EXPECT_EQ(feedtest::FileRecordCount(path), s.onFile) << "after " << s.advance;
    }
    clock.advance(600000);
    walk();
    EXPECT_EQ(feedtest::FileRecordCount(path), 172u) << "nothing new, nothing written";
}

// The two cases need opposite handling. A file that can be read but has the wrong length is
// removed and the store starts empty; one that cannot be opened may be perfectly good, so its
// content must survive even though new ticks cannot be written.
TEST_F(TickStore, ADamagedFileIsReplacedAndALockedOneKept) {
    const std::string path = write_today(20);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3);  // a record cut short
    {
        qvb::ref_ptr<CDMTickFile> store = ticks();
        EXPECT_FALSE(std::filesystem::exists(path)) << "a file whose length disagrees with its header goes";
        uint32_t count = 9;
        EXPECT_EQ(store->dmGetTickCount(today_, count, 0, false), DM_OK);
        EXPECT_EQ(count, 0u);
    }

    // Another opener that denies reading keeps the store out; the file is kept as it was.
    const std::string other = feedtest::WriteTickFile(feedtest::kIntradayMarket, "600002", today_, TickRows(0, 20));
    const auto size = std::filesystem::file_size(other);
    qvb::rsfile holder(false, true, true);
    ASSERT_TRUE(holder.open(other.c_str()));
    qvb::ref_ptr<CDMTickFile> store = ticks("600002");
    ASSERT_EQ(quote("600002", 10.5, TickTime(30), 30), DM_OK);
    EXPECT_FALSE(store->bFlushTickFile()) << "a file that cannot be opened now is not recreated";
    // The holder has to let go before the record count is read, as it would keep that reader out
    // too.
    holder.close();
    ASSERT_TRUE(std::filesystem::exists(other));
    EXPECT_EQ(std::filesystem::file_size(other), size);
    EXPECT_EQ(feedtest::FileRecordCount(other), 20u);
}

// The two codes differ on purpose: DM_FAILED when the market has no ticks at all, DM_NOT_FOUND
// when a store is possible but nobody has made it yet.
TEST_F(TickStore, AMarketWithoutTicksMakesNoStore) {
    feedtest::QuoteMarketFixture other(qvtest::NoTickMarket(0x32));
    ASSERT_EQ(other.init_result(), DM_OK);
    qvb::ref_ptr<CDMTickFile> store;
    EXPECT_EQ(other.symbol("600001")->dmGetTickFile(store, false), DM_FAILED);
    EXPECT_EQ(symbol()->dmGetTickFile(store, true), DM_NOT_FOUND) << "not used yet";
}

}  // namespace
