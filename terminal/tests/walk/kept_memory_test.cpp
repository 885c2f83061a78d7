// What the logged-on frame keeps of the views it has let go: each kind of view made, resized and
// destroyed five times, each shipped layout shown and left for the board ten times, and the
// intraday layout's splitters dragged ten times, with the idle handler run between the steps as
// the program's loop runs it. The drawing objects come back to
// their count, no drawing object is lost on the way (a bitmap deleted while selected, a freed
// handle selected again), and the heap stays within a small bound per trip: a view that went, or
// took a new size, gave back its off-screen picture. The market is closed, so no data piles up
// meanwhile.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pane/base_view_man.h"
#include "terminal/tests/layout_trips.h"
#include "util/settings_functions.h"
#include "terminal/tests/walk/walk_fixture.h"

namespace {

using walktest::kShown;

// The board a user goes back to between the other layouts.
const std::string kHome = "系统行情报价-表";
constexpr int kTrips = 10;
constexpr int kLives = 5;
// What a trip may leave on the heap, on average: far below one view's off-screen picture (a
// tick list's is above 1 MB) and what a board's texts laid out again for its new fonts kept (100
// kB), above what settles in the stores meanwhile.
constexpr int64_t kHeapPerTrip = 64 * 1024;

class KeptMemoryTest : public termtest::LayoutTrips {
protected:
    KeptMemoryTest() { peerArgs = {"--market", "--start", "15:05"}; }
    void TearDown() override {
        if (app_)
            CloseFrame(*app_);
        app_.reset();
        LayoutTrips::TearDown();
    }
    CMainFrame* Start() {
        app_ = std::make_unique<CQVTerminalApp>();
        return StartOn(*app_, kShown);
    }
    // What the process holds at the board, settled.
    qvtest::Held AtHome(CMainFrame* frame) {
        EXPECT_TRUE(Visit(frame, kHome));
        Idle();
        return qvtest::HeldNow();
    }
    // The shipped layouts other than the board.
    static std::vector<std::string> Shipped(CMainFrame* frame) {
        std::vector<std::string> all, shipped;
        frame->GetLayoutWindow()->GetSchemeNameList(all);
        for (const std::string& name : all)
            if (name.rfind("系统", 0) == 0 && name != kHome)
                shipped.push_back(name);
        return shipped;
    }
    static void ExpectGaveBack(const qvtest::Held& before, const qvtest::Held& after, const std::string& what) {
        EXPECT_EQ(qvp::DescribeGdiObjects(after.gdi), qvp::DescribeGdiObjects(before.gdi))
            << what << ": the drawing objects did not come back";
        EXPECT_LT((after.heap - before.heap) / kTrips, kHeapPerTrip)
            << what << " kept " << (after.heap - before.heap) / kTrips / 1024 << " kB a trip: from "
            << qvtest::Describe(before) << " to " << qvtest::Describe(after);
    }
    static void ExpectNoFaultsSince(const qvp::GdiFaultCounts& before) {
        const qvp::GdiFaultCounts now = qvp::CountGdiFaults();
        EXPECT_EQ(now.refused_deletes - before.refused_deletes, 0) << "bitmaps deleted while selected into a DC";
        EXPECT_EQ(now.dead_selects - before.dead_selects, 0) << "freed handles selected";
    }

    std::unique_ptr<CQVTerminalApp> app_;
};

TEST_F(KeptMemoryTest, EachShippedLayoutShownAndLeftTenTimesGivesBackWhatItTook) {
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    const std::vector<std::string> layouts = Shipped(frame);
    ASSERT_GE(layouts.size(), 5u);
    const qvp::GdiFaultCounts faults = qvp::CountGdiFaults();
    // The first visits fill the stores, the settings' fonts and the plug-ins' tables for good.
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& layout : layouts) {
            ASSERT_TRUE(Visit(frame, layout)) << layout;
            AtHome(frame);
        }
    for (const std::string& layout : layouts) {
        SCOPED_TRACE(layout);
        const qvtest::Held before = AtHome(frame);
        for (int trip = 0; trip < kTrips; ++trip) {
            ASSERT_TRUE(Visit(frame, layout));
            ASSERT_TRUE(Visit(frame, kHome));
        }
        ExpectGaveBack(before, AtHome(frame), layout);
    }
    ExpectNoFaultsSince(faults);
}

