// The grid's drop target: registered once per grid, drag events handed to the grid they are
// meant for (and to no other window), the auto-scroll answer, and the grid's own target taking
// drops from the first size change of its window on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/grid/grid_drop_target.h"
#include "controls/tests/grid_fixture.h"
#include "platform/controls/clipboard.h"

namespace {

// A grid that records the drag events it is handed and answers chosen effects.
class CDragRecordingGrid : public qvgridtest::CTestGrid {
public:
    using CTestGrid::CTestGrid;
    // The number means different things by event: the key state for enter and over, the drop
    // effect for drop, and 0 for leave, which has no point either.
    struct Call {
        std::string what;
        DWORD keys_or_effect;
        CPoint point;
    };
    std::vector<Call> calls;
    // The answer to enter and over. A drop is accepted whatever this holds.
    DROPEFFECT answer = DROPEFFECT_COPY;

    DROPEFFECT OnDragEnter(COleDataObject*, DWORD keys, CPoint point) override {
        calls.push_back({"enter", keys, point});
        return answer;
    }
    DROPEFFECT OnDragOver(COleDataObject*, DWORD keys, CPoint point) override {
        calls.push_back({"over", keys, point});
        return answer;
    }
    void OnDragLeave() override { calls.push_back({"leave", 0, CPoint(0, 0)}); }
    BOOL OnDrop(COleDataObject*, DROPEFFECT effect, CPoint point) override {
        calls.push_back({"drop", effect, point});
        return TRUE;
    }
};

class GridDropTargetTest : public ::testing::Test {
protected:
    // Both grids register their own targets once their windows exist and are sized. A window takes
    // one target at a time, so these must be revoked after the driver has run, or the Register
    // calls in the tests would be refused.
    void SetUp() override {
        ASSERT_TRUE(host.CreateHost(320, 220));
        ASSERT_TRUE(grid.Create(CRect(0, 0, 300, 200), &host, 77, WS_CHILD | WS_VISIBLE));
        // Has the same place as the first grid but isn't visible, so it doesn't cover the point
        // where the drop tests let go.
        ASSERT_TRUE(other.Create(CRect(0, 0, 300, 200), &host, 78, WS_CHILD));
        driver.RunUntilIdle();
        // These tests drive a target of their own: the grids' own targets step aside.
        grid.GetDropTarget().Revoke();
        other.GetDropTarget().Revoke();
    }
    // The target is revoked while the grid's window still exists, and the grids go before the host
    // that is their parent.
    void TearDown() override {
        target.Revoke();
        grid.DestroyWindow();
        other.DestroyWindow();
        host.DestroyWindow();
        driver.RunUntilIdle();
    }

