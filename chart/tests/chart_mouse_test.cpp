// The period chart under the mouse, driven as a user drives it: range drags, double clicks, pane
// maximising, the separator while maximised, and the context menus with their update marks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chart/base_data_dlg.h"
#include "chart/tests/chart_view_fixture.h"
#include "platform/controls/dialog.h"
#include "platform/controls/menu.h"

namespace {

using charttest::ChartView;
using charttest::kPingAn;

// Gestures go through the driver as separate moves, presses and releases, and the tests read the
// outcome from the chart's state and panes. Scripts queued with Answer deal with modal dialogs
// while they are open, so they must be queued before the gesture that opens one.
class ChartMouse : public ChartView {
protected:
    // Both points are in the chart window's client coordinates. Modifiers go down before the
    // button and come up after it, so they are held for the whole drag.
    void Drag(POINT from, POINT to, const std::vector<int>& held = {}) {
        for (int m : held)
            driver_.KeyDown(m);
        // The modifier keys are processed before the mouse starts, so the press already finds them
        // down.
        driver_.RunUntilIdle();
        driver_.MoveTo(Hwnd(), from);
        driver_.Press(Hwnd(), from);
        // The pointer jumps to the end in a single move, so the chart gets no intermediate
        // positions to work from.
        driver_.MoveTo(Hwnd(), to);
        driver_.Release(Hwnd(), to);
        // The release is processed while the modifiers are still down. Letting them up earlier
        // could turn a Ctrl drag into a plain one.
        driver_.RunUntilIdle();
        for (int m : held)
            driver_.KeyUp(m);
        driver_.RunUntilIdle();
    }
    // Two clicks on one spot with no idle run in between, so that they count as a pair. The queue
    // is emptied only after the second.
    void DoubleClick(POINT at) {
        driver_.MoveTo(Hwnd(), at);
        driver_.Click(Hwnd(), at);
        driver_.Click(Hwnd(), at);
        driver_.RunUntilIdle();
    }
    // Shows 60 bars ending with the newest, the cursor hidden.
    void Reset(CQVChart& chart) {
        // The range is written straight into the state: with the last bar at 299, from becomes
        // 240. There is no clamp here, so the series needs at least 60 bars.
        CTAState& s = chart.State();
        s.cursorShown = false;
        s.cursor = -1;
        s.visibleCount = 60;
        s.to = s.recordCount - 1;
        s.from = s.to - 59;
        // The bar width and the scales still belong to the old range after the direct writes. They
        // are renewed before the repaint and before a test turns bars into points.
        chart.CalcBarWidth();
        chart.CalcAllMaxMin();
        chart.Invalidate(FALSE);
        Pump();
    }
    // Bar `index` at the middle height of the main pane (clicks on the same spot in a row would
    // be double clicks).
    POINT AtBar(int index) const {
        // Only x is wanted from BarPoint. The price 0 is a filler, because y is replaced on the
        // next line.
        POINT p = BarPoint(index, 0);
        p.y = chart_->Pane(0)->GetStudyRect().CenterPoint().y;
        return p;
    }
    // Notes the captions of the modal dialogs that open, answering each with Cancel; `texts`
    // also keeps the bar count a range-statistics dialog shows.
    void Answer() {
        driver_.Script([this] {
            // If no dialog is open when the script runs, both lists stay empty and the caller's
            // comparison fails.
            if (HWND d = qvp::ActiveModalDialog()) {
                char text[160] = {};
                ::GetWindowText(d, text, sizeof text);
                seen_.push_back(text);
                // A dialog without control 5049 leaves the buffer empty, and the empty string is
                // still added, so counts_ stays in step with seen_.
                char count[32] = {};
                ::GetDlgItemText(d, 5049, count, sizeof count);
                counts_.push_back(count);
                // Comes last, since both texts must be read while the dialog still exists.
                qvp::AnswerDialog(d, IDCANCEL);
            }
        });
    }
    std::vector<std::string> seen_;
    // Entry i belongs to the dialog whose caption is seen_[i].
    std::vector<std::string> counts_;
};

TEST_F(ChartMouse, DragsZoomToTheRangeOrOpenTheStatistics) {
    CQVChart& chart = OpenPingAn();
    CTAState& s = chart.State();
    ASSERT_EQ(s.mainChartType, 2) << "MA draws hollow candles, on which a drag selects";
    const int last = s.recordCount - 1;
    struct Case {
        const char* name;
        int a;  // bars from the first shown bar
        int b;
        std::vector<int> held;
        int visible;  // afterwards
        // Negative when the range grows to the left.
        int from;     // offset from the old first shown bar
        bool dialog = false;
        const char* count = "";
    };
    // Bars 10 to 14 are too few, so 10 are shown from the 10th offset. Dragging leftwards zooms
    // out to 60 * 1.4 = 84 bars with the right end fixed, which moves the first bar by 60 - 84 =
    // -24. The statistics count both end bars, so 40 to 44 gives 5, and so does 16 to 12. The Ctrl
    // rows leave the range as it was.
    const std::vector<Case> cases = {
        {"under 10 bars shows 10 from the start", 10, 14, {}, 10, 10},
        {"over 20 bars shows them", 20, 40, {}, 20, 20},
        {"right to left zooms out a step", 30, 5, {}, 84, 60 - 84},
        {"with Ctrl the statistics of the bars", 40, 44, {VK_CONTROL}, 60, 0, true, "5"},
        {"with Ctrl from right to left", 16, 12, {VK_CONTROL}, 60, 0, true, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(chart);
        // Copied before the drag, because s refers to the live state that the drag changes.
        const int from = s.from;
        seen_.clear();
        counts_.clear();
        if (c.dialog)
            Answer();
        Drag(AtBar(from + c.a), AtBar(from + c.b), c.held);
        driver_.ClearScript();
        EXPECT_EQ(s.visibleCount, c.visible);
        // For the zoom-out row last - 83 equals the old first bar minus 24, as that bar was last -
        // 59. The max covers a series with fewer than 84 bars, where the range stops at bar 0.
        EXPECT_EQ(s.from, c.visible == 84 ? std::max(0, last - 83) : from + c.from);
        // Checked in the dialog rows too: the drag must have ended although a modal dialog opened.
        EXPECT_FALSE(s.dragging);
        if (c.dialog) {
            EXPECT_EQ(seen_, std::vector<std::string>{"区间统计"});
            EXPECT_EQ(counts_, std::vector<std::string>{c.count});
        }
    }
    // Under half a bar: nothing.
    Reset(chart);
    POINT a = AtBar(s.from + 50);
    POINT b = a;
    b.x += 1;
    // Guards the premise of this step. One pixel is under half a bar only when bars are wider than
    // 2 pixels.
    ASSERT_LT(1, s.barWidth * 0.5);
    Drag(a, b);
    EXPECT_EQ(s.visibleCount, 60);
}

TEST_F(ChartMouse, DoubleClicksToggleTheCursorAndOpenTheDayOnlyNearTheBar) {
    // Each call of the factory makes a new recording view. Both names are registered before the
    // chart is opened.
    man_.Add("CQVHistoryTimeView", [] { return new layouttest::CRecordingView; });
    man_.Add("CQVHistoryTickView", [] { return new layouttest::CRecordingView; });
    CQVChart& chart = OpenPingAn();
    CTAState& s = chart.State();
    Reset(chart);
    const int bar = s.to - 10;
    // Refers into the chart's own vector, so it holds only as long as the base data is not
    // reloaded.
    const TABaseData& b = chart.Data().GetBaseDataVec()[static_cast<size_t>(bar)];
    // Three bar heights above the high, plus 0.5 to keep a distance even when high equals low. A
    // bar from 15 to 16 gives 16 + 3 + 0.5 = 19.5.
    POINT away = BarPoint(bar, b.high + (b.high - b.low) * 3 + 0.5);
    DoubleClick(away);
    EXPECT_TRUE(s.cursorShown) << "shown where the click was";
    EXPECT_EQ(s.cursor, bar);
    EXPECT_TRUE(chart.BaseDataBox()->IsWindowVisible());
    DoubleClick(away);
    EXPECT_FALSE(s.cursorShown);
    EXPECT_EQ(s.cursor, -1);
    EXPECT_FALSE(chart.BaseDataBox()->IsWindowVisible());

    // The middle between high and low lies on the bar itself, which is what separates this double
    // click from the two before.
    POINT on = BarPoint(bar, (b.high + b.low) / 2);
    driver_.MoveTo(Hwnd(), on);
    driver_.RunUntilIdle();
    seen_.clear();
    Answer();
    DoubleClick(on);
    driver_.ClearScript();
    // Stops the test here if no dialog came, since the next line reads seen_[0].
    ASSERT_EQ(seen_.size(), 1u) << "the day detail";
    EXPECT_NE(seen_[0].find("PageUp/Down"), std::string::npos) << seen_[0];
    // The cursor was hidden by the second double click, so this one has shown it again besides
    // opening the dialog.
    EXPECT_TRUE(s.cursorShown);
}

TEST_F(ChartMouse, StudyPanesMaximiseAndRestoreAndTheSeparatorStaysWhileMaximised) {
    CQVChart& chart = OpenPingAn();
    // A copy taken while three panes are laid out. It no longer describes the pane once it is
    // maximised.
    const CRect macd = chart.Pane(2)->GetWindowRect();
    DoubleClick(POINT{macd.left + 100, macd.top + 40});
    ASSERT_EQ(chart.PaneCount(), 2);
    // MaximisedPane gives the index in the full layout, 2, although the pane now stands at index 1
    // next to the main pane.
    EXPECT_EQ(chart.MaximisedPane(), 2);
    EXPECT_STREQ(chart.Pane(1)->GetStudyName(), "MACD");

    // The rectangles are read again because maximising moved the panes.
    const CRect main = chart.Pane(0)->GetWindowRect();
    const CRect study = chart.Pane(1)->GetWindowRect();
    // The drag starts on the main pane's bottom edge, where the separator lies, and pulls it 80
    // pixels up.
    Drag(POINT{main.left + 200, main.bottom}, POINT{main.left + 200, main.bottom - 80});
    EXPECT_EQ(chart.Pane(0)->GetWindowRect().bottom, main.bottom) << "the separator stayed";
    EXPECT_EQ(chart.Pane(1)->GetWindowRect().top, study.top);

    DoubleClick(POINT{study.left + 100, study.top + 40});
    ASSERT_EQ(chart.PaneCount(), 3);
    // -1 means no pane is maximised. The study is back at its old index 2.
    EXPECT_EQ(chart.MaximisedPane(), -1);
    EXPECT_STREQ(chart.Pane(2)->GetStudyName(), "MACD");

    Key('2', {VK_MENU});
    ASSERT_EQ(chart.PaneCount(), 2);
    const CRect vol = chart.Pane(1)->GetWindowRect();
    DoubleClick(POINT{vol.left + 100, vol.top + 30});
    EXPECT_EQ(chart.PaneCount(), 2) << "two panes do not maximise";
    EXPECT_EQ(chart.MaximisedPane(), -1);

    // Without a maximised pane the separator moves.
    const CRect top = chart.Pane(0)->GetWindowRect();
    Drag(POINT{top.left + 200, top.bottom}, POINT{top.left + 200, top.bottom - 60});
    // Asks for more than 30 of the 60 pixels, so the test does not depend on the exact place where
    // the separator settles.
    EXPECT_LT(chart.Pane(0)->GetWindowRect().bottom, top.bottom - 30);
}

TEST_F(ChartMouse, RightClicksShowTheMenuOfThePaneWithItsMarks) {
    CQVChart& chart = OpenPingAn();
    struct Mark {
        UINT id;
        // GetMenuState returns (UINT)-1 for an id the menu lacks, which becomes -1 in the cast to
        // int.
        int state;  // -1 missing, else MF_CHECKED / MF_GRAYED bits
    };
    struct Case {
        const char* name;
        int pane;
        // Changes made here last into the following rows, because all rows share one chart.
        std::function<void()> setup;
        std::vector<Mark> marks;
    };
    // Neither checked nor grayed: the item is present and can be chosen.
    constexpr int kOff = 0;
    constexpr int kChecked = MF_CHECKED;
    constexpr int kGrayed = MF_GRAYED;
    // Later rows follow items from earlier ones. 32847 is grayed until the symbol has changed.
    // Forward adjustment moves the check from 32891 to 32888, and four panes move it from 32878 to
    // 32879. The overlay checks 32913, enables 32914 and moves the check from 32905 to 32909.
    // Sending 32913 a second time undoes all of that.
    const std::vector<Case> cases = {
        {"main pane at the start", 0, [] {},
         {{32859, kChecked}, {32860, kOff}, {32878, kChecked}, {32877, kOff}, {32891, kChecked}, {32888, kOff},
          {32905, kChecked}, {32909, kOff}, {32870, kChecked}, {32847, kGrayed}, {32912, kOff}, {32913, kOff},
          {32914, kGrayed}, {32850, kOff}, {32887, -1}, {32774, kOff}, {32773, kOff}}},
        {"study pane", 1, [] {}, {{32887, kOff}, {32850, -1}, {32912, -1}, {32774, -1}, {32859, kChecked}}},
        {"after a symbol change and forward adjustment", 0,
         [&] {
             chart.ChangeSymbol(nullptr, charttest::kVanke);
             // The new symbol's day history must arrive before the keys below act on the chart.
             AnswerHistory(charttest::kVanke, 'D', walk_);
             Key('V', {VK_CONTROL});
             Key('4', {VK_MENU});
         },
         {{32847, kOff}, {32888, kChecked}, {32891, kOff}, {32879, kChecked}, {32878, kOff}}},
        {"the market index overlaid", 0,
         [&] {
             ::SendMessage(Hwnd(), WM_COMMAND, 32913, 0);
             Pump();
             const std::vector<CTASymbolData*> overlays = chart.Data().GetOverlapSymbolVec();
             // Inside a lambda a failed ASSERT leaves only the lambda, which protects the index
             // below. The row itself goes on.
             ASSERT_EQ(overlays.size(), 1u);
             EXPECT_EQ(overlays[0]->GetSymbolInfo().symbol_id, "399001") << "the index of market 26";
             EXPECT_EQ(overlays[0]->GetSymbolInfo().service_id, 0x1A);
         },
         {{32913, kChecked}, {32914, kOff}, {32909, kChecked}, {32905, kOff}, {32912, kOff}}},
        {"the index overlay chosen again", 0,
         [&] {
             ::SendMessage(Hwnd(), WM_COMMAND, 32913, 0);
             Pump();
             EXPECT_TRUE(chart.Data().GetOverlapSymbolVec().empty());
         },
         {{32913, kOff}, {32914, kGrayed}, {32905, kChecked}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        std::vector<int> states;
        bool shown = false;
        // The menu can be inspected only while it is open, so the states are gathered from a
        // script and compared after it has closed.
        driver_.Script([&] {
            std::vector<HMENU> open = qvp::TrackedPopupMenus();
            if (open.empty())
                return;
            shown = true;
            for (const Mark& m : c.marks)
                states.push_back(static_cast<int>(::GetMenuState(open.front(), m.id, MF_BYCOMMAND)));
            ::EndMenu();
        });
        // Read after setup, which may have changed the number of panes and so their places.
        const CRect pane = chart.Pane(c.pane)->GetStudyRect();
        driver_.Click(Hwnd(), POINT{pane.left + 50, pane.top + 30}, qvp::MouseButton::Right);
        driver_.RunUntilIdle();
        driver_.ClearScript();
        ASSERT_TRUE(shown);
        EXPECT_EQ(chart.ActivePane(), c.pane);
        // The loop below indexes both lists together, so their sizes must agree first.
        ASSERT_EQ(states.size(), c.marks.size());
        // Other bits that GetMenuState reports are masked off. An item that is both grayed and
        // disabled, 1 | 2, compares as 1.
        for (size_t i = 0; i < c.marks.size(); ++i) {
            SCOPED_TRACE(c.marks[i].id);
            if (c.marks[i].state < 0)
                EXPECT_EQ(states[i], -1) << "not in this menu";
            else
                EXPECT_EQ(states[i] & (MF_CHECKED | MF_GRAYED), c.marks[i].state);
        }
    }
}

}  // namespace
