// The minute store offline: minutes built from real-time records (skipped minutes repeated,
// records without a minute item ignored, an earlier minute updated in place), reads with
// per-minute differences, another day's file, non-trading days, and flushes on the platform tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feed/stores/dm_min_file.h"
#include "feed/tests/intraday_fixture.h"
#include "platform/sys/tick.h"

namespace {

class MinStore : public feedtest::IntradayStoreTest {
protected:
    // Expectations here don't abort, because the fatal kind can't be used in a function that
    // returns a value; after a failure the caller may get an empty pointer.
    qvb::ref_ptr<CDMMinFile> minutes(const std::string& id = "600001") {
        qvb::ref_ptr<CDMMinFile> store;
        EXPECT_EQ(symbol(id)->dmGetMinFile(store, false), DM_OK);
        return store;
    }
    // A record at minute m (its 20th second): price 10 + m / 100, running volume 10 x (m + 1).
    DMRESULT at_minute(int m, double price, double volume) {
        // For m = 8 this is (570 + 8) * 60 + 20 = 34700 seconds, which is 09:38:20. The day opens
        // at 09:30, so m is also the index of the minute.
        const uint32_t time = feedtest::SecondsToTime((9 * 60 + 30 + m) * 60 + 20);
        return recv("600001", feedtest::OneRecord({{125, price}, {143, time}, {401, volume}}, 2));
    }
    // Counts the events since the previous call, not since the start of the test: eight minutes
    // give 8, and one more record then gives 1 rather than 9.
    size_t min_events() { return reported(QVEV_NEW_MIN).size(); }