    qvctest::CRecordingHost host;
    CDragRecordingGrid grid{5, 3, 1, 1};
    CDragRecordingGrid other{5, 3, 1, 1};
    CGridDropTarget target;
    qvp::HeadlessDriver driver;
};

// A refused Register changes nothing: after the failed attempts with null and a windowless grid
// the target is still free, and after those with a second grid it still names the first. Revoking
// makes it usable again.
TEST_F(GridDropTargetTest, RegistersOnceUntilRevoked) {
    EXPECT_FALSE(target.Register(nullptr));
    CGridCtrl windowless(2, 2, 0, 0);
    EXPECT_FALSE(target.Register(&windowless)) << "a grid without a window";
    EXPECT_FALSE(target.IsRegistered());

    EXPECT_TRUE(target.Register(&grid));
    EXPECT_TRUE(target.IsRegistered());
    EXPECT_EQ(target.GetGrid(), &grid);
    EXPECT_FALSE(target.Register(&grid)) << "the grid registers at every size change";
    EXPECT_FALSE(target.Register(&other));
    EXPECT_EQ(target.GetGrid(), &grid);

    target.Revoke();
    EXPECT_FALSE(target.IsRegistered());
    EXPECT_TRUE(target.Register(&grid));
}

TEST_F(GridDropTargetTest, EventsGoToTheRegisteredGridOnly) {
    ASSERT_TRUE(target.Register(&grid));
    COleDataObject data;
    data.AttachText("1.25");
    // A value other than the default shows that the effect comes from the grid and not from the
    // target.
    grid.answer = DROPEFFECT_MOVE;
    EXPECT_EQ(target.OnDragEnter(&grid, &data, MK_LBUTTON, CPoint(10, 20)), DROPEFFECT_MOVE);
    EXPECT_EQ(target.OnDragOver(&grid, &data, MK_CONTROL, CPoint(11, 21)), DROPEFFECT_MOVE);
    EXPECT_TRUE(target.OnDrop(&grid, &data, DROPEFFECT_COPY, CPoint(12, 22)));
    target.OnDragLeave(&grid);
    // Stops here when a call is missing, since the loop indexes four entries.
    ASSERT_EQ(grid.calls.size(), 4u);
    const char* order[] = {"enter", "over", "drop", "leave"};
    // Matches the order above entry by entry. The third value is the effect given to OnDrop, the
    // others are keys, and leave records 0.
    const DWORD args[] = {MK_LBUTTON, MK_CONTROL, DROPEFFECT_COPY, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(grid.calls[i].what, order[i]);
        EXPECT_EQ(grid.calls[i].keys_or_effect, args[i]) << order[i];
    }
    EXPECT_EQ(grid.calls[2].point, CPoint(12, 22));

    // Another window, grid or not, gets nothing and is refused.
    CWnd* strangers[] = {&other, &host, nullptr};
    // Each stranger is tried with all five events, the second grid among them: being a grid isn't
    // enough, it must be the registered one. Afterwards neither grid has recorded anything new.
    for (CWnd* w : strangers) {
        EXPECT_EQ(target.OnDragEnter(w, &data, 0, CPoint(1, 1)), DROPEFFECT_NONE);
        EXPECT_EQ(target.OnDragOver(w, &data, 0, CPoint(1, 1)), DROPEFFECT_NONE);
        EXPECT_FALSE(target.OnDrop(w, &data, DROPEFFECT_COPY, CPoint(1, 1)));
        target.OnDragLeave(w);
        EXPECT_EQ(target.OnDragScroll(w, MK_CONTROL, CPoint(1, 1)), DROPEFFECT_NONE);
    }
    EXPECT_TRUE(other.calls.empty());
    EXPECT_EQ(grid.calls.size(), 4u);
}

// Ctrl alone decides the effect; the mouse button and Shift make no difference.
TEST_F(GridDropTargetTest, AutoScrollCopiesWithCtrlAndMovesWithout) {
    ASSERT_TRUE(target.Register(&grid));
    struct ScrollCase {
        DWORD keys;
        DROPEFFECT effect;
    } cases[] = {{MK_CONTROL, DROPEFFECT_COPY},
                 {MK_CONTROL | MK_LBUTTON, DROPEFFECT_COPY},
                 {0, DROPEFFECT_MOVE},
                 {MK_LBUTTON | MK_SHIFT, DROPEFFECT_MOVE}};
    for (const ScrollCase& c : cases)
        EXPECT_EQ(target.OnDragScroll(&grid, c.keys, CPoint(5, 5)), c.effect) << c.keys;
    EXPECT_TRUE(grid.calls.empty()) << "the scroll query is answered by the target itself";
}

TEST_F(GridDropTargetTest, TextDroppedFromOutsideReachesTheGrid) {
    // The drop is aimed in screen coordinates, and the grid has to receive the same point turned
    // back into its own, (150,100).
    const POINT screen = qvp::HeadlessDriver::ScreenPoint(grid.m_hWnd, CPoint(150, 100));
    EXPECT_FALSE(qvp::DropTextFromOutside(screen, "9.99")) << "no target registered yet";
    ASSERT_TRUE(target.Register(&grid));
    EXPECT_TRUE(qvp::DropTextFromOutside(screen, "9.99"));
    ASSERT_FALSE(grid.calls.empty());
    EXPECT_EQ(grid.calls.back().what, "drop");
    EXPECT_EQ(grid.calls.back().point, CPoint(150, 100));
    target.Revoke();
    // Clears the record of the accepted drop, so that an empty list afterwards proves that the
    // revoked target passed nothing on.
    grid.calls.clear();
    EXPECT_FALSE(qvp::DropTextFromOutside(screen, "9.99"));
    EXPECT_TRUE(grid.calls.empty());
}

// The grid's own target, registered by the grid's window itself.
class GridOwnDropTargetTest : public ::testing::Test {
protected:
    // Creates the host alone. Each test makes the grid's window itself, because what is tested is
    // the state before, during and after that window's life.
    void SetUp() override { ASSERT_TRUE(host.CreateHost(320, 220)); }
    void TearDown() override {
        grid.DestroyWindow();
        host.DestroyWindow();
        driver.RunUntilIdle();
    }
    // Takes a point in the grid's client area and returns whether some target accepted the text
    // there.
    bool Drop(CPoint at) {
        return qvp::DropTextFromOutside(qvp::HeadlessDriver::ScreenPoint(grid.m_hWnd, at), "7.5");
    }