// Every kind of view the settings name, made by the frame's manager in a box of its own (as the
// day-detail box makes views), given the symbol, resized three times and destroyed, five times
// over, with the idle handler run between the steps.
TEST_F(KeptMemoryTest, EveryViewKindMadeResizedAndDestroyedGivesBackWhatItTook) {
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    std::vector<std::string> kinds;
    for (CQVAttrTreeNode* key = QVS_GetKeyFirstChild(QVS_GetKey("Sys", "ViewInfo")); key; key = QVS_GetKeySibling(key))
        kinds.push_back(QVS_GetKeyName(key));
    ASSERT_GE(kinds.size(), 15u);
    CWnd box;
    ASSERT_TRUE(box.CreateEx(0, AfxRegisterWndClass(0), "views", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 700),
                             frame, 0));
    CQVBaseViewMan* man = frame->GetViewManager();
    const auto live = [&](const std::string& kind) {
        CView* view = man->CreateView(kind, &box, nullptr);
        if (!view)
            return false;
        view->MoveWindow(0, 0, 640, 480);
        // A view as the sender: a board takes a symbol from nowhere for the user's pick of a row.
        if (auto* base = dynamic_cast<CQVBaseView*>(view))
            base->ChangeSymbol(view, kShown);
        Idle();
        for (const CRect size : {CRect(0, 0, 900, 700), CRect(0, 0, 300, 200), CRect(0, 0, 700, 500)}) {
            view->MoveWindow(size);
            Idle();
        }
        man->DestroyView(view);
        Idle();
        return true;
    };
    // The first lives fill the stores and the plug-ins' tables for good.
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& kind : kinds)
            ASSERT_TRUE(live(kind)) << kind;
    const qvp::GdiFaultCounts faults = qvp::CountGdiFaults();
    for (const std::string& kind : kinds) {
        SCOPED_TRACE(kind);
        const qvtest::Held before = qvtest::HeldNow();
        for (int life = 0; life < kLives; ++life)
            live(kind);
        const qvtest::Held after = qvtest::HeldNow();
        EXPECT_EQ(qvp::DescribeGdiObjects(after.gdi), qvp::DescribeGdiObjects(before.gdi))
            << kind << ": the drawing objects did not come back";
        EXPECT_LT((after.heap - before.heap) / kLives, kHeapPerTrip)
            << kind << " kept " << (after.heap - before.heap) / kLives / 1024 << " kB a life: from "
            << qvtest::Describe(before) << " to " << qvtest::Describe(after);
    }
    ExpectNoFaultsSince(faults);
    box.DestroyWindow();
}

// The intraday layout's splitters, the one right of the chart and the one between the two tick
// lists, dragged in turn (two presses in a row on one spot would make a double click): each drag
// resizes views, whose off-screen pictures follow the size.
TEST_F(KeptMemoryTest, DraggingTheIntradayLayoutsSplittersTenTimesGivesBackTheOldPictures) {
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    // A system layout's splitters move only while the user edits it.
    LayoutCommand(frame, {"编辑版面"});
    Idle();
    CQVPaneSptWnd* layout = frame->GetLayoutWindow();
    ASSERT_TRUE(layout->IsTrackMode());
    CQVBaseView* chart = ViewNamed(frame, "CQVMinute");
    CQVBaseView* trades = ViewNamed(frame, "CQVTradeMentView");
    ASSERT_TRUE(chart && trades);
    const auto placeOf = [&](CWnd* view) {
        CRect r;
        view->GetWindowRect(&r);
        layout->ScreenToClient(&r);
        return r;
    };
    // Presses on the gap right of the chart (or below the upper tick list) and lets go 12 pixels
    // further right (or down, or up); how much the view's width (or height) changed.
    const auto drag = [&](int trip) {
        const bool across = trip % 2 == 0;
        const CRect view = placeOf(across ? chart : trades);
        const POINT from = across ? POINT{view.right + 1, view.CenterPoint().y}
                                  : POINT{view.CenterPoint().x, view.bottom + 1};
        const int step = across || trip % 4 == 1 ? 12 : -12;
        const POINT to = across ? POINT{from.x + step, from.y} : POINT{from.x, from.y + step};
        driver.MoveTo(layout->m_hWnd, from);
        RunAsTheProgram();
        driver.Press(layout->m_hWnd, from);
        RunAsTheProgram();
        driver.MoveTo(layout->m_hWnd, to);
        RunAsTheProgram();
        driver.Release(layout->m_hWnd, to);
        Idle();
        const CRect now = placeOf(across ? chart : trades);
        return across ? now.Width() - view.Width() : now.Height() - view.Height();
    };
    // The first drags make what every later one reuses. (The chart may not shrink below the
    // width the layout gives it: its drags widen it.)
    drag(0);
    drag(1);
    const qvtest::Held before = qvtest::HeldNow();
    const qvp::GdiFaultCounts faults = qvp::CountGdiFaults();
    for (int trip = 0; trip < kTrips; ++trip)
        EXPECT_NE(drag(trip), 0) << "drag " << trip << " resized nothing";
    Idle();
    ExpectGaveBack(before, qvtest::HeldNow(), "the splitters' drags");
    ExpectNoFaultsSince(faults);
}

}  // namespace
