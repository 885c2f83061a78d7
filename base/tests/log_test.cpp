// Text and binary logs, the level switch, and deleting dated logs.
#include "base/log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "base/binary_log_file.h"
#include "base/log_cleanup.h"
#include "platform/sys/profile.h"
#include "platform/sys/tick.h"
#include "tests/support/fifo_reader.h"
#include "tests/support/install_tree.h"

namespace fs = std::filesystem;

namespace {

// Takes calendar values and converts them to what std::tm stores: years since 1900 and months from
// 0, so 2024, 1, 5 becomes 124, 0, 5. Weekday, day of the year and the daylight flag stay 0.
std::tm at(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Pins the logs' wall clock and installs a hand-driven tick for the test's duration.
class LogTest : public ::testing::Test {
protected:
    // Every test starts at this moment, which is where the 20240105 in the file names and the
    // 09:30:00 in the lines come from.
    void SetUp() override { pin(at(2024, 1, 5, 9, 30, 0)); }
    // Both settings are shared by the whole process, so they are cleared here or the next test
    // would inherit them.
    void TearDown() override {
        QVSetLogTimeForTests(nullptr);
        qvp::SetProfileReadHookForTests(nullptr);
    }

    void pin(const std::tm& t) { QVSetLogTimeForTests(&t); }
    std::string file(const std::string& relative) const {
        return qvtest::InstallTree::read_file(install.path(relative));
    }

    qvtest::InstallTree install;
    // This tick decides when the level is looked at again, while the times in the lines come from
    // the pinned wall clock. Advancing one does not move the other.
    qvp::TestClock clock{1000};
};

}  // namespace

// Level 3 lets errors, warnings and events through and stops detail and debug lines. The log's
// name appears in upper case in the file name.
TEST_F(LogTest, LinesAtOrBelowTheLevelAreWrittenWithTimeAndTag) {
    install.set_log_level(3);
    CLog log("main", false);
    EXPECT_TRUE(log.IsLevelEnable(LL_EVENT));
    EXPECT_FALSE(log.IsLevelEnable(LL_DETAIL));
    log.Error("e%d", 1);
    log.Warn("w %s", "two");
    log.Event("ev");
    log.Detail("not written");
    log.Debug("not written");
    const std::string text = file("Log/MAIN-20240105.LOG");
    // The whole file is compared, so this also fixes the header, written once before the first
    // line, and shows that suppressed lines leave no trace.
    const std::string expected =
        "\n===================  Start Log  ==================\n"
        "Date:2024-01-05 Time:09:30:00"
        "\n==================================================\n"
        "LOGLEVEL=3\n"
        "09:30:00 ER> e1\n"
        "09:30:00 WN> w two\n"
        "09:30:00 EV> ev\n";
    EXPECT_EQ(text, expected);
}

TEST_F(LogTest, LevelZeroOrMissingSettingWritesNothing) {
    CLog log("quiet", false);  // no QVDM.INI at all
    EXPECT_FALSE(log.IsLevelEnable(LL_ERROR));
    log.Error("nothing");
    // With logging off the file is not created at all, not even with a header.
    EXPECT_FALSE(fs::exists(install.path("Log/QUIET-20240105.LOG")));
}

TEST_F(LogTest, LevelAboveFiveCountsAsFive) {
    // 9 is brought down to 5, and the header states the level in force and not the one in the
    // setting.
    install.set_log_level(9);
    CLog log("loud", false);
    EXPECT_TRUE(log.IsLevelEnable(LL_DEBUG));
    log.Debug("d");
    EXPECT_NE(file("Log/LOUD-20240105.LOG").find("LOGLEVEL=5\n09:30:00 DB> d\n"), std::string::npos);
}

TEST_F(LogTest, LevelChangeIsPickedUpOnTheTickWithANote) {
    install.set_log_level(3);
    CLog log("main", false);
    log.Event("first");
    install.set_log_level(5);
    // Exactly 2000 ms is still within the trusted time; one more millisecond makes the next line
    // look again.
    clock.advance(2000);
    log.Debug("too soon");  // the level read 2000 ms ago is still trusted
    clock.advance(1);
    log.Debug("now");
    const std::string text = file("Log/MAIN-20240105.LOG");
    EXPECT_EQ(text.find("too soon"), std::string::npos);
    // One search string fixes the order: the line under the old level, the note about the new
    // level, then the first line that the new level lets through.
    EXPECT_NE(text.find("09:30:00 EV> first\nLOGLEVEL=5\n09:30:00 DB> now\n"), std::string::npos) << text;
}

// The level stands while QVDM.INI is the same file with its size and time: a file as large as a
// skin could once make is not parsed again at every look. Another file put in its place is read,
// whatever its size and time.
TEST_F(LogTest, TheLevelIsReadAgainOnlyWhenTheFileChanges) {
    const std::string ini = install.path("Sys/QVDM.INI");
    // A fixed time well in the past is put on each written file, so two writes in quick succession
    // cannot differ by their time unless a case wants it.
    const auto long_ago = fs::last_write_time(install.path("Sys")) - std::chrono::hours(1);
    // Truncating and rewriting keeps the same file, and the time is then set back. The texts for
    // level 3 and level 5 have the same length, so neither size nor time gives the change away.
    auto write_as_of = [long_ago](const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        fs::last_write_time(path, long_ago);
    };
    // The first case is a change that goes unnoticed by design. The last one matches in path, size
    // and time and differs only in being another file, so the log has to compare the file's
    // identity as well.
    struct Case {
        const char* what;
        std::function<void()> change;  // to LOGLEVEL=5, from 3
        bool read;
    } cases[] = {
        {"written in place with the same size and time", [&] { write_as_of(ini, "[LOG]\nLOGLEVEL=5\n"); }, false},
        {"its time moved on",
         [&] {
             write_as_of(ini, "[LOG]\nLOGLEVEL=5\n");
             fs::last_write_time(ini, long_ago + std::chrono::seconds(1));
         },
         true},
        {"another file of the same size and time renamed over it",
         [&] {
             write_as_of(ini + ".new", "[LOG]\nLOGLEVEL=5\n");
             fs::rename(ini + ".new", ini);
         },
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_as_of(ini, "[LOG]\nLOGLEVEL=3\n");
        // A fresh name gives each case its own log file (MAIN1, MAIN2, MAIN3), so text from an
        // earlier case cannot satisfy a later search.
        const std::string name = "main" + std::to_string(++n);
        CLog log(name, false);
        log.Event("first");
        c.change();
        clock.advance(kLogLevelRecheckMs);
        // A debug line tells the two levels apart: 3 suppresses it and 5 writes it.
        log.Debug("after the change");
        const std::string text = file("Log/MAIN" + std::to_string(n) + "-20240105.LOG");
        if (c.read) {
            EXPECT_NE(text.find("09:30:00 EV> first\nLOGLEVEL=5\n09:30:00 DB> after the change\n"), std::string::npos)
                << text;
        } else {
            EXPECT_EQ(text.find("after the change"), std::string::npos) << text;
        }
    }
}

// Anything but a regular file at QVDM.INI is taken for none: a FIFO is never read (its reading
// would wait for a writer for good, and every line with it), and logging is off as without the
// file, at a log's first line as at a later look.
TEST_F(LogTest, AFifoAtQvdmIniIsNotReadAndHoldsNoLine) {
    const std::string ini = install.path("Sys/QVDM.INI");
    // In the first round the FIFO is in place before the log writes anything. In the second the
    // log has already worked at level 3 and has to give that level up.
    for (const bool first_line : {true, false}) {
        SCOPED_TRACE(first_line ? "the log's first line" : "a later look");
        install.set_log_level(3);
        CLog log(first_line ? "first" : "later", false);
        if (!first_line) {
            log.Event("before");
        }
        // The regular file has to go first, since mkfifo fails on a path that exists.
        fs::remove(ini);
        ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
        clock.advance(kLogLevelRecheckMs);
        EXPECT_TRUE(qvtest::ReturnsPromptlyBesideFifo([&log] { log.Event("beside the FIFO"); }, ini))
            << "a line waited on the FIFO";
        EXPECT_FALSE(log.IsLevelEnable(LL_ERROR)) << "logging is off as without the file";
        const std::string text = file(first_line ? "Log/FIRST-20240105.LOG" : "Log/LATER-20240105.LOG");
        EXPECT_EQ(text.find("beside the FIFO"), std::string::npos) << text;
        // A FIFO left here would be in the way of set_log_level in the next round.
        fs::remove(ini);
    }
}

// A thread reading the level (here held by the test until it lets it go) keeps no other thread's
// line waiting: those go on at the level they had.
TEST_F(LogTest, ALineDoesNotWaitForTheLevelsReading) {
    install.set_log_level(3);
    CLog log("main", false);
    log.Event("first");
    std::promise<void> entered, release;
    // The hook is kept as a copyable function, so it captures a shared_future; a plain future
    // cannot be copied. It also lets the hook wait more than once.
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> told{false};
    qvp::SetProfileReadHookForTests([&entered, &told, released](const std::string&) {
        // exchange returns false to the first caller only. Setting the promise a second time would
        // throw, and the hook may run more than once.
        if (!told.exchange(true)) {
            entered.set_value();
        }
        released.wait();
    });
    install.set_log_level(3);  // written anew: read again at the next look
    clock.advance(kLogLevelRecheckMs);
    // This line finds the recheck due, starts reading the level and stops in the hook until
    // release is set.
    std::thread reader([&log] { log.Event("after the reading"); });
    // EXPECT is needed here and below: an ASSERT would return from the test with the reader still
    // joinable, and destroying such a std::thread ends the process.
    EXPECT_EQ(entered.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the level was not read";
    // Runs while the first thread is still held in the hook, so it can finish only if it does not
    // wait for that reading.
    auto line = std::async(std::launch::async, [&log] { log.Event("meanwhile"); });
    EXPECT_EQ(line.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "a line waited for the level's reading";
    // Has to come before the join, as the reader waits in the hook until then.
    release.set_value();
    reader.join();
    line.wait();
    const std::string text = file("Log/MAIN-20240105.LOG");
    EXPECT_NE(text.find("09:30:00 EV> meanwhile\n"), std::string::npos) << text;
    EXPECT_NE(text.find("09:30:00 EV> after the reading\n"), std::string::npos) << text;
}

TEST_F(LogTest, FirstLineAfterMidnightStartsANewFileThatNamesThePreviousOne) {
    install.set_log_level(3);
    CLog log("main", false);
    // The two lines are two seconds apart, one on each side of midnight, so the change of day
    // alone causes the new file.
    pin(at(2024, 1, 5, 23, 59, 59));
    log.Event("late");
    pin(at(2024, 1, 6, 0, 0, 1));
    log.Event("early");
    const std::string previous = install.path("Log/MAIN-20240105.LOG");
    // The continuing file's header names the previous file with its full path and, unlike the
    // header of a first file, has no LOGLEVEL line.
    EXPECT_EQ(file("Log/MAIN-20240106.LOG"),
              "\n===================  Start Log  ==================\n"
              "Date:2024-01-06 Time:00:00:01\n**THIS IS A CONTINUING LOG**\nthe previous file is [" +
                  previous +
                  "]\n==================================================\n"
                  "00:00:01 EV> early\n");
    EXPECT_NE(file("Log/MAIN-20240105.LOG").find("23:59:59 EV> late\n"), std::string::npos);
}

TEST_F(LogTest, PerDayFolderLogsGoBelowTheDaysFolder) {
    install.set_log_level(1);
    // With true as the second argument the date appears twice, as the folder and again in the file
    // name.
    CLog log("DMHistory", true);
    log.Error("x");
    EXPECT_NE(file("Log/20240105/DMHISTORY-20240105.LOG").find("09:30:00 ER> x\n"), std::string::npos);
}

TEST_F(LogTest, LongLinesAreWrittenWhole) {
    install.set_log_level(1);
    CLog log("main", false);
    // Far longer than a usual formatting buffer. The exclamation mark after the argument shows
    // that the end of the formatted text survives too.
    const std::string big(100000, 'z');
    log.Error("%s!", big.c_str());
    EXPECT_NE(file("Log/MAIN-20240105.LOG").find(big + "!\n"), std::string::npos);
}

TEST_F(LogTest, BinaryRecordsCarryTimeAndLength) {
    const std::string folder = install.path("Bin");
    fs::create_directories(folder);
    CBinaryLogFile log(folder, "traffic");
    const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(log.WriteBlock(data, 10));
    const std::string path = folder + "/TRAFFIC-20240105.LOG";
    // 17 bytes are a 7-byte record header and 10 bytes of data. The second record adds 7 + 2,
    // which gives the 26 checked below.
    EXPECT_EQ(fs::file_size(path), 17u);
    pin(at(2024, 1, 5, 10, 11, 12));
    ASSERT_TRUE(log.WriteBlock(data, 2));
    const std::string bytes = qvtest::InstallTree::read_file(path);
    ASSERT_EQ(bytes.size(), 26u);
    // The header is hour, minute and second in one byte each, then the length in four bytes,
    // lowest first: 10:11:12 and length 2 give 0A 0B 0C 02 00 00 00. The explicit count of 9 is
    // needed because the literal contains zero bytes, at which the string would otherwise end.
    EXPECT_EQ(bytes.substr(17), std::string("\x0A\x0B\x0C\x02\x00\x00\x00\x01\x02", 9));
    EXPECT_EQ(bytes.substr(0, 7), std::string("\x09\x1E\x00\x0A\x00\x00\x00", 7));
}

TEST_F(LogTest, BinaryLogNeedsItsFolderAndReopensAfterClose) {
    CBinaryLogFile log(install.path("missing"), "b");
    EXPECT_FALSE(log.WriteBlock("x", 1));
    fs::create_directories(install.path("missing"));
    // The same object works once the folder exists, so an earlier failure does not stick; the log
    // does not create the folder itself.
    EXPECT_TRUE(log.WriteBlock("x", 1));
    // The file is closed before it is removed, as an open handle could go on writing to a file
    // that no longer has a name.
    log.CloseFile();
    fs::remove(install.path("missing/B-20240105.LOG"));
    EXPECT_TRUE(log.WriteBlock("yz", 2));
    // 7 + 2 bytes: the new file holds the last record alone.
    EXPECT_EQ(fs::file_size(install.path("missing/B-20240105.LOG")), 9u);
}

TEST_F(LogTest, DeleteBeforeDateRemovesOlderDatedFilesAndFolders) {
    const std::string logs = qvGetLogPath(0);
    struct Case {
        const char* name;
        bool folder;
        bool deleted;
    };
    // The date is looked for in the name, and the cut-off day itself is kept.
    // X-20230230-20230101.LOG goes because its second group is a real, older date although 30
    // February is not. Month 13, seven digits and the year 0999 do not count as dates to delete
    // by.
    const Case cases[] = {
        {"MAIN-20240104.LOG", false, true}, {"MAIN-20240105.LOG", false, false},
        {"20231130", true, true},           {"20240105", true, false},
        {"notes-12-345.txt", false, false}, {"X-20230230-20230101.LOG", false, true},
        {"20231301", true, false},          {"2023113", true, false},
        {"X-09990101.LOG", false, false},
    };
    for (const Case& c : cases) {
        if (c.folder) {
            // The folders are not empty, so deleting them means working down through their
            // contents.
            fs::create_directories(logs + "/" + c.name + "/sub");
            std::ofstream(logs + "/" + c.name + "/sub/f.LOG") << "x";
        } else {
            std::ofstream(logs + "/" + c.name) << "x";
        }
    }
    QVDeleteBeforeDate(logs, qvb::xdate(20240105));
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(logs + "/" + c.name), !c.deleted) << c.name;
    }
}

TEST_F(LogTest, DeletingNeverFollowsASymbolicLinkOutOfTheTree) {
    // The link targets lie outside the log folder, and one of them has an old date in its own
    // name, so following a link would visibly destroy something.
    const std::string outside = install.path("outside");
    fs::create_directories(outside + "/keep");
    std::ofstream(outside + "/keep/precious.txt") << "x";
    const std::string logs = qvGetLogPath(0);
    fs::create_directories(logs + "/20231130/inner");
    fs::create_directory_symlink(outside, logs + "/20231130/inner/link");
    fs::create_directory_symlink(outside, logs + "/20231129");  // a dated link itself
    std::ofstream(outside + "/MAIN-20200101.LOG") << "x";
    fs::create_symlink(outside + "/MAIN-20200101.LOG", logs + "/MAIN-20200102.LOG");

    QVDeleteBeforeDate(logs, qvb::xdate(20240105));
    EXPECT_FALSE(fs::exists(logs + "/20231130"));
    // is_symlink looks at the link itself, whereas exists would follow it to its target. The links
    // have to be gone while the targets checked below remain.
    EXPECT_FALSE(fs::is_symlink(logs + "/20231129"));
    EXPECT_FALSE(fs::is_symlink(logs + "/MAIN-20200102.LOG"));
    EXPECT_TRUE(fs::exists(outside + "/keep/precious.txt"));
    EXPECT_TRUE(fs::exists(outside + "/MAIN-20200101.LOG"));

    fs::create_directories(install.path("tree/a"));
    fs::create_directory_symlink(outside, install.path("tree/a/out"));
    EXPECT_TRUE(QVDeleteDirectory(install.path("tree")));
    EXPECT_FALSE(fs::exists(install.path("tree")));
    EXPECT_TRUE(fs::exists(outside + "/keep/precious.txt"));

    // Here the path handed over is itself a link: the link is removed, the call succeeds and the
    // folder behind it keeps its contents.
    fs::create_directory_symlink(outside, install.path("toplink"));
    EXPECT_TRUE(QVDeleteDirectory(install.path("toplink")));
    EXPECT_FALSE(fs::is_symlink(install.path("toplink")));
    EXPECT_TRUE(fs::exists(outside + "/keep/precious.txt"));
}

TEST_F(LogTest, DeletingAMissingFolderFails) {
    EXPECT_FALSE(QVDeleteDirectory(install.path("does-not-exist")));
}

TEST_F(LogTest, ClearHistoryLogsWithNoDaysDoesNothing) {
    const std::string logs = qvGetLogPath(0);
    std::ofstream(logs + "/MAIN-20000101.LOG") << "x";
    QVClearHistoryLogs(0);
    QVClearHistoryLogs(-3);
    EXPECT_TRUE(fs::exists(logs + "/MAIN-20000101.LOG"));
    // Shows that the file was old enough to go all along, so it survived the calls above because
    // of their 0 and -3.
    QVClearHistoryLogs(1);
    EXPECT_FALSE(fs::exists(logs + "/MAIN-20000101.LOG"));
}
