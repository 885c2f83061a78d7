// The compact chart and the chart grids as a user meets them: made by class name in a layout
// frame, logged on to the quote peer, reading their bars from the real feed; their keys,
// parameters and data events, and the pictures they draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "chart/ta_settings.h"
#include "chart/tests/chart_grid_fixture.h"
#include "feed/session/messages/data_events.h"
#include "platform/afx/wnd_dc.h"
#include "platform/sys/profile.h"
#include "util/profile_helpers.h"

namespace {

using charttest::ChartGrid;
using charttest::GridSymbol;
using charttest::kPingAn;

// Collects freshly allocated parameters into one set in the order given. The pointers go to the
// set through Add, and no test deletes them itself.
CQVParamSet Params(std::initializer_list<CQVParam*> list) {
    CQVParamSet set;
    for (CQVParam* p : list)
        set.Add(p);
    return set;
}

// ---- the compact chart --------------------------------------------------------------------------------

class MiniChart : public ChartGrid {
protected:
    // The order matters: AnswerDaily looks up the bars by the symbol in the chart's state, so
    // ChangeSymbol has to come first. The check is an EXPECT because a gtest ASSERT cannot be used
    // in a function that returns a value.
    CQVMiniTAView& OpenPingAnMini(int w = 400, int h = 300) {
        CQVMiniTAView& chart = OpenAlone<CQVMiniTAView>("CQVMiniTAView", w, h);
        chart.ChangeSymbol(nullptr, kPingAn);
        EXPECT_TRUE(AnswerDaily({&chart}));
        return chart;
    }
    // Key names no window, so the focus is moved first to make this chart the receiver.
    void KeyTo(CQVMiniTAView& chart, int vk, const std::vector<int>& held = {}) {
        chart.SetFocus();
        Key(vk, held);
    }
};

// The peer answers with 300 stored bars, yet the chart must take just the 20 it shows. The state
// is held by reference, so its fields show the effect of a key without being fetched again.
TEST_F(MiniChart, ReadsItsTwentyVisibleBarsFirstAndMoreWhenZoomingOut) {
    CQVMiniTAView& chart = OpenPingAnMini();
    const CTAState& s = chart.State();
    EXPECT_EQ(s.visibleCount, 20);
    EXPECT_EQ(s.recordCount, 20) << "a compact chart reads only what it shows";
    // The index of the last shown bar counts from zero, so with 20 bars the newest one is 19.
    EXPECT_EQ(s.to, 19);
    KeyTo(chart, VK_DOWN);
    EXPECT_GT(s.visibleCount, 20);
    // The zoom step is left open here; what counts is that the bars read still cover the wider
    // range.
    EXPECT_GE(s.recordCount, s.visibleCount);
    // Kept as a copy, because the next key changes the state behind the reference.
    const int out = s.visibleCount;
    KeyTo(chart, VK_UP);
    EXPECT_LT(s.visibleCount, out);
}

// Runs one chart through several study lists, rebuilding its panes for each. The last part empties
// the list again and measures the hint from the pixels on the window.
TEST_F(MiniChart, OneStudyTakesTheWholeAreaTwoSplitThreeQuartersAndAQuarter) {
    struct Case {
        std::vector<std::string> studies;
        int panes;
    };
    // Three studies still give two panes, so the third is dropped, and an empty list leaves one
    // pane with an empty study name.
    const Case cases[] = {{{"MA"}, 1}, {{"MA", "VOL", "MACD"}, 2}, {{}, 1}, {{"MA", "KDJ"}, 2}};
    CQVMiniTAView& chart = OpenAlone<CQVMiniTAView>("CQVMiniTAView", 400, 300);
    CRect area;
    chart.GetClientRect(&area);
    // The lower pane gets a quarter of the height, rounded down. For a client height of 300 that
    // is 75, so the split lies at 225; a remainder goes to the upper pane.
    const int split = area.bottom - area.Height() / 4;
    for (const Case& c : cases) {
        Shared().studies = c.studies;
        // Applies the list just stored in the library's settings. It has to follow that
        // assignment, or the panes would still show the studies of the previous case.
        chart.InitialViewInfo(tagViewInfo());
        // An ASSERT, since the checks below fetch panes by index and a missing second pane would
        // be dereferenced.
        ASSERT_EQ(chart.PaneCount(), c.panes) << c.studies.size() << " studies";
        if (c.panes == 1) {
            EXPECT_EQ(chart.Pane(0)->GetWindowRect(), area);
            EXPECT_STREQ(chart.Pane(0)->GetStudyName(), c.studies.empty() ? "" : "MA");
        } else {
            EXPECT_EQ(chart.Pane(0)->GetWindowRect(), CRect(area.left, area.top, area.right, split));
            EXPECT_EQ(chart.Pane(1)->GetWindowRect(), CRect(area.left, split, area.right, area.bottom));
            EXPECT_STREQ(chart.Pane(1)->GetStudyName(), c.studies[1].c_str());
        }
        EXPECT_TRUE(chart.Pane(0)->IsMainWindow());
    }
    // Without a study the main pane asks for one.
    Shared().studies.clear();
    chart.InitialViewInfo(tagViewInfo());
    chart.Invalidate(FALSE);
    Pump();
    // The hint to pick a study, in the name colour, centred in the cell and as wide as its text.
    {
        CClientDC window(&chart);
        // This colour comes from the test program's own settings while the chart paints with the
        // library's, so the search relies on both holding the same name colour.
        const COLORREF ink = g_TASettings.Color(TACLR_SYMBOL_NAME);
        // Starts inside out so that the first matching pixel sets all four edges: a pixel at 150,
        // 140 gives left 150, top 140, right 151, bottom 141. Right and bottom are exclusive. With
        // no match left stays beyond right, which the ASSERT below catches.
        CRect inked(area.right, area.bottom, area.left - 1, area.top - 1);
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (window.GetPixel(x, y) == ink) {
                    inked.left = std::min<int>(inked.left, x);
                    inked.right = std::max<int>(inked.right, x + 1);
                    inked.top = std::min<int>(inked.top, y);
                    inked.bottom = std::max<int>(inked.bottom, y + 1);
                }
        ASSERT_LT(inked.left, inked.right) << "no hint drawn";
        // Glyphs can leave a little blank space at either end of the measured text, hence a
        // tolerance of three pixels.
        EXPECT_NEAR(inked.Width(), window.GetTextExtent(std::string("请选择指标 TAWindow:1")).cx, 3);
        // Equal blank margins on both sides mean centred; the next check does the same for top and
        // bottom.
        EXPECT_NEAR(inked.left - area.left, area.right - inked.right, 3) << "centred across";
        EXPECT_NEAR(inked.top - area.top, area.bottom - inked.bottom, 3) << "centred down";
    }
    qvp::HeadlessDriver::SavePng(chart.GetSafeHwnd(), "mini_chart_without_study.png");
}

// The cycles 0 to 11 form a ring. Starting on days, the keys lead through 1, 0, 11 and back to 0,
// which crosses the end of the ring in both directions.
TEST_F(MiniChart, F8StepsTheCycleAndShiftF8StepsBack) {
    CQVMiniTAView& chart = OpenPingAnMini();
    KeyTo(chart, CQVMiniTAView::kKeyF8);
    EXPECT_EQ(chart.State().cycle, 1);
    KeyTo(chart, CQVMiniTAView::kKeyF8, {VK_SHIFT});
    KeyTo(chart, CQVMiniTAView::kKeyF8, {VK_SHIFT});
    EXPECT_EQ(chart.State().cycle, 11);
    KeyTo(chart, CQVMiniTAView::kKeyF8);
    EXPECT_EQ(chart.State().cycle, 0);
}

// The chart's window as the screen shows it.
std::vector<COLORREF> WindowPixels(CWnd& wnd) {
    CRect client;
    wnd.GetClientRect(&client);
    charttest::Canvas picture(client.Width(), client.Height());
    {
        CClientDC window(&wnd);
        picture.dc()->BitBlt(0, 0, client.Width(), client.Height(), &window, 0, 0, SRCCOPY);
    }
    // Pixels are stored row by row, so the point x, y is found at y * width + x. Callers index the
    // result this way and need the same client width.
    std::vector<COLORREF> out;
    for (int y = 0; y < client.Height(); ++y)
        for (int x = 0; x < client.Width(); ++x)
            out.push_back(picture.At(x, y));
    return out;
}

// A real-time record repaints only the newest bar's column and the title when nothing else of
// the picture changes; whatever it repaints, the picture is the one a whole repaint gives.
TEST_F(MiniChart, ARealTimeRecordRepaintsWhatChanged) {
    CQVMiniTAView& chart = OpenPingAnMini();
    const CRect mark(4, 40, 24, 60);  // left of the newest bars, inside the price pane
    constexpr COLORREF kMark = RGB(255, 0, 255);
    struct Case {
        const char* name;
        std::function<void(std::vector<TABaseData>&)> change;
        bool wholeCell;
    };
    // Each case says whether the change reaches beyond the newest bar's column and so needs the
    // whole cell painted.
    const Case cases[] = {
        {"the newest close moves inside its bar", [](std::vector<TABaseData>& b) {
             // The midpoint of high and low lies within the bar's own range, so the highest and
             // lowest prices shown do not move.
             b.back().close = (b.back().high + b.back().low) / 2;
         }, false},
        {"the newest bar sets a new high", [](std::vector<TABaseData>& b) {
             // Takes the highest high of the bars and goes five percent above it, for example from
             // 20 to 21. The price range then has to grow, which shifts the other bars too.
             float high = 0;
             for (const TABaseData& bar : b)
                 high = std::max(high, bar.high);
             b.back().high = high * 1.05f;
         }, true},
        {"an earlier bar changes", [](std::vector<TABaseData>& b) {
             // The fourth bar from the end, index 16 of 20, lies outside the newest bar's column,
             // so a repaint of that column alone would leave it stale.
             TABaseData& bar = b[b.size() - 4];
             bar.close = (bar.high + bar.low) / 2;
         }, true},
    };
    for (const Case& c : cases) {
        // Each case starts from a completely painted window, which also removes the mark left by
        // the case before.
        chart.Invalidate(FALSE);
        Pump();
        // A copy, so the change does not touch the chart's data until SetBaseDataVec hands it
        // back.
        std::vector<TABaseData> bars = chart.Data().GetBaseDataVec();
        c.change(bars);
        chart.Data().SetBaseDataVec({});  // a vector of the same length would only merge its last bar
        chart.Data().SetBaseDataVec(bars);
        {
            CClientDC window(&chart);
            // Painted straight onto the window, unknown to the chart, so the mark survives exactly
            // where the chart does not paint. It has to come after the Pump above and before the
            // event.
            window.FillSolidRect(&mark, kMark);
        }
        // The event names just the symbol; the changed bars were put into the chart's data
        // beforehand.
        auto* e = new CNewMemoryEvent;
        e->service_id = kPingAn.service_id;
        e->symbol_id = kPingAn.symbol_id;
        qvb::ref_ptr<CEventBase> event(e);
        CQVSession::ProcessDataEvent(event);
        Pump();
        // Taken before the next Invalidate, so it shows what the event alone repainted.
        const std::vector<COLORREF> after = WindowPixels(chart);
        CRect client;
        chart.GetClientRect(&client);
        // Samples a point five pixels inside the mark, at 9, 45. In a client area 400 wide that is
        // index 45 * 400 + 9 = 18009.
        const COLORREF marked = after[static_cast<size_t>((mark.top + 5) * client.Width() + mark.left + 5)];
        if (c.wholeCell)
            EXPECT_NE(marked, kMark) << c.name << ": the whole cell is painted again";
        else
            EXPECT_EQ(marked, kMark) << c.name << ": only the newest bar's column and the title are painted";
        // Paints the same data once more in full, as the reference picture.
        chart.Invalidate(FALSE);
        Pump();
        const std::vector<COLORREF> whole = WindowPixels(chart);
        int differ = 0;
        // After a partial repaint the mark is still on the window and is left out of the
        // comparison. When the whole cell was painted its area is compared as well.
        for (int y = 0; y < client.Height(); ++y)
            for (int x = 0; x < client.Width(); ++x)
                if (!mark.PtInRect(CPoint(x, y)) || c.wholeCell)
                    differ += after[static_cast<size_t>(y * client.Width() + x)] !=
                              whole[static_cast<size_t>(y * client.Width() + x)];
        EXPECT_EQ(differ, 0) << c.name << ": pixels that differ from a whole repaint";
    }
}

TEST_F(MiniChart, AParameterSetAppliesItsStudyAndItsCycle) {
    CQVMiniTAView& chart = OpenPingAnMini();
    chart.ChangeParam(nullptr, Params({new TQVParam<std::string, QVPT_STUDY>("MACD"),
                                       new TQVParam<uint8_t, QVPT_CYCLE>(7)}));
    EXPECT_STREQ(chart.Pane(1)->GetStudyName(), "MACD") << "the main pane refuses a study pane's study";
    EXPECT_EQ(chart.State().cycle, 7);
    // 200 fits the parameter's byte type but lies beyond the last cycle, 11. The chart stood on
    // cycle 7 before, so the 0 shows that the value was replaced and not ignored.
    chart.ChangeParam(nullptr, Params({new TQVParam<uint8_t, QVPT_CYCLE>(200)}));
    EXPECT_EQ(chart.State().cycle, 0) << "a key past the last cycle counts as days";
}

// Differs from the period chart, which ignores this event when scrolled away from the newest bar;
// the compact chart reloads and jumps back to it.
TEST_F(MiniChart, ANewMinuteFileReloadsAMinuteChartAwayFromItsNewestBar) {
    CQVMiniTAView& chart = OpenPingAnMini();
    chart.MiniSetCycle(7);
    // Cycle 7 is read from the stored five-minute type, so the peer has to answer type 5 here and
    // not daily bars.
    ASSERT_TRUE(AnswerHistory(kPingAn, '5', feedtest::MinuteBars(charttest::kFives, 5)));
    ASSERT_TRUE(PumpUntil([&] { return chart.State().recordCount > 0; }));
    CTAState& s = chart.State();
    // Both ends move by the same amount, which keeps the length of the range while the newest bar
    // drops out of view. Without this shift the final check would hold even if the event did
    // nothing.
    s.to -= 5;
    s.from -= 5;
    chart.Invalidate(FALSE);
    Pump();
    // Makes sure that a dirty chart afterwards is the work of the event and not of the shift
    // above.
    ASSERT_FALSE(chart.IsDirty());
    auto* e = new CNewTmkEvent;
    e->service_id = kPingAn.service_id;
    e->symbol_id = kPingAn.symbol_id;
    qvb::ref_ptr<CEventBase> event(e);
    CQVSession::ProcessDataEvent(event);
    EXPECT_TRUE(chart.IsDirty());
    EXPECT_EQ(s.to, s.recordCount - 1) << "back on the newest bar";
}

TEST_F(MiniChart, DailyEventsActOnlyOnItsOwnSymbolAndTypes) {
    CQVMiniTAView& chart = OpenPingAnMini();
    struct Case {
        const char* name;
        // A raw pointer made when the table is built; the loop wraps each one in a ref_ptr once,
        // just before it is dispatched.
        CEventBase* event;
        bool redraws;
    };
    auto history = [](const CSymbolInfo& symbol, char type) {
        auto* e = new CHistoryEvent;
        e->service_id = symbol.service_id;
        e->symbol_id = symbol.symbol_id;
        e->history_type = static_cast<uint8_t>(type);
        return e;
    };
    auto memory = [](const CSymbolInfo& symbol) {
        auto* e = new CNewMemoryEvent;
        e->service_id = symbol.service_id;
        e->symbol_id = symbol.symbol_id;
        return e;
    };
    auto tmk = [](const CSymbolInfo& symbol) {
        auto* e = new CNewTmkEvent;
        e->service_id = symbol.service_id;
        e->symbol_id = symbol.symbol_id;
        return e;
    };
    const Case cases[] = {
        {"memory merges into the last bar", memory(kPingAn), true},
        {"memory of another symbol", memory(charttest::kVanke), false},
        {"daily history reloads", history(kPingAn, 'D'), true},
        {"history of another stored type", history(kPingAn, '5'), false},
        {"a new minute file on days", tmk(kPingAn), false},
    };
    for (const Case& c : cases) {
        chart.Invalidate(FALSE);
        // Paints away the dirty mark of the previous case, so that the flag tells about this event
        // alone.
        Pump();
        EXPECT_FALSE(chart.IsDirty()) << c.name;
        qvb::ref_ptr<CEventBase> event(c.event);
        CQVSession::ProcessDataEvent(event);
        EXPECT_EQ(chart.IsDirty(), c.redraws) << c.name;
        // The count stays at 20 in every case: the memory event changes the last bar without
        // adding one, and the daily reload ends with as many bars as before.
        EXPECT_EQ(chart.State().recordCount, 20) << c.name;
    }
}

TEST_F(MiniChart, ADoubleClickPostsTheSymbolThenOpensTheFullLayout) {
    CQVMiniTAView& chart = OpenPingAnMini();
    const POINT at{100, 100};
    // Two clicks in a row at the same point make the double click.
    driver_.Click(chart.GetSafeHwnd(), at);
    driver_.Click(chart.GetSafeHwnd(), at);
    // Lets the posted symbol and the change of layout run before the checks. From here on the
    // views are looked up in the new layout, and the old chart reference is not used again.
    driver_.RunUntilIdle();
    EXPECT_EQ(frame_->CurrentSymbol().symbol_id, kPingAn.symbol_id);
    // The layout can be opened because WriteSchemes appends it to every scheme file it writes.
    CQVChart* full = Find<CQVChart>("CQVChart");
    ASSERT_NE(full, nullptr) << "the layout 系统技术分析 is shown";
    EXPECT_EQ(full->State().symbol.symbol_id, kPingAn.symbol_id);
}

TEST_F(MiniChart, AChartDeletedWithoutItsWindowLeavesNoObserverBehind) {
    CQVBaseView* view = make_("CQVMiniTAView");
    ASSERT_NE(view, nullptr);
    // No window was created, so cleanup tied to destroying one cannot run and the destructor
    // itself has to end the registration. No check follows: the test passes if the dispatch below
    // returns.
    delete view;
    auto* e = new CNewMemoryEvent;
    e->service_id = kPingAn.service_id;
    e->symbol_id = kPingAn.symbol_id;
    qvb::ref_ptr<CEventBase> event(e);
    CQVSession::ProcessDataEvent(event);  // would call into the freed chart
}

// ---- the chart grid of one symbol per cell ---------------------------------------------------------------

class MulChartGrid : public ChartGrid {
protected:
    // Sets the grid size and its symbols. Both have to be in place before a test opens the layout,
    // since the grid is made from them.
    void SetUp() override {
        ChartGrid::SetUp();
        QV_GetUserConfig().multiViewCols = 3;  // rows
        QV_GetUserConfig().multiViewRows = 3;  // columns
        std::string list;
        // Builds entries of market and symbol separated by commas; 26 is market 0x1A in decimal.
        // Entry 4, the middle of the three by three cells, is 0:0 and leaves that cell empty.
        // Indices must stay below 16, because bars are stored for no more symbols than that.
        for (int k = 0; k < 9; ++k)
            list += (k ? "," : "") + (k == 4 ? std::string("0:0") : "26:" + GridSymbol(k).symbol_id);
        WritePrivateProfileString("CQVMulBaseView", "SYMBOL_LIST", list.c_str(), tree_.sys("Guest.ini").c_str());
    }
};

TEST_F(MulChartGrid, EightSymbolsAndOneEmptyCell) {
    CQVMulTAView& grid = OpenAlone<CQVMulTAView>("CQVMulTAView", 900, 660);
    ASSERT_EQ(grid.Cells().size(), 9u);
    // ShownCharts skips inactive cells, so nine cells give eight charts.
    std::vector<CQVMiniTAView*> shown = ShownCharts(grid);
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_FALSE(grid.Cells()[4].IsActive());
    ASSERT_TRUE(AnswerDaily(shown));
    for (CQVMiniTAView* chart : shown) {
        EXPECT_TRUE(chart->ShowsValues());
        EXPECT_EQ(chart->State().recordCount, 20);
    }
    SaveGrid(grid, "chart_grid_3x3.png");
}

TEST_F(MulChartGrid, ParametersAndKeysReachEveryCell) {
    CQVMulTAView& grid = OpenAlone<CQVMulTAView>("CQVMulTAView", 900, 660);
    std::vector<CQVMiniTAView*> shown = ShownCharts(grid);
    ASSERT_TRUE(AnswerDaily(shown));
    grid.ChangeParam(nullptr, Params({new TQVParam<uint8_t, QVPT_CYCLE>(2)}));
    for (CQVMiniTAView* chart : shown)
        EXPECT_EQ(chart->State().cycle, 2);
    // The message is built by hand and given to the grid itself, so no cell needs the focus. A
    // true result means the grid used the key, and one such key must move all eight charts.
    MSG key{grid.GetSafeHwnd(), WM_KEYDOWN, CQVMiniTAView::kKeyF8, 0, 0, {}};
    EXPECT_TRUE(grid.PreTranslateMessage(&key));
    for (CQVMiniTAView* chart : shown)
        EXPECT_EQ(chart->State().cycle, 3);
    key.wParam = VK_UP;
    EXPECT_TRUE(grid.PreTranslateMessage(&key));
    for (CQVMiniTAView* chart : shown)
        EXPECT_LT(chart->State().visibleCount, 20);
    // A key the grid has no use for must come back false, so that it can travel on to others.
    key.wParam = 'A';
    EXPECT_FALSE(grid.PreTranslateMessage(&key));
}

TEST_F(MulChartGrid, TheIntradayBoxAsksForTheIntradayGrid) {
    CQVMulTAView& grid = OpenAlone<CQVMulTAView>("CQVMulTAView", 900, 660);
    // The fixture registers no intraday grid with the frame, so a request for one shows up as one
    // more unknown name. The count is taken before the click to measure just that request.
    const int unknown = man_.unknownNames;
    driver_.Click(grid.GetSafeHwnd(), grid.PeriodBoxRects()[0].CenterPoint());
    driver_.RunUntilIdle();
    EXPECT_EQ(man_.unknownNames, unknown + 1) << "the frame made the view it was asked for";
    // The chart grid has left the layout by now, so its reference must not be used after the
    // click.
    EXPECT_EQ(Find<CQVMulTAView>("CQVMulTAView"), nullptr);
}

// ---- the cycle grid -----------------------------------------------------------------------------------------

TEST_F(ChartGrid, CycleGridPagesFromNineAndWrapsBothWays) {
    CQVMulCycleTAView& grid = OpenAlone<CQVMulCycleTAView>("CQVMulCycleTAView", 800, 600);
    ASSERT_EQ(grid.Cells().size(), 4u);
    // The page is the cycle of the first cell; the other cells take the cycles that follow it.
    EXPECT_EQ(grid.GetPage(), 9);
    grid.ChangeSymbol(nullptr, kPingAn);
    // Counting on from 9 passes the last cycle, 11, and continues at 0, so the fourth cell shows
    // days.
    const int cycles[] = {9, 10, 11, 0};
    for (size_t k = 0; k < 4; ++k) {
        auto* chart = dynamic_cast<CQVMiniTAView*>(grid.Cells()[k].GetView());
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->State().cycle, cycles[k]) << k;
        EXPECT_FALSE(chart->ShowsValues());
        EXPECT_EQ(chart->State().symbol.symbol_id, kPingAn.symbol_id);
    }
    // The fourth cell is the one on cycle 0, and AnswerDaily can only serve a chart that asks for
    // daily bars.
    auto* day = dynamic_cast<CQVMiniTAView*>(grid.Cells()[3].GetView());
    ASSERT_TRUE(AnswerDaily({day}));
    // The minute cycles are made from the stored five-minute bars.
    ASSERT_TRUE(AnswerHistory(kPingAn, '5', feedtest::MinuteBars(charttest::kFives, 5)));
    auto* thirty = dynamic_cast<CQVMiniTAView*>(grid.Cells()[0].GetView());
    ASSERT_TRUE(PumpUntil([&] { return thirty->State().recordCount > 0; }));
    SaveGrid(grid, "cycle_grid_2x2.png");

