// Which ticks a tick list asks for, and how paging leaves and regains follow mode.
#include <gtest/gtest.h>

#include "views/tape/tick_paging.h"

namespace {

// Request records the total it was given, so a second call in follow mode asks just for the
// difference.
TEST(TickPaging, FollowModeAsksOnlyForTicksNotYetKnown) {
    tagTickPaging p;
    int start = 0, count = 0;
    EXPECT_FALSE(p.Request(0, 36, start, count)) << "an empty day";
    ASSERT_TRUE(p.Request(100, 36, start, count));
    EXPECT_EQ(start, 64);
    EXPECT_EQ(count, 36);
    // 103 - 100 known leaves a count of 3, starting at 103 - 3 = 100.
    ASSERT_TRUE(p.Request(103, 36, start, count));
    EXPECT_EQ(start, 100);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(p.Request(103, 36, start, count)) << "nothing new";
    // 90 - 103 is negative, so nothing is asked and 103 stays the known total.
    EXPECT_FALSE(p.Request(90, 36, start, count)) << "a total that went back";
}

TEST(TickPaging, PagingUpLeavesFollowModeAndDownRegainsItAtTheLastPage) {
    tagTickPaging p;
    int start = 0, count = 0, total = 0;
    p.Request(100, 36, start, count);
    // Loaded sets firstIndex to 100 - 36 = 64, the point the pages below are counted from.
    p.Loaded(100, 36);
    EXPECT_EQ(p.firstIndex, 64);
    EXPECT_FALSE(p.PageDown(36, total)) << "down in follow mode";

    // Up from 64 gives 28, then 28 - 36 is held at 0, and a further up still answers true. Down
    // gives 36, then 72, which is past the last page and is pulled back to 64.
    const struct {
        bool up;
        int first;
        bool follow;
    } steps[] = {{true, 28, false}, {true, 0, false}, {true, 0, false}, {false, 36, false}, {false, 64, true}};
    for (const auto& s : steps) {
        EXPECT_TRUE(s.up ? p.PageUp(36, total) : p.PageDown(36, total));
        EXPECT_EQ(p.firstIndex, s.first);
        EXPECT_EQ(p.follow, s.follow);
        EXPECT_EQ(total, 100);
        // The last step is left out because PageDown has cleared tickTotal, which is checked after
        // the loop before a Request sets it again.
        if (!p.follow) {
            ASSERT_TRUE(p.Request(total, 36, start, count));
            EXPECT_EQ(start, s.first);
            EXPECT_EQ(count, 36);
        }
    }
    EXPECT_EQ(p.tickTotal, 0) << "back in follow mode the last page is read again";
    ASSERT_TRUE(p.Request(100, 36, start, count));
    EXPECT_EQ(start, 64);
}

TEST(TickPaging, PageUpWithNoMoreThanAPageChangesNothing) {
    tagTickPaging p;
    int start = 0, count = 0, total = 0;
    p.Request(36, 36, start, count);
    EXPECT_FALSE(p.PageUp(36, total));
    EXPECT_TRUE(p.follow);
}

}  // namespace
