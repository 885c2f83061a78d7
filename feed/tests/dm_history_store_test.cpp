// The history store offline: counts and windows of all twelve periods over daily, monthly, weekly
// and minute files, reads by date, the cut to the end, damaged and busy files, the save through a
// temporary file, the daily bar from the quote memory, and ex-rights on the way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "feed/stores/dm_history_file.h"
#include "feed/stores/dm_market.h"
#include "feed/tests/history_fixture.h"
#include "feed/tests/memory_fixture.h"

namespace {

using feedtest::HistoryBar;

constexpr uint8_t kHisMarket = 0x1B;
const char kHisStock[] = "600001";

// Holds the host settings, the install tree and a market made late. A test writes its files first,
// then reaches the store through the helpers, each of which ends in market(). Files rewritten
// after that need market_.reset(), as the range of an object made earlier would still describe the
// old file.
class HistoryStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected groups rest on these two settings: 95 daily bars make ten 'U' bars (95 / 10
        // rounded up), and 96 five-minute bars make 32 'V' bars of 15 / 5 = 3 each.
        host_.multi_days = 10;
        host_.multi_mins = 15;
        tree_.write_market(feedtest::HistoryMarket(kHisMarket));
    }

    // The market, made once the files are written (objects load their range when made).
    CDMMarket& market() {
        // Made on the first call and kept, so later calls in a test see the same market until it
        // is reset. The check is an EXPECT because a gtest ASSERT cannot be used in a function
        // that returns a value.
        if (!market_) {
            market_ = std::make_unique<CDMMarket>(kHisMarket);
            EXPECT_EQ(market_->dmInitialize(), DM_OK);
        }
        return *market_;
    }
    qvb::ref_ptr<CDMSymbol> symbol(const std::string& id = kHisStock) {
        qvb::ref_ptr<CDMSymbol> s;
        EXPECT_EQ(market().dmGetSymbol(id, s), DM_OK);
        return s;
    }
    qvb::ref_ptr<CDMHistoryFile> history(const std::string& id = kHisStock) {
        qvb::ref_ptr<CDMHistoryFile> h;
        EXPECT_EQ(symbol(id)->dmGetHistoryFile(h, false), DM_OK);
        return h;
    }
    // The number goes in as well as out: n starts as the caller's wanted value and comes back as
    // the count. A caller can pass a small value to prove that it does not cap the answer.
    unsigned count(history_t type, unsigned wanted = 0) {
        unsigned n = wanted;
        EXPECT_EQ(history()->dmGetHistoryCount(type, n, false), DM_OK);
        return n;
    }
    // Reads through the store and turns the set into plain bars for comparing. A caller that must
    // look at the set itself, such as its fields when no bar came back, passes raw.
    std::vector<HistoryBar> by_pos(history_t type, unsigned pos, unsigned n, qvb::recordset* raw = nullptr) {
        qvb::recordset out;
        std::vector<XdrData> xdr;
        EXPECT_EQ(history()->dmGetHistoryByPos(type, pos, n, out, xdr, CDividenMode{}, false), DM_OK);
        if (raw != nullptr) {
            *raw = out;
        }
        return feedtest::HistoryBarsOf(out);
    }
    // The same read chosen by a first and a last date, both included. An empty range still has to
    // return DM_OK here.
    std::vector<HistoryBar> by_date(history_t type, uint32_t from, uint32_t to, qvb::recordset* raw = nullptr) {
        qvb::recordset out;
        std::vector<XdrData> xdr;
        EXPECT_EQ(history()->dmGetHistoryByDate(type, qvb::xdate(from), qvb::xdate(to), out, xdr, CDividenMode{},
                                                false),
                  DM_OK);
        if (raw != nullptr) {
            *raw = out;
        }
        return feedtest::HistoryBarsOf(out);
    }

    // Members are destroyed in reverse order, so the market goes first, while the tree and the
    // host it was made over still exist. Keep market_ last.
    feedtest::TestStoreHost host_;
    qvtest::InstallTree tree_;
    std::unique_ptr<CDMMarket> market_;
};

// Which stored bars a read bar spans.
struct HistorySpan {
    // Both ends are indexes into the stored bars and both are included: {90, 94} is one read bar
    // made of five stored ones, and {90, 90} is a stored bar as it stands.
    size_t a;
    size_t b;
};

// Builds the expected answer from the bars that were written, one merged bar per span, so the
// tables below list indexes instead of prices.
std::vector<HistoryBar> HistorySpans(const std::vector<HistoryBar>& stored, const std::vector<HistorySpan>& spans) {
    std::vector<HistoryBar> out;
    for (const HistorySpan& s : spans) {
        out.push_back(feedtest::SpanBar(stored, s.a, s.b));
    }
    return out;
}