    struct Row {
        uint16_t index;
        double price;
        float volume;
    };
    std::vector<Row> rows(const qvb::recordset& set) {
        std::vector<Row> out;
        for (unsigned i = 0; i < set.get_reccount(); ++i) {
            Row r{};
            const uint8_t* rec = set.get_record(static_cast<int>(i));
            F_ReadRecordItem(set.get_fieldinfobyitem(32769), 2, rec, r.index);
            F_ReadRecordItem(set.get_fieldinfobyitem(125), 2, rec, r.price);
            F_ReadRecordItem(set.get_fieldinfobyitem(401), 2, rec, r.volume);
            out.push_back(r);
        }
        return out;
    }
    // Without a date the read is for today_. It expects DM_OK, so the tests make calls that should
    // be refused on the store itself.
    std::vector<Row> read(uint32_t pos, uint32_t count, bool differences, const qvb::xdate* date = nullptr) {
        qvb::recordset out;
        EXPECT_EQ(minutes()->dmGetMinDataByPos(out, date != nullptr ? *date : today_, pos, count, differences,
                                                false),
                  DM_OK);
        return rows(out);
    }
};

TEST_F(MinStore, RealTimeRecordsMakeMinutesInOrder) {
    // The result is dropped; the call is there so that the symbol has its minute store before the
    // first record arrives.
    minutes();
    for (int m = 0; m < 8; ++m) {
        ASSERT_EQ(at_minute(m, 10 + m / 100.0, 10.0 * (m + 1)), DM_OK);
    }
    EXPECT_EQ(min_events(), 8u);

    // The steps build on the eight minutes above and on each other. 94020 lies in minute 10, so
    // the count goes from 8 to 11 with a single event, though three minutes were added. 93510 lies
    // in minute 5, which exists already, so the count stays.
    const struct {
        const char* name;
        std::vector<feedtest::ItemValue> record;
        size_t events;
        uint32_t count;
    } steps[] = {
        {"minute 10 after 0-7: 8 and 9 repeat 7", {{125, 10.50}, {143, 94020}, {401, 200}}, 1, 11},
        {"only items that make no minute", {{143, 94030}, {401, 210}}, 0, 11},
        {"an earlier minute, in place", {{125, 9.75}, {143, 93510}, {401, 220}}, 1, 11},
    };
    for (const auto& s : steps) {
        ASSERT_EQ(recv("600001", feedtest::OneRecord(s.record, 2)), DM_OK) << s.name;
        EXPECT_EQ(min_events(), s.events) << s.name;
        EXPECT_EQ(minutes()->GetMinuteCount(), s.count) << s.name;
    }
    // Asking for 100 is allowed: the read is cut to the 11 minutes held.
    const std::vector<Row> all = read(0, 100, false);
    ASSERT_EQ(all.size(), 11u);
    for (uint16_t i = 0; i < 11; ++i) {
        EXPECT_EQ(all[i].index, i);
    }
    EXPECT_NEAR(all[8].price, 10.07, 1e-9);
    EXPECT_NEAR(all[9].price, 10.07, 1e-9);
    // Minute 7 ended at a running total of 10 x 8 = 80, and a repeated minute carries that total
    // on, so that its own difference is 0.
    EXPECT_FLOAT_EQ(all[9].volume, 80);
    EXPECT_NEAR(all[10].price, 10.50, 1e-9);
    EXPECT_NEAR(all[5].price, 9.75, 1e-9) << "the earlier minute took the price";
    // The total stays 10 x 6 = 60 although the late record carried 220; taking that would put a
    // later total into an earlier minute and make the following difference negative.
    EXPECT_FLOAT_EQ(all[5].volume, 60) << "and kept its running total";
}

TEST_F(MinStore, DifferencesTurnRunningTotalsIntoPerMinuteValues) {
    minutes();
    const float totals[] = {10, 25, 45, 70, 100};
    for (int m = 0; m < 5; ++m) {
        ASSERT_EQ(at_minute(m, 10 + m / 100.0, totals[m]), DM_OK);
    }
    // A difference needs the minute before the range as well: from position 2 the first value is
    // 45 - 25 = 20, not 45. Only minute 0 keeps its total. A count beyond the end is cut, so {4,
    // 9} gives just 100 - 70 = 30, and position 5, within the day but not yet reached, gives an
    // empty result with DM_OK.
    const struct {
        uint32_t pos;
        uint32_t count;
        bool differences;
        std::vector<float> volumes;
    } reads[] = {
        {0, 5, true, {10, 15, 20, 25, 30}},
        {0, 5, false, {10, 25, 45, 70, 100}},
        {2, 2, true, {20, 25}},
        {4, 9, true, {30}},
        {5, 3, true, {}},
    };
    for (const auto& r : reads) {
        std::vector<float> got;
        for (const Row& row : read(r.pos, r.count, r.differences)) {
            got.push_back(row.volume);
        }
        EXPECT_EQ(got, r.volumes) << r.pos << "+" << r.count << (r.differences ? " differences" : "");
    }
    qvb::recordset out;
    EXPECT_EQ(minutes()->dmGetMinDataByPos(out, today_, 240, 1, false, false), DM_FAILED) << "past the day";
    EXPECT_EQ(minutes()->dmGetMinDataByPos(out, today_, 0, 0, false, false), DM_FAILED) << "no count";
    // Both ends are taken by their minute: 93100 is minute 1 and 93259 still belongs to minute 2,
    // so two rows come back, the first with 25 - 10 = 15.
    EXPECT_EQ(minutes()->dmGetMinDataByTime(out, today_, qvb::xtime(93100), qvb::xtime(93259), true, false), DM_OK);
    ASSERT_EQ(rows(out).size(), 2u);
    EXPECT_FLOAT_EQ(rows(out)[0].volume, 15);
    // A begin later than the end is refused, not swapped.
    EXPECT_EQ(minutes()->dmGetMinDataByTime(out, today_, qvb::xtime(100000), qvb::xtime(93000), false, false),
              DM_FAILED);
}

TEST_F(MinStore, AnotherDaysFileAndDaysWithoutTrading) {
    const qvb::xdate friday(20240105);
    qvb::ref_ptr<CDMMinFile> store = minutes();
    {
        // The day's file is written by hand, with prices 20 to 23 and running totals 5, 10, 15 and
        // 20, at the path the store itself names for that day. The block closes the file before
        // the store reads it.
        const CRecordInfo& layout = symbol()->GetMinRecordInfo();
        qvb::recordset set = layout.CreateRecordSet(4);
        set.set_reccount(4);
        for (uint16_t i = 0; i < 4; ++i) {
            uint8_t* r = const_cast<uint8_t*>(set.get_record(i));
            F_WriteRecordItem(*set.get_fieldinfobyitem(32769), 2, r, i);
            F_WriteRecordItem(*set.get_fieldinfobyitem(125), 2, r, 20.0 + i);
            F_WriteRecordItem(*set.get_fieldinfobyitem(401), 2, r, 5.0f * (i + 1));
        }
        qvb::rsfile file;
        const std::vector<qvb::fieldinfo> table = DMFieldTable(set);
        const std::string path = store->GetPath(friday);
        ASSERT_TRUE(file.create(path.c_str(), static_cast<uint16_t>(table.size()), table.data(), 0));
        ASSERT_TRUE(xtl_CopyRecordSet(file, 0, set, 0, 4, 2));
    }
    uint32_t count = 0;
    EXPECT_EQ(store->dmGetMinDataCount(count, friday, true), DM_OK);
    EXPECT_EQ(count, 4u);
    const std::vector<Row> got = read(1, 2, true, &friday);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NEAR(got[0].price, 21, 1e-9);
    // The second row is minute 2, so its volume is 15 - 10 = 5.
    EXPECT_FLOAT_EQ(got[1].volume, 5);
    // Starting from 9 shows that the call really writes the state.
    uint32_t state = 9;
    EXPECT_EQ(store->dmGetMinState(friday, state), DM_OK);
    EXPECT_EQ(state, 2u) << "offline every day is complete";

    // A Saturday, New Year's Day and an empty date. Each entry point that takes a date has to
    // refuse them itself, even when a request is allowed.
    for (const qvb::xdate& none : {qvb::xdate(20240106), qvb::xdate(20240101), qvb::xdate()}) {
        qvb::recordset out;
        EXPECT_EQ(store->dmGetMinState(none, state), DM_NOT_TRADE_DAY) << none.get_date();
        EXPECT_EQ(store->dmDisableMinStatus(none), DM_NOT_TRADE_DAY) << none.get_date();
        EXPECT_EQ(store->dmGetMinDataCount(count, none, true), DM_NOT_TRADE_DAY) << none.get_date();
        EXPECT_EQ(store->dmGetMinDataByPos(out, none, 0, 5, false, true), DM_NOT_TRADE_DAY) << none.get_date();
        EXPECT_EQ(store->dmGetMinDataByTime(out, none, qvb::xtime(93000), qvb::xtime(150000), false, true),
                  DM_NOT_TRADE_DAY)
            << none.get_date();
        EXPECT_EQ(store->dmReqMinFile(none), DM_NOT_TRADE_DAY) << none.get_date();
    }
    EXPECT_EQ(store->dmReRequestMinFile(friday), DM_FAILED) << "offline nothing is asked again";
}

TEST_F(MinStore, WaitingMinutesAreWrittenAfterFiveMinutesOfPlatformTime) {
    // The clock starts 256 ms before the 32-bit tick wraps to 0, so the first advance of 1000
    // crosses the wrap; the elapsed time must come from unsigned subtraction, not from comparing
    // ticks. It is set up before the store so that no stamp comes from the real clock.
    qvp::TestClock clock(0xFFFFFF00u);
    qvb::ref_ptr<CDMMinFile> store = minutes();
    const std::string path = store->GetPath(today_);
    ASSERT_EQ(at_minute(0, 10, 10), DM_OK);
    ASSERT_EQ(at_minute(1, 10.1, 20), DM_OK);
    // 1000 + 298999 = 299999 ms is one short of five minutes and writes nothing; the last
    // millisecond makes it 300000 and both minutes are written together.
    const struct {
        uint32_t advance;
        unsigned onFile;
    } steps[] = {{1000, 0}, {298999, 0}, {1, 2}};
    for (const auto& s : steps) {
        clock.advance(s.advance);
        walk();
        EXPECT_EQ(feedtest::FileRecordCount(path), s.onFile) << s.advance;
    }
    EXPECT_EQ(min_events(), 2u) << "the walk itself never tells of a new minute";

    // A new store of the same day reads them back.
    ASSERT_EQ(at_minute(2, 10.2, 30), DM_OK);
    // An explicit flush doesn't wait for the five minutes, and it has to come before the status
    // change below, which lets go of the minutes in memory.
    EXPECT_EQ(store->bFlushMinFile(), DM_OK);
    EXPECT_EQ(feedtest::FileRecordCount(path), 3u);
    store->vOnMarketStatusChanged(today_, true);
    EXPECT_EQ(store->GetMinuteCount(), 3u);
}

}  // namespace