    qvctest::CRecordingHost host;
    CDragRecordingGrid grid{5, 3, 1, 1};
    qvp::HeadlessDriver driver;
};

// The window registers its target without being told to. Moving it to 280 x 180 causes another
// size change, whose registration attempt is refused without disturbing the first, and a foreign
// target is refused as long as the grid's own holds the window.
TEST_F(GridOwnDropTargetTest, TheFirstSizeChangeRegistersAndLaterOnesAreRefused) {
    CGridDropTarget& own = grid.GetDropTarget();
    EXPECT_FALSE(own.IsRegistered()) << "no window yet";
    ASSERT_TRUE(grid.Create(CRect(0, 0, 300, 200), &host, 77, WS_CHILD | WS_VISIBLE));
    driver.RunUntilIdle();
    EXPECT_TRUE(own.IsRegistered());
    EXPECT_EQ(own.GetGrid(), &grid);
    EXPECT_FALSE(own.Register(&grid)) << "a second registration";
    grid.MoveWindow(CRect(0, 0, 280, 180));
    driver.RunUntilIdle();
    EXPECT_TRUE(own.IsRegistered()) << "a later size change keeps the first registration";
    CGridDropTarget stranger;
    EXPECT_FALSE(stranger.Register(&grid)) << "the window has its target";

    ASSERT_TRUE(Drop(CPoint(150, 100)));
    ASSERT_FALSE(grid.calls.empty());
    // A drop from outside begins with an enter, so the record is checked at both ends and not for
    // an exact number of calls.
    EXPECT_EQ(grid.calls.front().what, "enter");
    EXPECT_EQ(grid.calls.back().what, "drop");
    EXPECT_EQ(grid.calls.back().point, CPoint(150, 100));
}

// The registration belongs to the window and not to the grid object: the same object loses it when
// its window is destroyed and gets a new one with the next window. The drop at the end shows that
// the new registration really receives events.
TEST_F(GridOwnDropTargetTest, AWindowMadeAgainRegistersAgain) {
    ASSERT_TRUE(grid.Create(CRect(0, 0, 300, 200), &host, 77, WS_CHILD | WS_VISIBLE));
    driver.RunUntilIdle();
    grid.DestroyWindow();
    driver.RunUntilIdle();
    EXPECT_FALSE(grid.GetDropTarget().IsRegistered()) << "revoked with its window";
    ASSERT_TRUE(grid.Create(CRect(0, 0, 300, 200), &host, 77, WS_CHILD | WS_VISIBLE));
    driver.RunUntilIdle();
    EXPECT_TRUE(grid.GetDropTarget().IsRegistered());
    EXPECT_TRUE(Drop(CPoint(40, 40)));
    ASSERT_FALSE(grid.calls.empty());
    EXPECT_EQ(grid.calls.back().what, "drop");
}

}  // namespace