TEST_F(HistoryStore, CountsAndWindowsOfEveryPeriod) {
    const std::vector<HistoryBar> daily = feedtest::DailyBars(95);
    const std::vector<HistoryBar> monthly = feedtest::MonthlyBars(30);
    std::vector<HistoryBar> weekly;
    for (int i = 0; i < 20; ++i) {
        int day = 0;
        // Goes through a day number so that adding 7 * i crosses month ends properly: with i = 4,
        // 20240105 becomes 20240202.
        qvb::xdate::Jul_fromDate(day, qvb::xdate(20240105));
        qvb::xdate d;
        qvb::xdate::Jul_toDate(day + 7 * i, d);
        weekly.push_back(feedtest::PositionBar(d.get_date(), 0, 3000, i));
    }
    // Two days of bars: 2 * 48 = 96 of five minutes and 2 * 240 = 480 of one minute.
    const std::vector<HistoryBar> fives = feedtest::MinuteBars(2, 5);
    const std::vector<HistoryBar> ones = feedtest::MinuteBars(2, 1);
    feedtest::WriteHistoryFile(kHisMarket, kHisStock, 'D', daily);
    feedtest::WriteHistoryFile(kHisMarket, kHisStock, 'M', monthly);
    feedtest::WriteHistoryFile(kHisMarket, kHisStock, 'W', weekly);
    feedtest::WriteHistoryFile(kHisMarket, kHisStock, '5', fives);
    feedtest::WriteHistoryFile(kHisMarket, kHisStock, '1', ones);

    // MULTIDAYS 10, MULTIMINS 15 ('V' is three 5-minute bars); 48 five-minute bars a day.
    const struct {
        history_t type;
        // The whole number of bars of the period, a short last group included: 30 months give 'S'
        // 30 / 3 = 10 and 'Y' three, the last holding six months.
        unsigned count;
        // Position and length count bars of the period asked for, not stored bars. 'S' from 2
        // starts at month 2 * 3 = 6, so its first span is {6, 8}.
        unsigned pos;
        // May run past the end and is then cut to what is there: ten daily bars from 90 out of 95
        // return the five bars 90 to 94.
        unsigned n;
        // The file the period is built from: 'U' comes from the daily bars, 'S' and 'Y' from the
        // monthly, and 'F', '3', '6' and 'V' from the five-minute ones. It is a reference, so the
        // vectors above must outlive the table.
        const std::vector<HistoryBar>& stored;
        std::vector<HistorySpan> spans;
    } cases[] = {
        {'D', 95, 90, 10, daily, {{90, 90}, {91, 91}, {92, 92}, {93, 93}, {94, 94}}},
        {'D', 95, 0, 2, daily, {{0, 0}, {1, 1}}},
        {'U', 10, 9, 1, daily, {{90, 94}}},
        {'U', 10, 0, 2, daily, {{0, 9}, {10, 19}}},
        {'W', 20, 18, 5, weekly, {{18, 18}, {19, 19}}},
        {'M', 30, 29, 1, monthly, {{29, 29}}},
        {'S', 10, 2, 3, monthly, {{6, 8}, {9, 11}, {12, 14}}},
        {'S', 10, 9, 4, monthly, {{27, 29}}},
        {'Y', 3, 1, 1, monthly, {{12, 23}}},
        {'Y', 3, 2, 5, monthly, {{24, 29}}},
        {'5', 96, 46, 3, fives, {{46, 46}, {47, 47}, {48, 48}}},
        {'F', 32, 15, 2, fives, {{45, 47}, {48, 50}}},
        {'3', 16, 7, 2, fives, {{42, 47}, {48, 53}}},
        {'6', 8, 3, 2, fives, {{36, 47}, {48, 59}}},
        {'V', 32, 31, 1, fives, {{93, 95}}},
        {'1', 480, 479, 5, ones, {{479, 479}}},
        // Beyond the count: an empty set of the stored layout.
        {'D', 95, 95, 5, daily, {}},
        {'S', 10, 10, 2, monthly, {}},
        {'U', 10, 10, 1, daily, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.type)) + " from " + std::to_string(c.pos) + " for " +
                     std::to_string(c.n));
        // The 5 going in must be overwritten by the full count, even where the count is 95 or 480.
        EXPECT_EQ(count(c.type, 5), c.count);
        qvb::recordset raw;
        feedtest::ExpectHistoryBars(by_pos(c.type, c.pos, c.n, &raw), HistorySpans(c.stored, c.spans));
        // A read by position that starts past the end still returns a set with fields. A read by
        // date that finds nothing returns none, as ReadsByDate checks.
        ASSERT_NE(raw.get_data().get_ptr(), nullptr);
        EXPECT_NE(raw.get_fieldinfobyitem(144), nullptr) << "the set has the stored layout";
    }
    EXPECT_FALSE(history()->bIsMultiDaysLastComplete()) << "95 days make 9 whole bars and one of 5";
    // The same market answers differently after the change, so the group size has to be taken from
    // the host at the call and not fixed when the market was made. 95 / 5 leaves no short group.
    host_.multi_days = 5;
    EXPECT_TRUE(history()->bIsMultiDaysLastComplete());
}

