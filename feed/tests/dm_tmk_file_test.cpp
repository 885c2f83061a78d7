// The TMK store offline: minute periods read from one-minute bars, bars built from quotes with
// skipped minutes filled flat, an earlier minute updated in place, the market status gate, and
// the walk that gives a quiet minute its bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feed/stores/dm_tmk_file.h"
#include "feed/tests/intraday_fixture.h"
#include "platform/sys/tick.h"

namespace {

using feedtest::SecondsToTime;

// Bar i of a generated day: ends at 09:31 + i minutes, prices around 10 + i / 100, running
// volume 10 x (i + 1) and amount 100 x (i + 1).
struct TmkBar {
    double open, close, high, low;
    float volume, amount;
};

// The base rises by 0.01 a bar, so within a group of minutes the last bar has the highest high and
// the first bar the lowest low. For bars 0 to 4 these are 10.54 and 9.50, and the expected rows
// below are picked on that ground.
TmkBar tk_bar(unsigned i) {
    const double base = 10.0 + i / 100.0;
    return {base, base + 0.005, base + 0.5, base - 0.5, 10.0f * (i + 1), 100.0f * (i + 1)};
}

class TmkStore : public feedtest::IntradayStoreTest {
protected:
    // EXPECT is used because ASSERT cannot stand in a function that returns a value, so after a
    // failed lookup the caller goes on with whatever store holds.
    qvb::ref_ptr<CDMTmkFile> bars(const std::string& id = "600001") {
        qvb::ref_ptr<CDMTmkFile> store;
        EXPECT_EQ(symbol(id)->dmGetTmkFile(store, false), DM_OK);
        return store;
    }
    std::string tmk_path() {
        return qvCombinePath(qvGetTmkFilePath(feedtest::kIntradayMarket, DMDayFolderName(today_)), "600001.TMK");
    }
    // n generated bars as today's TMK file of 600001.
    void write_bars(unsigned n) {
        const CRecordInfo& layout = symbol()->GetTmkRecordInfo();
        qvb::recordset set = layout.CreateRecordSet(n);
        set.set_reccount(n);
        for (unsigned i = 0; i < n; ++i) {
            // The fields are written straight into the set's own record, hence the cast of the
            // const pointer that get_record gives.
            uint8_t* r = const_cast<uint8_t*>(set.get_record(static_cast<int>(i)));
            const TmkBar b = tk_bar(i);
            // Minutes run on without a midday break: i = 0 gives 34260 seconds, which is 09:31,
            // and i = 240 gives 13:31.
            F_WriteRecordItem(*set.get_fieldinfobyitem(143), 2, r, qvb::xtime(SecondsToTime((9 * 60 + 31 + i) * 60)));
            F_WriteRecordItem(*set.get_fieldinfobyitem(126), 2, r, b.open);
            F_WriteRecordItem(*set.get_fieldinfobyitem(127), 2, r, b.close);
            F_WriteRecordItem(*set.get_fieldinfobyitem(130), 2, r, b.high);
            F_WriteRecordItem(*set.get_fieldinfobyitem(131), 2, r, b.low);
            F_WriteRecordItem(*set.get_fieldinfobyitem(401), 2, r, b.volume);
            F_WriteRecordItem(*set.get_fieldinfobyitem(420), 2, r, b.amount);
        }
        qvb::rsfile file;
        const std::vector<qvb::fieldinfo> table = DMFieldTable(set);
        const std::string path = tmk_path();
        // A failed ASSERT here leaves write_bars but not the test that called it.
        ASSERT_TRUE(file.create(path.c_str(), static_cast<uint16_t>(table.size()), table.data(), 0));
        ASSERT_TRUE(xtl_CopyRecordSet(file, 0, set, 0, static_cast<int>(n), 2));
    }
    template <class T>
    static T item(const qvb::recordset& set, int i, uint16_t no) {
        // Starts from zero, so a failed read reports the item number and returns a defined value.
        T value{};
        EXPECT_TRUE(F_ReadRecordItem(set.get_fieldinfobyitem(no), 2, set.get_record(i), value)) << no;
        return value;
    }
    // Close, high, low and time of a held bar, read as one-minute bars.
    std::vector<double> ohlc(int i) {
        qvb::recordset out;
        EXPECT_EQ(bars()->dmGetTmkDataByPos(out, '1', today_, static_cast<uint32_t>(i), 1, false), DM_OK);
        // The order is open, close, high, low, the same as in the ohlc lists that the tests
        // compare with.
        return {item<double>(out, 0, 126), item<double>(out, 0, 127), item<double>(out, 0, 130),
                item<double>(out, 0, 131)};
    }
    uint32_t bar_time(int i) {
        qvb::recordset out;
        bars()->dmGetTmkDataByPos(out, '1', today_, static_cast<uint32_t>(i), 1, false);
        return item<qvb::xtime>(out, 0, 143).get_time();
    }
    std::vector<uint32_t> tmk_events() {
        std::vector<uint32_t> counts;
        // The whole list is compared after each step, and the walk test expects {4} and then
        // nothing, so counts from earlier steps must not show up again here.
        for (const Reported& r : reported(QVEV_NEW_TMK)) {
            counts.push_back(r.count);
        }
        return counts;
    }
};

TEST_F(TmkStore, MinutePeriodsCombineOneMinuteBarsWithPerBarVolume) {
    write_bars(12);
    qvb::ref_ptr<CDMTmkFile> store = bars();
    // Twelve minutes make three five-minute bars, 5 + 5 + 2, because a started group counts as a
    // bar. The types 'D' and 'X' are refused with a count of zero, although today_ itself is
    // accepted for the others.
    const struct {
        history_t type;
        DMRESULT result;
        uint32_t count;
    } counts[] = {{'1', DM_OK, 12}, {'5', DM_OK, 3}, {'F', DM_OK, 1}, {'3', DM_OK, 1},
                  {'6', DM_OK, 1},  {'D', DM_NOT_TRADE_DAY, 0}, {'X', DM_NOT_TRADE_DAY, 0}};
    for (const auto& c : counts) {
        uint32_t n = 0;
        EXPECT_EQ(store->dmGetTmkDataCount(n, c.type, today_, true), c.result) << c.type;
        EXPECT_EQ(n, c.count) << c.type;
    }
    uint32_t n = 0;
    EXPECT_EQ(store->dmGetTmkDataCount(n, '1', qvb::xdate(20240105), false), DM_NOT_TRADE_DAY);

    qvb::recordset out;
    // Ten bars are asked for and three exist, so the count is cut to what is there and the call
    // still succeeds.
    ASSERT_EQ(store->dmGetTmkDataByPos(out, '5', today_, 0, 10, false), DM_OK);
    ASSERT_EQ(out.get_reccount(), 3u);
    // The one-minute bars hold running volume, and a period bar holds the difference: bar 1 is 100
    // - 50 = 50 and bar 2 is 120 - 100 = 20. The time is that of the last minute taken in, so the
    // unfinished third bar ends at 09:42 and not at 09:45.
    const struct {
        int bar;
        float volume;
        double open, close, high, low;
        uint32_t time;
    } rows[] = {
        // Position 0 keeps the first minute's running total: 10 + 4 x 10.
        {0, 50, tk_bar(0).open, tk_bar(4).close, tk_bar(4).high, tk_bar(0).low, 93500},
        {1, 50, tk_bar(5).open, tk_bar(9).close, tk_bar(9).high, tk_bar(5).low, 94000},
        {2, 20, tk_bar(10).open, tk_bar(11).close, tk_bar(11).high, tk_bar(10).low, 94200},
    };
    for (const auto& r : rows) {
        EXPECT_FLOAT_EQ(item<float>(out, r.bar, 401), r.volume) << r.bar;
        EXPECT_NEAR(item<double>(out, r.bar, 126), r.open, 1e-9) << r.bar;
        // The generated closes end in half a hundredth, such as 10.045, so the tolerance lies just
        // above 0.005 and accepts the hundredth on either side. The other prices are whole
        // hundredths and are held to 1e-9.
        EXPECT_NEAR(item<double>(out, r.bar, 127), r.close, 0.0051) << r.bar;
        EXPECT_NEAR(item<double>(out, r.bar, 130), r.high, 1e-9) << r.bar;
        EXPECT_NEAR(item<double>(out, r.bar, 131), r.low, 1e-9) << r.bar;
        EXPECT_EQ(item<qvb::xtime>(out, r.bar, 143).get_time(), r.time) << r.bar;
        EXPECT_EQ(item<qvb::xdate>(out, r.bar, 144), today_) << r.bar;
    }
    // Position 3 is one past the last five-minute bar. That is no error: the call succeeds with an
    // empty set.
    ASSERT_EQ(store->dmGetTmkDataByPos(out, '5', today_, 3, 1, false), DM_OK);
    EXPECT_EQ(out.get_reccount(), 0u);
    EXPECT_NE(out.get_fieldinfobyitem(144), nullptr) << "the one-minute history layout even when empty";
}

TEST_F(TmkStore, PositionOneCountTwoInFiveMinuteBarsReadsMinutesFiveToFourteen) {
    write_bars(20);
    qvb::recordset out;
    // Positions and counts are in five-minute bars, so 1 and 2 mean minutes 5 to 14. Minute 14
    // ends at 09:45, the time of the second bar.
    ASSERT_EQ(bars()->dmGetTmkDataByPos(out, '5', today_, 1, 2, false), DM_OK);
    ASSERT_EQ(out.get_reccount(), 2u);
    EXPECT_FLOAT_EQ(item<float>(out, 0, 401), 50) << "minute 5 less minute 4, then four more";
    EXPECT_NEAR(item<double>(out, 0, 126), tk_bar(5).open, 1e-9);
    EXPECT_NEAR(item<double>(out, 1, 131), tk_bar(10).low, 1e-9);
    EXPECT_EQ(item<qvb::xtime>(out, 1, 143).get_time(), 94500u);
}

TEST_F(TmkStore, AQuoteAfterSkippedMinutesFillsThemFlatAndAnEarlierMinuteIsUpdatedInPlace) {
    write_bars(2);
    // Opens the store before the first quote, so the quotes meet the two bars from the file.
    bars();
    // A quote belongs to the bar that ends after it: 09:33:20 goes to bar 3, which ends at 09:34.
    // The steps build on one another. In the last one bar 1 keeps its open 10.01 and high 10.51,
    // while 9.00 becomes both its close and its low, and the posted count stays 4.
    const struct {
        const char* name;
        std::vector<feedtest::ItemValue> record;
        int bar;                      // the bar to look at afterwards
        std::vector<double> ohlc;     // its open, close, high, low
        std::vector<uint32_t> events; // bar counts posted
    } steps[] = {
        {"minute 3 after bars 0 and 1: bar 2 flat at bar 1's close",
         {{125, 10.50}, {143, 93320}, {401, 500}}, 2, {10.015, 10.015, 10.015, 10.015}, {4}},
        {"bar 3 took the quote", {{125, 10.60}, {143, 93340}, {401, 600}}, 3, {10.50, 10.60, 10.60, 10.50}, {4}},
        {"an earlier minute: bar 1 in place, bar 3 kept",
         {{125, 9.00}, {143, 93130}, {401, 700}}, 1, {10.01, 9.00, 10.51, 9.00}, {4}},
    };
    for (const auto& s : steps) {
        ASSERT_EQ(recv("600001", feedtest::OneRecord(s.record, 2)), DM_OK) << s.name;
        EXPECT_EQ(tmk_events(), s.events) << s.name;
        const std::vector<double> got = ohlc(s.bar);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(got[k], s.ohlc[k], 0.0051) << s.name << " field " << k;
        }
    }
    // The filled bar carries the end of its own minute, not the time of the quote that caused it.
    EXPECT_EQ(bar_time(2), 93300u);
    EXPECT_EQ(bar_time(3), 93400u);
    EXPECT_EQ(bars()->GetBarCount(), 4u);
    EXPECT_NEAR(ohlc(3)[1], 10.60, 1e-9) << "the later bar is not cut";
}

