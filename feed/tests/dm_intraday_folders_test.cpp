// The minute, TMK and tick stores look for a day's file without making the day's folder: reading
// days that were never stored leaves no folder behind, and the first write of a day makes its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "feed/stores/dm_min_file.h"
#include "feed/stores/dm_tick_file.h"
#include "feed/stores/dm_tmk_file.h"
#include "feed/tests/intraday_fixture.h"

namespace {

// Checks that reading from the minute, TMK and tick stores leaves the disk untouched and that
// writing creates the day's folder. Both tests obtain the three stores of a symbol through the
// fixture, act on them, and then look at the disk. The read test expects an empty listing at the
// end, while the write test looks for the day's files and then compares listing sizes around a
// further read.
class IntradayFolders : public feedtest::IntradayStoreTest {
protected:
    // Every folder below the market's minute, TMK and tick folders.
    std::vector<std::string> day_folders() const {
        // The walk is recursive and lists files as well as folders, so a file left by a read would
        // also show up in the comparison.
        std::vector<std::string> out;
        for (const std::string& market : {qvGetMinFilePath(feedtest::kIntradayMarket),
                                          qvGetTmkFilePath(feedtest::kIntradayMarket),
                                          qvGetTickPath(feedtest::kIntradayMarket)}) {
            // With an error code the iterator starts at its end when a market folder is missing,
            // instead of throwing; a folder that does not exist simply adds nothing.
            std::error_code ec;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(market, ec))
                out.push_back(entry.path().string());
        }
        return out;
    }
};

// A day without data is not an error: the counts come back as 0 and the positional reads still
// return DM_OK. Two symbols and two days are tried before the single check at the end, so a folder
// made by one of these reads is caught.
TEST_F(IntradayFolders, ReadingDaysThatWereNeverStoredMakesNoFolder) {
    const qvb::xdate friday(20240105);
    for (const char* id : {"600001", "600002"}) {
        qvb::ref_ptr<CDMMinFile> minutes;
        qvb::ref_ptr<CDMTickFile> ticks;
        qvb::ref_ptr<CDMTmkFile> bars;
        ASSERT_EQ(symbol(id)->dmGetMinFile(minutes, false), DM_OK) << id;
        ASSERT_EQ(symbol(id)->dmGetTickFile(ticks, false), DM_OK) << id;
        ASSERT_EQ(symbol(id)->dmGetTmkFile(bars, false), DM_OK) << id;
        for (const qvb::xdate& day : {today_, friday}) {
            // Starting at 9 makes the later zero meaningful: the call has to write the count, not
            // merely leave it alone.
            uint32_t count = 9;
            qvb::recordset out;
            EXPECT_EQ(minutes->dmGetMinDataCount(count, day, false), DM_OK) << id << " " << day.get_date();
            EXPECT_EQ(count, 0u) << id << " " << day.get_date();
            EXPECT_EQ(minutes->dmGetMinDataByPos(out, day, 0, 10, false, false), DM_OK) << id;
            EXPECT_EQ(ticks->dmGetTickCount(day, count, 10, false), DM_OK) << id << " " << day.get_date();
            EXPECT_EQ(count, 0u) << id << " " << day.get_date();
            EXPECT_EQ(ticks->dmGetTickByPos(out, day, 0, 10, false), DM_OK) << id;
        }
        uint32_t count = 9;
        EXPECT_EQ(bars->dmGetTmkDataCount(count, '1', today_, false), DM_OK) << id;
        EXPECT_EQ(count, 0u) << id;
        // Flushing with nothing new to write writes nothing.
        EXPECT_EQ(minutes->bFlushMinFile(), DM_OK) << id;
        EXPECT_TRUE(ticks->bFlushTickFile()) << id;
    }
    // Comparing whole lists rather than sizes prints the offending paths when the check fails.
    EXPECT_EQ(day_folders(), std::vector<std::string>{}) << "made by a read";
}

// The two quotes fall in different minutes, 9:30 and 9:31, with the last argument growing from 100
// to 200. The files are inspected only after all three stores have been flushed.
TEST_F(IntradayFolders, TheFirstWriteOfADayMakesItsFolder) {
    qvb::ref_ptr<CDMMinFile> minutes;
    qvb::ref_ptr<CDMTickFile> ticks;
    qvb::ref_ptr<CDMTmkFile> bars;
    ASSERT_EQ(symbol()->dmGetMinFile(minutes, false), DM_OK);
    ASSERT_EQ(symbol()->dmGetTickFile(ticks, false), DM_OK);
    ASSERT_EQ(symbol()->dmGetTmkFile(bars, false), DM_OK);
    ASSERT_EQ(quote("600001", 10.0, 93020, 100), DM_OK);
    ASSERT_EQ(quote("600001", 10.1, 93140, 200), DM_OK);
    EXPECT_EQ(minutes->bFlushMinFile(), DM_OK);
    EXPECT_TRUE(ticks->bFlushTickFile());
    EXPECT_EQ(bars->bFlushTmkFile(), DM_OK);
    const std::string day = DMDayFolderName(today_);
    const struct {
        std::string folder;
        const char* file;
    } written[] = {
        {qvGetMinFilePath(feedtest::kIntradayMarket), "600001.MIN"},
        {qvGetTmkFilePath(feedtest::kIntradayMarket), "600001.TMK"},
        {qvGetTickPath(feedtest::kIntradayMarket), "600001.TCK"},
    };
    for (const auto& w : written) {
        const std::string path = qvCombinePath(qvCombinePath(w.folder, day), w.file);
        // Asking for more than zero records shows that data reached the file, not just that the
        // folder was made.
        EXPECT_GT(feedtest::FileRecordCount(path), 0u) << path;
    }
    // Another symbol's read of the same day finds what is there and makes nothing more.
    const size_t folders = day_folders().size();
    qvb::ref_ptr<CDMMinFile> other;
    ASSERT_EQ(symbol("600002")->dmGetMinFile(other, false), DM_OK);
    uint32_t count = 9;
    EXPECT_EQ(other->dmGetMinDataCount(count, today_, false), DM_OK);
    // The day's folder exists by now, yet 600002 has no data of its own and must still report 0.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(day_folders().size(), folders);
}

}  // namespace