TEST_F(HistoryStore, ReadsByDate) {
    const std::vector<HistoryBar> daily = feedtest::DailyBars(95);
    const std::vector<HistoryBar> monthly = feedtest::MonthlyBars(30);
    const std::vector<HistoryBar> fives = feedtest::MinuteBars(2, 5);
    feedtest::WriteHistoryFile(kHisMarket, kHisStock, 'D', daily);
    feedtest::WriteHistoryFile(kHisMarket, kHisStock, 'M', monthly);
    feedtest::WriteHistoryFile(kHisMarket, kHisStock, '5', fives);
    // Bar 48 is the first of the second day, as a day holds bars 0 to 47.
    const uint32_t day2 = fives[48].date;

    const struct {
        const char* name;
        history_t type;
        // For grouped periods the dates pick whole groups. 'U' from bar 12 to bar 25 touches the
        // groups 10 to 19 and 20 to 29 and returns both in full, with the grid counted from the
        // first stored bar and not from the date asked for.
        uint32_t from;
        // A last date before the first is an empty range and not an error, and the two are not
        // swapped.
        uint32_t to;
        const std::vector<HistoryBar>& stored;
        std::vector<HistorySpan> spans;
    } cases[] = {
        {"days", 'D', daily[10].date, daily[12].date, daily, {{10, 10}, {11, 11}, {12, 12}}},
        {"days between bars", 'D', daily[10].date + 0, daily[10].date, daily, {{10, 10}}},
        {"to before from", 'D', daily[14].date, daily[10].date, daily, {}},
        {"after the last bar", 'D', 20300101, 20301231, daily, {}},
        {"whole groups of the multi-day grid", 'U', daily[12].date, daily[25].date, daily, {{10, 19}, {20, 29}}},
        {"quarters widen to their edges", 'S', 20230215, 20230501, monthly, {{12, 14}, {15, 17}}},
        {"a year", 'Y', 20230601, 20230601, monthly, {{12, 23}}},
        {"30-minute bars of one day", '3', day2, day2, fives,
         {{48, 53}, {54, 59}, {60, 65}, {66, 71}, {72, 77}, {78, 83}, {84, 89}, {90, 95}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvb::recordset raw;
        feedtest::ExpectHistoryBars(by_date(c.type, c.from, c.to, &raw), HistorySpans(c.stored, c.spans));
        if (c.spans.empty()) {
            EXPECT_EQ(raw.get_data().get_ptr(), nullptr) << "an empty read has no fields at all";
        }
    }
}

TEST_F(HistoryStore, TypesOutsideTheTableOrWithoutDepth) {
    feedtest::WriteHistoryFile(kHisMarket, kHisStock, 'D', feedtest::DailyBars(3));
    // With a group size of zero 'U' is no period at all, so it must be refused like an unknown
    // letter and not lead to a division by zero.
    host_.multi_days = 0;
    // Letters are matched by case: 'd' is refused although 'D' has a file.
    for (history_t type : {'X', 'd', '\0', 'U'}) {
        unsigned n = 0;
        EXPECT_EQ(history()->dmGetHistoryCount(type, n, false), DM_NOT_FOUND) << type;
    }
    // A known period without a file is a different answer from an unknown period: DM_OK with a
    // count of zero instead of DM_NOT_FOUND.
    qvb::ref_ptr<CDMSymbol> index = symbol("000001");
    qvb::ref_ptr<CDMHistoryFile> h;
    ASSERT_EQ(index->dmGetHistoryFile(h, false), DM_OK);
    unsigned n = 0;
    EXPECT_EQ(h->dmGetHistoryCount('D', n, false), DM_OK);
    EXPECT_EQ(n, 0u) << "no file yet";
}

TEST_F(HistoryStore, DeleteFromADateToTheEnd) {
    const std::vector<HistoryBar> daily = feedtest::DailyBars(95);
    const std::vector<HistoryBar> monthly = feedtest::MonthlyBars(30);
    const struct {
        history_t type;
        // The cut starts at the beginning of the group holding this date, since a group cannot
        // lose its tail alone. 'S' at 20230215 falls on month 13, whose quarter starts at 12, so
        // 12 months stay.
        uint32_t date;
        // The letter of the file that really shrinks: cutting 'U' shortens the daily file, and
        // cutting 'S' or 'Y' the monthly one.
        char stored;
        size_t left;
    } cases[] = {
        {'D', daily[90].date, 'D', 90},
        {'D', daily[90].date + 1, 'D', 91},   // a weekend day between bars: from the next bar on
        {'D', 20300101, 'D', 95},             // after the last bar: nothing cut
        {'U', daily[93].date, 'D', 90},       // back to the start of the group
        {'S', 20230215, 'M', 12},             // back to the start of the quarter
        {'Y', 20230715, 'M', 12},
        {'M', 20230715, 'M', 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.type)) + " " + std::to_string(c.date));
        // Drops the objects of the last case before both files are written anew. Without it the
        // next cut would work from the range left by the previous one.
        market_.reset();
        feedtest::WriteHistoryFile(kHisMarket, kHisStock, 'D', daily);
        feedtest::WriteHistoryFile(kHisMarket, kHisStock, 'M', monthly);
        EXPECT_EQ(history()->dmDeleteHistoryDataByDateToEnd(c.type, qvb::xdate(c.date)), DM_OK);
        // Checks the file on disk, and the next check the range held in memory; the two must agree
        // after a cut.
        EXPECT_EQ(feedtest::ReadHistoryFile(kHisMarket, kHisStock, c.stored).size(), c.left);
        EXPECT_EQ(count(c.stored), c.left) << "the local range is reloaded";
    }
}