    // Each F8 moves the page by one cycle and not by a full set of four: 9, 10, 11, then 0.
    MSG key{grid.GetSafeHwnd(), WM_KEYDOWN, CQVMiniTAView::kKeyF8, 0, 0, {}};
    EXPECT_TRUE(grid.PreTranslateMessage(&key));
    EXPECT_EQ(grid.GetPage(), 10);
    EXPECT_TRUE(grid.PreTranslateMessage(&key));
    EXPECT_EQ(grid.GetPage(), 11);
    EXPECT_TRUE(grid.PreTranslateMessage(&key));
    EXPECT_EQ(grid.GetPage(), 0);
    // The message carries no state of Shift, so the key is pressed through the driver and
    // processed before the grid looks at it. It is released below so that it does not stay down
    // for later input.
    driver_.KeyDown(VK_SHIFT);
    driver_.RunUntilIdle();
    EXPECT_TRUE(grid.PreTranslateMessage(&key));
    driver_.KeyUp(VK_SHIFT);
    driver_.RunUntilIdle();
    EXPECT_EQ(grid.GetPage(), 11);
}

// ---- the formula grid -----------------------------------------------------------------------------------------

TEST_F(ChartGrid, FormulaGridTakesItsSizeAndEachCellsCycleAndStudies) {
    QV_GetUserConfig().multiViewCols = 2;  // rows
    QV_GetUserConfig().multiViewRows = 2;  // columns: the grid has cells before the parameter
    CQVMulFormulaTAView& grid = OpenAlone<CQVMulFormulaTAView>("CQVMulFormulaTAView", 900, 600);
    ASSERT_EQ(grid.Cells().size(), 4u);
    grid.ChangeSymbol(nullptr, kPingAn);
    // The leading 23 means two rows of three columns. Each entry then holds a cell, its cycle and
    // its studies, so 21:7:MA:KDJ puts cycle 7 with MA and KDJ into the second row, first column.
    // Six cells are needed where four exist, so the grid has to grow.
    grid.ChangeParam(nullptr, Params({new TQVParam<std::string, QVPT_TEXT>(
                                  "TAMulFormula:23,11:0:MA:VOL,12:1:MA:MACD,13:2:MA,21:7:MA:KDJ,22:3:MA:RSI,"
                                  "23:5:MA:VOL")}));
    ASSERT_EQ(grid.GetColumns(), 3);
    ASSERT_EQ(grid.GetRows(), 2);
    struct Want {
        int key, cycle;
        std::vector<std::string> studies;
    };
    const Want want[] = {{11, 0, {"MA", "VOL"}}, {12, 1, {"MA", "MACD"}}, {13, 2, {"MA"}},
                         {21, 7, {"MA", "KDJ"}}, {22, 3, {"MA", "RSI"}},  {23, 5, {"MA", "VOL"}}};
    for (size_t k = 0; k < 6; ++k) {
        // Cells are stored row by row. Index 3 gives column 0 and row 1, whose key is 21: row
        // digit first, both counted from one.
        const int column = static_cast<int>(k) % 3;
        const int row = static_cast<int>(k) / 3;
        EXPECT_EQ(CQVMulFormulaTAView::CellKey(column, row), want[k].key);
        auto* chart = dynamic_cast<CQVMiniTAView*>(grid.Cells()[k].GetView());
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->State().cycle, want[k].cycle) << "cell " << want[k].key;
        // One pane per study, so cell 13 with MA alone has a single pane. The ASSERT also keeps
        // the loop below within the list of wanted studies.
        ASSERT_EQ(chart->PaneCount(), static_cast<int>(want[k].studies.size())) << "cell " << want[k].key;
        for (int i = 0; i < chart->PaneCount(); ++i)
            EXPECT_EQ(chart->Pane(i)->GetStudyName(), want[k].studies[static_cast<size_t>(i)]);
        EXPECT_EQ(chart->State().symbol.symbol_id, kPingAn.symbol_id);
    }
    // A size that is refused is not reported by the call, so the test checks that the three by two
    // grid from before is still there.
    for (const char* refused : {"TAMulFormula:0", "TAMulFormula:100", "TAMulFormula:999999"}) {
        grid.ChangeParam(nullptr, Params({new TQVParam<std::string, QVPT_TEXT>(refused)}));
        EXPECT_EQ(grid.GetColumns(), 3) << refused;
        EXPECT_EQ(grid.GetRows(), 2) << refused;
    }
}