TEST_F(TmkStore, WhileTheStatusIsOneOnlyRecordsWithVolumeMakeBars) {
    bars();
    fixture_.market().vSetMarketStatus(1, today_, today_);
    // This record has no item 401, so at status 1 it leaves no bar and posts nothing. The next one
    // carries a volume of 5 and makes the first bar.
    ASSERT_EQ(recv("600001", feedtest::OneRecord({{125, 10.50}, {143, 93020}}, 2)), DM_OK);
    EXPECT_TRUE(tmk_events().empty());
    EXPECT_EQ(bars()->GetBarCount(), 0u);
    ASSERT_EQ(recv("600001", feedtest::OneRecord({{125, 10.60}, {143, 93030}, {401, 5}}, 2)),
              DM_OK);
    EXPECT_EQ(tmk_events(), std::vector<uint32_t>{1});
}

TEST_F(TmkStore, AQuietMinuteGetsItsBarAtTheWalkAndWaitingBarsAreWrittenAfterFiveMinutes) {
    // Platform time comes from this clock, apart from the market time set in the loop. The quote
    // arrives at 1000, and the advances of 1000 and 299000 add up to the 300000 milliseconds after
    // which the bars are written.
    qvp::TestClock clock(1000);
    bars();
    ASSERT_EQ(recv("600001", feedtest::OneRecord({{125, 10.50}, {143, 93010}, {401, 5}}, 2)),
              DM_OK);
    EXPECT_EQ(tmk_events(), std::vector<uint32_t>{1});

    // The rows share one store, so their order matters. At 09:33:10 the running minute is bar 3,
    // so the walk adds bars 1 to 3 behind the quote's bar 0 and posts once with the count 4. At
    // 09:33:50 the minute is the same and nothing is posted.
    const struct {
        const char* name;
        uint8_t status;
        uint32_t marketTime;
        uint32_t advance;
        std::vector<uint32_t> events;
        bool onFile;
    } walks[] = {
        {"not trading: no bar", 1, 93310, 0, {}, false},
        {"trading, three minutes later", 2, 93310, 0, {4}, false},
        {"the same minute again", 2, 93350, 1000, {}, false},
        {"5 minutes of platform time write the bars", 2, 93350, 299000, {}, true},
    };
    for (const auto& w : walks) {
        fixture_.market().vSetMarketStatus(w.status, today_, today_);
        fixture_.market().vSetMarketTime(qvb::xtime(w.marketTime));
        clock.advance(w.advance);
        walk();
        EXPECT_EQ(tmk_events(), w.events) << w.name;
        EXPECT_EQ(std::filesystem::exists(tmk_path()), w.onFile) << w.name;
    }
    EXPECT_EQ(feedtest::FileRecordCount(tmk_path()), 4u);
    EXPECT_NEAR(ohlc(3)[1], 10.50, 1e-9) << "the quiet minute closes at the last price";
    EXPECT_NEAR(ohlc(2)[0], 10.50, 1e-9) << "and the skipped one is flat";
}

TEST_F(TmkStore, AFileLongerThanTheDayIsDropped) {
    write_bars(241);
    // Opening the store is what rejects the file, so this call must come before the check that the
    // file is gone. The 241 bars are not cut to a day's length; none of them is kept.
    EXPECT_EQ(bars()->GetBarCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(tmk_path()));
}

}  // namespace
