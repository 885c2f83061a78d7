// The chart's range state over tables of bars: reset, scroll, zoom, restore by date, and the
// date look-ups, with no DC anywhere.
#include <gtest/gtest.h>

#include <vector>

#include "chart/ta_state.h"
#include "clientdata/series/ta_data.h"
#include "feed/tests/history_fixture.h"

namespace {

// n daily bars on weekdays from 2024-01-02.
std::vector<TABaseData> DailyBars(size_t n) {
    // Each price is the same 10 because the range tests depend on dates and the number of bars
    // alone. The dates rise, so a bar's index also gives its place in time.
    std::vector<TABaseData> bars;
    for (uint32_t date : feedtest::TradingDays(20240102, n)) {
        TABaseData bar;
        bar.date = qvb::xdate(date);
        bar.open = bar.high = bar.low = bar.close = 10;
        bars.push_back(bar);
    }
    return bars;
}

// Both ends are inclusive, so {150, 249} holds 100 bars. An empty range is {0, -1}, and a cursor
// of -1 stands on no bar.
struct Range {
    int from, to, cursor;
};

// Compares the three indexes, then checks the rules that hold after each step once there are bars:
// the range lies inside the series and is no wider than visibleCount. It may be narrower, as with
// 40 bars and room for 100. The empty range {0, -1} would break these rules, so they are skipped
// for it.
void ExpectRange(const CTAState& s, Range want) {
    EXPECT_EQ(s.from, want.from);
    EXPECT_EQ(s.to, want.to);
    EXPECT_EQ(s.cursor, want.cursor);
    if (s.recordCount > 0) {
        EXPECT_LE(0, s.from);
        EXPECT_LE(s.from, s.to);
        EXPECT_LE(s.to, s.recordCount - 1);
        EXPECT_LE(s.to - s.from + 1, s.visibleCount);
    }
}

// The range fields are not checked here; the other tests call ResetState before they read them.
TEST(CTAState, ConstructionSetsOnlyTheSavedDatesDragAndSymbol) {
    const CTAState s;
    EXPECT_TRUE(s.savedFrom.isempty());
    EXPECT_TRUE(s.savedTo.isempty());
    EXPECT_TRUE(s.savedCursor.isempty());
    EXPECT_EQ(s.dragPane, -1);
    EXPECT_FALSE(s.dragging);
    EXPECT_EQ(s.symbol.service_id, 0);
    EXPECT_EQ(s.dividend.mode, 0);
}

// Every operation of the range as one table: the series length, the state before, the step and
// the range after.
TEST(CTAState, RangeOperations) {
    enum Op { kReset, kMove, kZoom };
    struct Case {
        const char* what;
        size_t bars;
        Op op;
        Range before;  // applied after the reset (ignored for kReset)
        int visible;   // visibleCount for the step (zoom: the new count)
        bool cursorShown;
        // One double serves both steps. A move casts it back to int, so move cases must hold whole
        // numbers.
        double arg;    // move: n; zoom: ratio
        Range want;
    };
    // A reset puts the range on the newest bars: with 250 bars and 100 visible, to is 249 and from
    // is 249 - 100 + 1 = 150. A move keeps the width when it meets an end: -10 from {3, 102} stops
    // at {0, 99}, while the cursor still takes the full step from 50 to 40. A zoom keeps the
    // cursor on its bar and scales its longer side, then the new count gives the other end: 187 +
    // 60 - 1 = 246.
    const std::vector<Case> cases = {
        {"reset on 40 bars", 40, kReset, {}, 100, false, 0, {0, 39, -1}},
        {"reset on 250 bars", 250, kReset, {}, 100, false, 0, {150, 249, -1}},
        {"reset on no bars", 0, kReset, {}, 100, false, 0, {0, -1, -1}},
        {"move -10 at from 3", 250, kMove, {3, 102, 50}, 100, false, -10, {0, 99, 40}},
        {"move -10 lands a hidden cursor on from", 250, kMove, {3, 102, -1}, 100, false, -10, {0, 99, 0}},
        {"move 0 shows the newest bar and puts the cursor there", 250, kMove, {10, 109, -1}, 100, false, 0,
         {150, 249, 249}},
        {"move 5 at the newest bar moves only the cursor", 250, kMove, {150, 249, 240}, 100, true, 5,
         {150, 249, 245}},
        {"move 5 never takes the cursor past to", 250, kMove, {150, 249, 247}, 100, true, 5, {150, 249, 249}},
        {"move 5 in the middle", 250, kMove, {10, 109, 50}, 100, true, 5, {15, 114, 55}},
        {"move on no bars", 0, kMove, {0, -1, 7}, 100, false, -3, {0, -1, 7}},
        // zoom in 0.6 with the cursor near the right end: L 90 > R 9, from = 240 - 54 + 1
        {"zoom 0.6 keeps a right cursor", 250, kZoom, {150, 249, 240}, 60, true, 0.6, {187, 246, 240}},
        // L 10 <= R 89: to = 160 + 53 - 1
        {"zoom 0.6 keeps a left cursor", 250, kZoom, {150, 249, 160}, 60, true, 0.6, {153, 212, 160}},
        {"zoom without cursor keeps the right end", 250, kZoom, {150, 249, -1}, 60, false, 0.6, {190, 249, -1}},
        {"zoom out past the bars shows them all", 40, kZoom, {0, 39, 20}, 140, true, 1.4, {0, 39, 20}},
        {"zoom with few bars", 50, kZoom, {20, 49, -1}, 140, false, 1.4, {0, 49, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTAData data(false);
        data.SetBaseDataVec(DailyBars(c.bars));
        CTAState s;
        // The reset binds the state to this case's series and takes its bar count, which the step
        // below works with.
        s.ResetState(&data);
        // A reset case ends here, after the defaults are checked as well, since the reset is
        // itself the step under test.
        if (c.op == kReset) {
            EXPECT_EQ(s.visibleCount, 100);
            EXPECT_EQ(s.recordCount, static_cast<int>(c.bars));
            EXPECT_EQ(s.coordCommand, TA_COORD_NORMAL);
            EXPECT_TRUE(s.showMainStudy);
            ExpectRange(s, c.want);
            continue;
        }
        // The start position is written over the reset one, so a case can begin anywhere without
        // relying on another operation to get there.
        s.from = c.before.from;
        s.to = c.before.to;
        s.cursor = c.before.cursor;
        // ZoomFromTo receives only the ratio, so the new count must be in place before the call:
        // 100 bars at 0.6 become 60, at 1.4 they become 140.
        s.visibleCount = c.visible;
        s.cursorShown = c.cursorShown;
        if (c.op == kMove) {
            s.MoveFromTo(static_cast<int>(c.arg));
        } else {
            s.ZoomFromTo(c.arg);
        }
        ExpectRange(s, c.want);
    }
}

// A reload puts the range back on the saved dates; a vanished date takes the next later bar,
// and when every bar is older the newest bar ends the range.
TEST(CTAState, RestoreByDateAfterAReload) {
    const std::vector<TABaseData> all = DailyBars(250);
    struct Case {
        const char* what;
        std::vector<size_t> kept;  // indexes of the old bars that the reload keeps
        bool cursorShown;
        Range want;
    };
    std::vector<size_t> everything(250);
    for (size_t i = 0; i < everything.size(); ++i) {
        everything[i] = i;
    }
    std::vector<size_t> withoutTo = everything;
    // Index 200 now holds a later date than the saved one, yet the expected indexes equal those of
    // the unchanged series, because just one bar at that very place is gone.
    withoutTo.erase(withoutTo.begin() + 200);  // the saved last date: old bar 201 takes index 200
    // Old bars 0 to 149 remain, so the saved last date, bar 200, is later than all of them. The
    // range then ends at 149 and keeps its 100 bars, which gives from = 50 although the saved
    // first date still exists at index 101. Cursor date 180 is gone too: a shown cursor falls on
    // from, a hidden one becomes -1.
    std::vector<size_t> older(everything.begin(), everything.begin() + 150);
    const std::vector<Case> cases = {
        {"same bars", everything, true, {101, 200, 180}},
        {"the last date vanished: the next later bar", withoutTo, true, {101, 200, 180}},
        {"every bar older: the newest bar, the lost cursor on from", older, true, {50, 149, 50}},
        {"every bar older, cursor hidden: it is not clamped", older, false, {50, 149, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTAData before(false);
        before.SetBaseDataVec(all);
        CTAState s;
        s.ResetState(&before);
        // 101 to 200 is 100 bars, the visibleCount that the reset has just set, so a restore on
        // the same bars can give back exactly this range.
        s.from = 101;
        s.to = 200;
        s.cursor = 180;
        s.cursorShown = c.cursorShown;
        // The dates must be saved while the state still points to the old series, since indexes
        // lose their meaning once bars vanish.
        s.SaveFromTo();
        EXPECT_EQ(s.savedFrom, all[101].date);
        EXPECT_EQ(s.savedTo, all[200].date);
        EXPECT_EQ(s.savedCursor, all[180].date);

        std::vector<TABaseData> reloaded;
        for (size_t i : c.kept) {
            reloaded.push_back(all[i]);
        }
        CTAData after(false);
        after.SetBaseDataVec(reloaded);
        // The new series is attached by hand, because ResetState would move the range to the
        // newest bars. The bar count has to change along with the pointer, or the restore would
        // work with the old length.
        s.data = &after;
        s.recordCount = after.GetRecCount();
        s.RestoreFromTo();
        ExpectRange(s, c.want);
    }
}

TEST(CTAState, RestoreOnNoBarsEmptiesTheRange) {
    CTAData data(false);
    CTAState s;
    s.ResetState(&data);
    // A cursor left over from earlier must not survive on an empty series, so it starts at 5 and
    // has to end at -1.
    s.cursor = 5;
    s.RestoreFromTo();
    ExpectRange(s, {0, -1, -1});
}

TEST(CTAState, DateLookups) {
    CTAData data(false);
    const std::vector<TABaseData> bars = DailyBars(10);
    data.SetBaseDataVec(bars);
    CTAState unbound;
    EXPECT_EQ(unbound.FindIdxByDate(bars[3].date), -1) << "a state never bound to a series";
    EXPECT_TRUE(unbound.GetIdxDate(0).isempty());

    CTAState s;
    s.ResetState(&data);
    struct Case {
        int index;
        uint32_t date;
    };
    // One index before the first bar and one past the last both give the empty date, which reads
    // as 0.
    for (const Case& c : std::vector<Case>{{-1, 0}, {0, bars[0].date.get_date()}, {9, bars[9].date.get_date()},
                                           {10, 0}}) {
        EXPECT_EQ(s.GetIdxDate(c.index).get_date(), c.date) << c.index;
    }
    struct Find {
        uint32_t date;
        int index;
    };
    const uint32_t saturday = 20240106;  // between bars 3 (Friday) and 4 (Monday)
    // A look-up takes the bar of that date or the next later one. Saturday therefore finds
    // Monday's bar 4, and a date before the series finds bar 0. The empty date, the impossible 31
    // February and a date after the last bar have no answer and give -1.
    for (const Find& f : std::vector<Find>{{0, -1},
                                           {20240231, -1},
                                           {20230101, 0},
                                           {bars[3].date.get_date(), 3},
                                           {saturday, 4},
                                           {bars[9].date.get_date() + 1, -1}}) {
        EXPECT_EQ(s.FindIdxByDate(qvb::xdate(f.date)), f.index) << f.date;
    }
    // The order is strict: a bar comes before a later one but not before itself. The test bars
    // differ in nothing but their date, so the date alone decides.
    EXPECT_TRUE(CTAState::MySearchOp(bars[0], bars[1]));
    EXPECT_FALSE(CTAState::MySearchOp(bars[1], bars[1]));
}

}  // namespace