// ---- a layout of four chart views ---------------------------------------------------------------------------------

TEST_F(MulChartGrid, ALayoutHoldsAPeriodChartAChartGridACycleGridAndAMiniChart) {
    // Replaces the three by three size from SetUp, and has to do so before OpenLayout makes the
    // grid.
    QV_GetUserConfig().multiViewCols = 2;
    QV_GetUserConfig().multiViewRows = 2;
    WriteSchemes(Scheme("four", 1200, 800, 2, 2, {"CQVChart", "CQVMulTAView", "CQVMulCycleTAView", "CQVMiniTAView"}));
    OpenLayout("four", 1200, 800);
    CQVChart* period = Find<CQVChart>("CQVChart");
    CQVMulTAView* grid = Find<CQVMulTAView>("CQVMulTAView");
    CQVMulCycleTAView* cycles = Find<CQVMulCycleTAView>("CQVMulCycleTAView");
    CQVMiniTAView* mini = Find<CQVMiniTAView>("CQVMiniTAView");
    ASSERT_TRUE(period && grid && cycles && mini);
    period->ChangeSymbol(nullptr, kPingAn);
    cycles->ChangeSymbol(nullptr, kPingAn);
    // A symbol other than the one in the period and cycle charts; its stored prices lie 50 * 5 =
    // 250 hundredths above the walk.
    mini->ChangeSymbol(nullptr, GridSymbol(5));
    std::vector<CQVMiniTAView*> charts = ShownCharts(*grid);
    charts.push_back(mini);
    // The fourth cell of the cycle grid is its daily chart. The other three show minute cycles,
    // which AnswerDaily does not serve.
    charts.push_back(dynamic_cast<CQVMiniTAView*>(cycles->Cells()[3].GetView()));
    ASSERT_TRUE(AnswerDaily(charts));
    // The period chart is not a compact chart and cannot go into the list above, so its bars are
    // awaited separately.
    ASSERT_TRUE(PumpUntil([&] { return period->State().recordCount > 0; }));
    // Listed from back to front: the frame, then its views, then the cells lying over the two
    // grids.
    std::vector<HWND> windows{frame_->GetSafeHwnd()};
    std::vector<CView*> views;
    frame_->Layout()->GetCurrentSchemeViews(views);
    for (CView* v : views)
        windows.push_back(v->GetSafeHwnd());
    for (CQVMulBaseView* g : {static_cast<CQVMulBaseView*>(grid), static_cast<CQVMulBaseView*>(cycles)})
        for (const auto& cell : g->Cells())
            windows.push_back(cell.GetView()->GetSafeHwnd());
    Pump();
    SaveComposite("layout_four_chart_views.png", windows);
}

}  // namespace