TEST_F(HistoryStore, DamagedFilesAreReplacedAndBusyOnesKept) {
    const std::string path = feedtest::HistoryPath(kHisMarket, kHisStock, 'D');
    const std::string minutes = feedtest::HistoryPath(kHisMarket, kHisStock, '5');
    const std::string noDate = feedtest::HistoryPath(kHisMarket, "600002", 'D');

    // A header that disagrees with the file, a file without dates and 50 five-minute bars.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The length is given because the text holds a zero byte. Built from the bare literal, the
    // string would end after its first character.
    tree_.write(path, std::string("\x20\x00garbage", 9));
    std::vector<HistoryBar> fives = feedtest::MinuteBars(2, 5);
    // One whole day of 48 bars and two more, so the file is readable but does not end on a day.
    fives.resize(50);
    feedtest::WriteHistoryFile(kHisMarket, kHisStock, '5', fives);
    {
        // Two price items and no date item, which leaves the store no way to place the records in
        // time.
        const qvb::recordset set = feedtest::HistorySet({126, 127}, feedtest::DailyBars(2));
        qvb::rsfile file;
        ASSERT_TRUE(file.create(noDate.c_str(), set.get_fieldcount(), set.get_fieldinfo(0), 0));
    }

    // This count is the first use of the market in the test, so it is what makes the store open
    // the file and discard it. The check that the file is gone has to follow it.
    EXPECT_EQ(count('D'), 0u);
    EXPECT_FALSE(std::filesystem::exists(path)) << "a damaged header is proven corrupt";
    // Just the status matters here. The temporary number lives until the end of the full
    // expression, long enough for the call to write to it.
    EXPECT_EQ(history("600002")->dmGetHistoryCount('D', *std::make_unique<unsigned>(0), false), DM_OK);
    EXPECT_FALSE(std::filesystem::exists(noDate)) << "a file without dates is discarded";
    EXPECT_EQ(count('5'), 0u);
    // The 30-minute bars are built from the same file, so they must be refused together with the
    // five-minute ones.
    EXPECT_EQ(count('3'), 0u);
    EXPECT_TRUE(by_pos('5', 0, 10).empty()) << "bars not filling whole days are not served";
    EXPECT_TRUE(std::filesystem::exists(minutes)) << "minute bars that miss whole days are asked for, not deleted";
    EXPECT_EQ(feedtest::ReadHistoryFile(kHisMarket, kHisStock, '5').size(), 50u);

    // Another opener holds the file exclusively: nothing is read and nothing deleted.
    const std::vector<HistoryBar> daily = feedtest::DailyBars(5);
    feedtest::WriteHistoryFile(kHisMarket, kHisStock, 'W', daily);
    {
        // Lives to the end of the block; the reads after it depend on the file being released
        // there.
        qvb::rsfile holder(false, true, true);
        ASSERT_TRUE(holder.open(feedtest::HistoryPath(kHisMarket, kHisStock, 'W').c_str()));
        // Reads of a busy file succeed with nothing in them, while the delete below has to report
        // that it could not open the file, or the caller would take the cut as done.
        EXPECT_EQ(count('W'), 0u);
        EXPECT_TRUE(by_date('W', 0, 20991231).empty());
        EXPECT_EQ(history()->dmDeleteHistoryDataByDateToEnd('W', qvb::xdate(daily[2].date)), DM_FILE_OPEN_FAILED);
    }
    EXPECT_EQ(feedtest::ReadHistoryFile(kHisMarket, kHisStock, 'W').size(), 5u) << "the busy file was kept whole";
    // Same market, no reset: the zero found while the file was held must not be remembered as its
    // true content.
    EXPECT_EQ(by_date('W', daily[0].date, daily[4].date).size(), 5u) << "read once it is free again";
}

