// The company information files: index records and their refusals, symbol ids as file names,
// the tab rows, the topic cache and F10.ini with its folders.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "board/f10_topics.h"
#include "platform/sys/path.h"
#include "tests/support/install_tree.h"
#include "util/install_paths.h"

namespace {

// One 256-byte record: the title's bytes as given (no NUL added past 144), offset and length.
std::string Record(const std::string& title, int32_t offset, int32_t length) {
    // The zero fill ends a short title with a NUL. A title that fills all 144 bytes has none,
    // because its field runs from byte 11 right up to the offset at byte 155. The min() below
    // keeps a longer title from spilling into that offset.
    std::string r(kF10RecordSize, '\0');
    std::memcpy(&r[11], title.data(), std::min(title.size(), kF10TitleSize));
    std::memcpy(&r[155], &offset, 4);
    std::memcpy(&r[159], &length, 4);
    return r;
}
// The count goes into the header as given, apart from how many records follow, so a case can make
// the two disagree.
std::string Index(int16_t count, const std::vector<std::string>& records) {
    std::string bytes(kF10HeaderSize, '\0');
    std::memcpy(&bytes[10], &count, 2);
    for (const std::string& r : records)
        bytes += r;
    return bytes;
}
// Splitting looks at titles and their order, so each topic gets the same dummy range.
std::vector<tagF10Topic> Titled(const std::vector<std::string>& titles) {
    std::vector<tagF10Topic> out;
    for (const std::string& t : titles)
        out.push_back({t, 0, 1});
    return out;
}

TEST(F10Index, RecordsAreReadWithinTheBytesAndRangesChecked) {
    // The ranges lie end to end: 0 to 100, 150, 160, then an empty one at 160, so the fifth topic
    // also starts at 160.
    const std::string five = Index(5, {Record("公司概况", 0, 100), Record("财务", 100, 50), Record("股东", 150, 10),
                                       Record("分红", 160, 0), Record("公告", 160, 20)});
    const std::vector<tagF10Topic> topics = ParseF10Index(five);
    ASSERT_EQ(topics.size(), 5u);
    EXPECT_EQ(topics[0].title, "公司概况");
    EXPECT_EQ(topics[4].offset, 160);
    EXPECT_EQ(topics[4].length, 20);

    struct Case {
        const char* what;
        std::string bytes;
        size_t topics;
        const char* first_title;
        int64_t text_size;
        // Two separate checks: in_text compares the range with text_size, while fetchable sees the
        // record alone. That is why 90 + 11 against 100 bytes fails the first and passes the
        // second.
        bool in_text, fetchable;
    };
    const std::string long_title(200, 'T');
    // Only whole records count: header + 256 + 100 bytes yields one topic, and a count of 400
    // stops at the one record there is. The two 0x7FFFFFFF values add up to 4294967294, which fits
    // in 2^40 but would be -2 in 32 bits; the length alone already rules out fetching.
    const Case cases[] = {
        {"a count beyond the file", Index(400, {Record("a", 0, 1)}), 1, "a", 10, true, true},
        {"a negative count", Index(-1, {Record("a", 0, 1)}), 0, "", 10, false, false},
        {"a header cut short", five.substr(0, 12), 0, "", 10, false, false},
        {"a record cut short", five.substr(0, kF10HeaderSize + kF10RecordSize + 100), 1, "公司概况", 100, true, true},
        {"a title without NUL", Index(1, {Record(long_title, 0, 1)}), 1, nullptr, 10, true, true},
        {"offset plus length beyond the text", Index(1, {Record("a", 90, 11)}), 1, "a", 100, false, true},
        {"offset plus length at the end", Index(1, {Record("a", 90, 10)}), 1, "a", 100, true, true},
        {"a negative length", Index(1, {Record("a", 0, -1)}), 1, "a", 100, false, false},
        {"a negative offset", Index(1, {Record("a", -8, 4)}), 1, "a", 100, false, false},
        {"ranges that overflow 32 bits", Index(1, {Record("a", 0x7FFFFFFF, 0x7FFFFFFF)}), 1, "a", 1LL << 40, true,
         false},
        {"more than 4 MB", Index(1, {Record("a", 0, kF10MaxOnlineLength + 1)}), 1, "a", 1LL << 40, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<tagF10Topic> got = ParseF10Index(c.bytes);
        ASSERT_EQ(got.size(), c.topics);
        // Without a topic there is no got[0] to look at, so the last three columns of such a row
        // are not used.
        if (got.empty())
            continue;
        // A null first_title stands for the long title, of which exactly the field's 144 bytes
        // must come back, with nothing of the offset behind them.
        EXPECT_EQ(got[0].title, c.first_title ? std::string(c.first_title) : long_title.substr(0, kF10TitleSize));
        EXPECT_EQ(F10TopicInText(got[0], c.text_size), c.in_text);
        EXPECT_EQ(F10TopicFetchable(got[0]), c.fetchable);
    }
}

TEST(F10Index, SymbolIdsNameFilesOnlyWhenPlain) {
    struct Case {
        const char* id;
        bool safe;
    };
    // Letters, digits, '#', '.', '_' and '-' pass, but an id that is just "." or ".." is refused
    // although dots are allowed, since it would name a folder.
    const Case cases[] = {{"600000", true}, {"#600000", true}, {"IF2612.X_a-1", true}, {"../x", false},
                          {"a/b", false},   {"", false},       {"..", false},          {".", false},
                          {"a\\b", false},  {"a b", false},    {"股票", false},        {"a\nb", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(F10IsSafeSymbolId(c.id), c.safe) << c.id;
        // The file name must come out empty for exactly the ids refused above, so a caller that
        // only builds the name is covered by the same rule.
        EXPECT_EQ(F10FileName("/data/F10", 0x1A, c.id, ".F10").empty(), !c.safe) << c.id;
    }
    // The market number becomes a folder of four upper-case hex digits: 0x1A gives 001A.
    EXPECT_EQ(F10FileName("/data/F10", 0x1A, "600000", ".F10"), "/data/F10/001A/600000.F10");
    EXPECT_EQ(F10FileName("", 0x1A, "600000", ".F10"), "") << "no folder, no file at the root";
}

TEST(F10Index, TopicsSplitOverTwoTabRows) {
    struct Case {
        const char* what;
        std::vector<std::string> titles;
        std::vector<unsigned> upper, lower;
        bool empty;
    };
    // Topic numbers count from 1 and the upper row takes half, rounded down: 5 / 2 = 2, and 1 / 2
    // = 0 leaves a single topic below. With an empty title the named topics all go up and keep
    // their numbers, so 3 is skipped rather than closed up.
    const Case cases[] = {
        {"five: two up, three down", {"a", "b", "c", "d", "e"}, {1, 2}, {3, 4, 5}, false},
        {"an empty third title", {"a", "b", "", "d", "e", "f"}, {1, 2, 4, 5, 6}, {}, true},
        {"one", {"a"}, {}, {1}, false},
        {"none", {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tagF10TabRows rows = tagF10TabRows::Split(Titled(c.titles));
        EXPECT_EQ(rows.upper, c.upper);
        EXPECT_EQ(rows.lower, c.lower);
        EXPECT_EQ(rows.emptyTitle, c.empty);
    }
}

TEST(F10Index, ACacheSlotAnswersOnlyForItsOwnTopic) {
    CF10TopicCache cache;
    cache.Put(1, "one");
    ASSERT_NE(cache.Get(1), nullptr);
    EXPECT_EQ(*cache.Get(1), "one");
    // 33 - 1 = 32, so both numbers fall on one slot; the slot has to know which topic filled it,
    // or topic 1's text would show under topic 33.
    EXPECT_EQ(cache.Get(33), nullptr) << "33 shares the slot of 1";
    cache.Put(33, "thirty-three, longer");
    EXPECT_EQ(cache.Get(1), nullptr);
    EXPECT_EQ(*cache.Get(33), "thirty-three, longer");
    // No topic has the number 0, so a slot nobody filled must not answer for it.
    EXPECT_EQ(cache.Get(0), nullptr);
    cache.Clear();
    EXPECT_EQ(cache.Get(33), nullptr);
}

TEST(F10Index, TheSettingsComeFromTheInstallRootsSys) {
    qvtest::InstallTree tree;
    struct Case {
        const char* what;
        std::string ini;
        int current;
        std::string local, server;
        std::vector<std::string> made;
    };
    const std::string bin = tree.path("Bin");
    // Current picks the numbered keys: with 2, LocalPath2 is read. The local path is taken from
    // Bin, with its backslashes turned into slashes and the ".." left in place. Without a file,
    // current is 2 and both paths are empty.
    const Case cases[] = {
        {"the shipped one", "[SETTING]\nCurrent=1\nTOTAL=1\nLocalPath1=..\\Dat\\F10\nServerPath1=F10\n", 1,
         bin + "/../Dat/F10", "F10", {"Dat/F10/001A", "Dat/F10/000E"}},
        {"an empty local path makes nothing", "[SETTING]\nCurrent=2\nTOTAL=2\nLocalPath2=\n", 2, "", "", {}},
        {"no file", "", 2, "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Folders and settings left by the case before would otherwise satisfy this one's checks.
        std::filesystem::remove_all(tree.path("Dat"));
        std::filesystem::remove(tree.sys("F10.ini"));
        if (!c.ini.empty())
            tree.write(tree.sys("F10.ini"), c.ini);
        const tagF10Config config = tagF10Config::Load();
        EXPECT_EQ(config.current, c.current);
        EXPECT_EQ(config.localPath, c.local);
        EXPECT_EQ(config.serverPath, c.server);
        tagF10Config::PrepareFolders();
        // Dat was removed above, so this folder is new in each case, also where localPath is
        // empty. The folders in made are looked for on top of it.
        EXPECT_TRUE(qvp::DirExists(tree.path("Dat/F10")));
        for (const std::string& folder : c.made)
            EXPECT_TRUE(qvp::DirExists(tree.path(folder))) << folder;
    }
}

}  // namespace