TEST_F(HistoryStore, AFailedRenameKeepsTheOldFile) {
    const std::vector<HistoryBar> daily = feedtest::DailyBars(10);
    feedtest::WriteHistoryFile(kHisMarket, kHisStock, 'D', daily);
    qvb::ref_ptr<CDMHistoryObject> object;
    {
        // The lock covers the lookup of the object alone and is released at the end of the block,
        // before the merges.
        qvb::ScopedLock hold(DMHistoryLock());
        ASSERT_EQ(history()->dmGetHistoryObject('D', object), DM_OK);
    }
    // Three bars against the ten in the file, so the count alone tells which of the two is on
    // disk.
    const qvb::recordset answer = feedtest::HistorySet(feedtest::DailyItems(), feedtest::DailyBars(3, 20240301));
    // Makes the last step of the save fail, after the new content has gone to the temporary file.
    DMSetHistoryRename([](const char*, const char*) { return -1; });
    // The result is kept and checked later, so that the hook is taken out again before any check
    // runs.
    const DMRESULT failed = object->dmMergeHistory(qvb::xdate(), qvb::recordset(), true, answer);
    DMSetHistoryRename(nullptr);
    EXPECT_EQ(failed, DM_FILE_IO_FAILED);
    feedtest::ExpectHistoryBars(feedtest::ReadHistoryFile(kHisMarket, kHisStock, 'D'), daily);
    const std::string temp = qvCombinePath(qvGetHistoryPath(kHisMarket, 'D'), std::string(kHisStock) + ".TMP");
    EXPECT_FALSE(std::filesystem::exists(temp)) << "the temporary file is removed";

    // The same call on the same object now succeeds, so the failure left nothing behind that
    // blocks a retry. The answer replaces the ten bars instead of joining them.
    EXPECT_EQ(object->dmMergeHistory(qvb::xdate(), qvb::recordset(), true, answer), DM_OK);
    EXPECT_EQ(feedtest::ReadHistoryFile(kHisMarket, kHisStock, 'D').size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST_F(HistoryStore, ReadingMakesNoFolderAndTheDailySaveMakesItsOwn) {
    host_.set_registered(kHisMarket, kHisStock, true);
    const std::string folder = qvGetHistoryPath(kHisMarket);
    // 'Y' and 'U' are built from the monthly and daily files, so they reach the store by another
    // path but must leave the disk just as untouched.
    for (history_t type : {'D', 'W', 'M', '5', 'Y', 'U'}) {
        EXPECT_EQ(count(type), 0u) << type;
        EXPECT_TRUE(by_date(type, 19700101, 29000101).empty()) << type;
    }
    for (const char* sub : {"D", "W", "M", "5", "1"}) {
        EXPECT_FALSE(std::filesystem::exists(qvCombinePath(folder, sub))) << "made by a read: " << sub;
    }
    const uint32_t day = 20240201;
    // Sets the trading day, which becomes the date of the saved bar; the quote record below
    // carries none.
    market().vSetMarketStatus(0, qvb::xdate(day), qvb::xdate());
    qvb::ref_ptr<CDMMemory> memory;
    ASSERT_EQ(symbol()->dmGetMemory(memory, false), DM_OK);
    ASSERT_EQ(memory->dmRecvMemoryRecovery(
                  feedtest::OneRecord({{126, 10.5}, {127, 11.11}, {130, 12}, {131, 10}, {401, 1234}, {420, 56789}}, 2)),
              DM_OK);
    EXPECT_EQ(symbol()->dmSaveTADailyBased(), DM_OK);
    const std::vector<HistoryBar> saved = feedtest::ReadHistoryFile(kHisMarket, kHisStock, 'D');
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].date, day);
    // The market that found no daily file earlier must now serve the new bar without being remade.
    EXPECT_EQ(by_date('D', 19700101, 29000101).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(qvCombinePath(folder, "W")));
}

TEST_F(HistoryStore, DailySaveFromTheQuoteMemory) {
    host_.set_registered(kHisMarket, kHisStock, true);
    const std::vector<HistoryBar> daily = feedtest::DailyBars(5);
    // Prices are stored in hundredths, so a quote of 10.5 becomes 1050 and 11.11 becomes 1111.
    // Volume and amount are stored as they come.
    HistoryBar today;
    today.open = 1050;
    today.close = 1111;
    today.high = 1200;
    today.low = 1000;
    today.volume = 1234;
    today.amount = 56789;
    const struct {
        const char* name;
        std::vector<HistoryBar> file;  // empty: no file
        uint32_t day;
        // An open of zero stands for a day without trade: the save returns DM_NOTHING_TO_STORE and
        // the file keeps its bars, although the other quote items are filled in.
        double open;
        DMRESULT result;
        // Indexes refer to the file of the case and not to the daily bars. With bars 0 and 2 in
        // the file and day 1 saved, {0, -1, 1} puts today's bar between them.
        std::vector<int> layout;  // file bars kept by index, -1 for today's bar
    } cases[] = {
        {"today's bar rewritten", daily, daily[4].date, 10.5, DM_OK, {0, 1, 2, 3, -1}},
        {"later bars kept", daily, daily[2].date, 10.5, DM_OK, {0, 1, -1, 3, 4}},
        {"a new day appended", daily, 20240201, 10.5, DM_OK, {0, 1, 2, 3, 4, -1}},
        {"a missing day put in its place", {daily[0], daily[2]}, daily[1].date, 10.5, DM_OK, {0, -1, 1}},
        {"the file made", {}, daily[0].date, 10.5, DM_OK, {-1}},
        {"no trade today", daily, daily[4].date, 0, DM_NOTHING_TO_STORE, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        market_.reset();
        const std::string path = feedtest::HistoryPath(kHisMarket, kHisStock, 'D');
        // The previous case left a file behind, and the case that starts without one needs it
        // gone. A missing file is no problem here, as the result is ignored.
        std::remove(path.c_str());
        if (!c.file.empty()) {
            feedtest::WriteHistoryFile(kHisMarket, kHisStock, 'D', c.file);
        }
        market().vSetMarketStatus(0, qvb::xdate(c.day), qvb::xdate());
        qvb::ref_ptr<CDMMemory> memory;
        ASSERT_EQ(symbol()->dmGetMemory(memory, false), DM_OK);
        ASSERT_EQ(memory->dmRecvMemoryRecovery(feedtest::OneRecord(
                      {{126, c.open}, {127, 11.11}, {130, 12}, {131, 10}, {401, 1234}, {420, 56789}}, 2)),
                  DM_OK);
        EXPECT_EQ(symbol()->dmSaveTADailyBased(), c.result);
        std::vector<HistoryBar> want;
        for (int k : c.layout) {
            HistoryBar b = k < 0 ? today : c.file[static_cast<size_t>(k)];
            if (k < 0) {
                b.date = c.day;
            }
            want.push_back(b);
        }
        feedtest::ExpectHistoryBars(feedtest::ReadHistoryFile(kHisMarket, kHisStock, 'D'), want);
        if (c.result == DM_OK) {
            qvb::ref_ptr<CDMHistoryObject> object;
            qvb::ScopedLock hold(DMHistoryLock());
            ASSERT_EQ(history()->dmGetHistoryObject('D', object), DM_OK);
            // The range in memory has to follow the file, and the server range must move with it,
            // so that both describe the same bars after the save.
            EXPECT_EQ(object->GetLocalRange().count, want.size());
            EXPECT_EQ(object->GetServerRange(), object->GetLocalRange());
        }
    }
    // Runs on the market of the last case, whose daily file is still in place, to show which
    // periods the save refuses.
    qvb::ref_ptr<CDMHistoryFile> h = history();
    EXPECT_EQ(h->dmSaveTADailyBased('W'), DM_NOT_TRADE_DAY);
    EXPECT_EQ(h->dmSaveTADailyBased('U'), DM_FAILED) << "'U' is stored as 'D' but is not 'D'";
}

// Each history object has its own lock: readers of two symbols, and of two periods read from one
// file, run beside a writer that cuts one symbol's file shorter and shorter. Every read is a whole
// prefix of the stored bars, never a mix of two files (run under the thread sanitizer too).
TEST_F(HistoryStore, ReadersOfTwoSymbolsRunBesideAWriterCuttingOne) {
    const std::vector<HistoryBar> daily = feedtest::DailyBars(95);
    const char kOther[] = "600002";
    feedtest::WriteHistoryFile(kHisMarket, kHisStock, 'D', daily);
    feedtest::WriteHistoryFile(kHisMarket, kOther, 'D', daily);
    // Both are fetched before the threads start, because the fixture makes its market on first use
    // without a lock.
    const qvb::ref_ptr<CDMHistoryFile> cut = history();
    const qvb::ref_ptr<CDMHistoryFile> other = history(kOther);
    constexpr unsigned kShortest = 50;
    std::atomic<bool> writing{true};
    // Readers add up their failures here and the main thread checks the sum once they are done.
    std::atomic<int> bad{0};
    // fewest is the smallest whole file a reader may see: 50 for the symbol being cut, and all 95
    // for the other, whose reads must not change at all.
    auto reader = [&](const qvb::ref_ptr<CDMHistoryFile>& h, history_t type, unsigned fewest) {
        // Runs as long as the writer does and at least 20 rounds, so a reader that starts late
        // still does some work.
        for (int round = 0; writing.load() || round < 20; ++round) {
            qvb::recordset out;
            std::vector<XdrData> xdr;
            // Asks for 200 bars, more than the file ever holds, so each read returns the whole
            // file of that moment.
            if (h->dmGetHistoryByPos(type, 0, 200, out, xdr, CDividenMode{}, false) != DM_OK) {
                ++bad;
                continue;
            }
            const std::vector<HistoryBar> got = feedtest::HistoryBarsOf(out);
            if (type == 'D') {
                // Cuts take bars from the end, so any complete state of the file equals the first
                // bars written. A wrong length or a bar that differs means a torn read.
                const bool prefix = got.size() >= fewest && got.size() <= daily.size() &&
                                    std::equal(got.begin(), got.end(), daily.begin(), [](const HistoryBar& a, const HistoryBar& b) {
                                        return a.date == b.date && a.close == b.close;
                                    });
                bad += prefix ? 0 : 1;
            } else if (got.empty() || got.size() > 10) {
                ++bad;  // groups of ten days: ten of 95 days, fewer once cut
            }
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(reader, cut, 'D', kShortest);
    threads.emplace_back(reader, cut, 'U', kShortest);
    threads.emplace_back(reader, other, 'D', static_cast<unsigned>(daily.size()));
    threads.emplace_back(reader, other, 'U', static_cast<unsigned>(daily.size()));
    // Cutting from the date of bar left keeps exactly left bars: the first cut leaves 94, the last
    // 50. Each is a separate rewrite, which gives the readers 45 changes to run into.
    for (unsigned left = static_cast<unsigned>(daily.size()) - 1; left >= kShortest; --left)
        EXPECT_EQ(cut->dmDeleteHistoryDataByDateToEnd('D', qvb::xdate(daily[left].date)), DM_OK);
    writing = false;
    // Joined before the counter and the files are checked, and before the locals the readers hold
    // by reference go away.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(feedtest::ReadHistoryFile(kHisMarket, kHisStock, 'D').size(), kShortest);
    EXPECT_EQ(feedtest::ReadHistoryFile(kHisMarket, kOther, 'D').size(), daily.size());
}

TEST_F(HistoryStore, ExRightsOnTheWayOut) {
    // Two events of 600001 (s 0.2, h 0.5 and s 0.3, h -0.75) and bars of the adjustment tests.
    auto le32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    // Two records of 20 bytes each, one per event, both for the number 600001.
    tree_.write(tree_.db(kHisMarket, "stock.xdr"),
                le32(600001) + le32(20240104) + le32(500) + le16(200) + le16(0) + le32(0) + le32(600001) +
                    le32(20240108) + le32(100) + le16(100) + le16(200) + le32(3000));
    // Bears the date of the second event. The table expects two events and not three, so this line
    // must not come back as a record of its own.
    tree_.write(tree_.path("DB/gstock.gd"), "600001.SH|20240108|0|50|\n");
    std::vector<HistoryBar> bars;
    // In the order open, close, high, low, the same as in the expected rows.
    const int32_t prices[][4] = {{1000, 1010, 1020, 990}, {1010, 1030, 1040, 1000}, {900, 910, 920, 880},
                                 {905, 915, 925, 895},    {800, 810, 820, 790}};
    // Both event days are among the bars, so the table also shows on which side of an event its
    // own day falls: it already has the new basis and is left alone by the forward way.
    const uint32_t dates[] = {20240102, 20240103, 20240104, 20240105, 20240108};
    for (int i = 0; i < 5; ++i) {
        HistoryBar b;
        b.date = dates[i];
        b.open = prices[i][0];
        b.close = prices[i][1];
        b.high = prices[i][2];
        b.low = prices[i][3];
        bars.push_back(b);
    }
    feedtest::WriteHistoryFile(kHisMarket, kHisStock, 'D', bars);
    market().vSetMarketStatus(0, qvb::xdate(20240110), qvb::xdate());

    const struct {
        const char* name;
        // Forward takes earlier prices down by (p - h) / (1 + s): 10.00 gives 9.50 / 1.2 = 7.917,
        // then 8.667 / 1.3 = 6.67, stored as 667. Backward takes later prices up by p * (1 + s) +
        // h: 8.00 gives 9.65 at the second event, then 9.65 * 1.2 + 0.5 = 12.08, stored as 1208.
        char mode;
        // Zero means no fixed date. With 20240105, forward applies the first event alone, so 1000
        // becomes 792, and backward the second alone, so 800 becomes 965.
        uint32_t fixed;
        std::vector<std::array<int32_t, 4>> want;  // open, close, high, low
        size_t events;
    } cases[] = {
        {"none", 0, 0, {{1000, 1010, 1020, 990}, {1010, 1030, 1040, 1000}, {900, 910, 920, 880},
                        {905, 915, 925, 895}, {800, 810, 820, 790}}, 0},
        {"forward", 1, 0, {{667, 673, 679, 660}, {673, 686, 692, 667}, {750, 758, 765, 735},
                           {754, 762, 769, 746}, {800, 810, 820, 790}}, 2},
        // To the basis of 20240105: only the event of 20240104 lies in the window.
        {"forward to a fixed date", 1, 20240105, {{792, 800, 808, 783}, {800, 817, 825, 792},
                                                  {900, 910, 920, 880}, {905, 915, 925, 895},
                                                  {800, 810, 820, 790}}, 1},
        {"backward", 2, 0, {{1000, 1010, 1020, 990}, {1010, 1030, 1040, 1000}, {1130, 1142, 1154, 1106},
                            {1136, 1148, 1160, 1124}, {1208, 1224, 1239, 1192}}, 2},
        // From the basis of 20240105: the event of 20240104 lies before the window.
        {"backward from a fixed date", 2, 20240105, {{1000, 1010, 1020, 990}, {1010, 1030, 1040, 1000},
                                                     {900, 910, 920, 880}, {905, 915, 925, 895},
                                                     {965, 978, 991, 952}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDividenMode mode;
        mode.mode = c.mode;
        mode.fixedDate = qvb::xdate(c.fixed);
        // Both ways of reading cover the same five bars and must give the same prices and events.
        for (bool byDate : {false, true}) {
            qvb::recordset out;
            // Starts with three entries on purpose: the read has to replace what is there, since
            // with no adjustment the expected size is zero.
            std::vector<XdrData> xdr(3);
            if (byDate) {
                ASSERT_EQ(history()->dmGetHistoryByDate('D', qvb::xdate(20240101), qvb::xdate(20240131), out, xdr,
                                                        mode, false),
                          DM_OK);
            } else {
                ASSERT_EQ(history()->dmGetHistoryByPos('D', 0, 5, out, xdr, mode, false), DM_OK);
            }
            const std::vector<HistoryBar> got = feedtest::HistoryBarsOf(out);
            // Stops here on a wrong size, as the loop below uses the same index for both lists.
            ASSERT_EQ(got.size(), c.want.size());
            for (size_t i = 0; i < got.size(); ++i) {
                SCOPED_TRACE(std::to_string(got[i].date) + (byDate ? " by date" : " by position"));
                // The extra parentheses keep the commas inside the braces from being taken as
                // macro arguments.
                EXPECT_EQ((std::array<int32_t, 4>{got[i].open, got[i].close, got[i].high, got[i].low}), c.want[i]);
            }
            EXPECT_EQ(xdr.size(), c.events) << "the window's records come back with the bars";
        }
    }
}

}  // namespace
