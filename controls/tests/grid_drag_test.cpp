// The grid's drop side of drag and drop: the highlight under a text drag, the effect with and
// without Ctrl, drops that paste (also from another program, through the grid's own target),
// refusals, and headings dropped onto other headings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/grid/grid_ctrl.h"
#include "controls/tests/grid_fixture.h"
#include "platform/controls/clipboard.h"

namespace {

using qvgridtest::CTestGrid;
using qvgridtest::GridHostFixture;

CPoint GridDragCentre(CTestGrid& grid, int row, int col) {
    CRect rect;
    EXPECT_TRUE(grid.GetCellRect(row, col, &rect));
    return rect.CenterPoint();
}

struct GridDragText {
    explicit GridDragText(const std::string& text) {
        HGLOBAL block = GlobalAlloc(GHND, text.size() + 1);
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        source.CacheGlobalData(CF_TEXT, block);
        data.Attach(&source);
    }
    COleDataSource source;
    COleDataObject data;
};

bool GridDragLit(CTestGrid& grid, int row, int col) {
    return (grid.GetItemState(row, col) & GVIS_DROPHILITED) != 0;
}

TEST(GridDrag, ATextDragHighlightsTheEditableCellUnderItAndDropsByPasting) {
    GridHostFixture f(6, 5, 1, 1);
    f.grid.FillCoordinates();
    f.grid.EnableDragRowMode(false);
    f.grid.EnableDragAndDrop(TRUE);
    GridDragText drag("x\ty");
    EXPECT_EQ(f.grid.OnDragEnter(&drag.data, 0, GridDragCentre(f.grid, 2, 2)), DROPEFFECT_MOVE);
    EXPECT_TRUE(GridDragLit(f.grid, 2, 2));
    EXPECT_EQ(f.grid.OnDragOver(&drag.data, MK_CONTROL, GridDragCentre(f.grid, 3, 1)), DROPEFFECT_COPY);
    EXPECT_FALSE(GridDragLit(f.grid, 2, 2));
    EXPECT_TRUE(GridDragLit(f.grid, 3, 1));
    EXPECT_EQ(f.grid.GetLastDragOverCell(), CCellID(3, 1));
    EXPECT_TRUE(f.grid.OnDrop(&drag.data, DROPEFFECT_MOVE, GridDragCentre(f.grid, 3, 1)));
    EXPECT_FALSE(GridDragLit(f.grid, 3, 1));
    EXPECT_EQ(f.grid.Row(3), (std::vector<std::string>{"3,0", "x", "y", "3,3", "3,4"}));
}

TEST(GridDrag, ReadOnlyCellsFixedCellsAndGridsWithoutDragAndDropRefuse) {
    GridHostFixture f(6, 5, 1, 1);
    f.grid.FillCoordinates();
    f.grid.EnableDragRowMode(false);
    GridDragText drag("x");
    EXPECT_EQ(f.grid.OnDragEnter(&drag.data, 0, GridDragCentre(f.grid, 2, 2)), DROPEFFECT_NONE) << "off";
    EXPECT_FALSE(f.grid.OnDrop(&drag.data, DROPEFFECT_MOVE, GridDragCentre(f.grid, 2, 2)));
    f.grid.EnableDragAndDrop(TRUE);
    f.grid.SetItemState(2, 2, f.grid.GetItemState(2, 2) | GVIS_READONLY);
    EXPECT_EQ(f.grid.OnDragEnter(&drag.data, 0, GridDragCentre(f.grid, 2, 2)), DROPEFFECT_NONE);
    EXPECT_FALSE(GridDragLit(f.grid, 2, 2));
    // Moving onto a refused cell drops the highlight of the last one.
    EXPECT_EQ(f.grid.OnDragOver(&drag.data, 0, GridDragCentre(f.grid, 3, 3)), DROPEFFECT_MOVE);
    EXPECT_TRUE(GridDragLit(f.grid, 3, 3));
    EXPECT_EQ(f.grid.OnDragOver(&drag.data, 0, GridDragCentre(f.grid, 0, 3)), DROPEFFECT_NONE);
    EXPECT_FALSE(GridDragLit(f.grid, 3, 3));
    EXPECT_EQ(f.grid.GetLastDragOverCell(), CCellID(-1, -1));
    EXPECT_FALSE(f.grid.OnDrop(&drag.data, DROPEFFECT_MOVE, GridDragCentre(f.grid, 2, 2)));
    EXPECT_EQ(f.grid.GetItemText(2, 2), "2,2");
}

TEST(GridDrag, AHeadingDroppedOnAnotherHeadingMovesItsColumn) {
    GridHostFixture f(4, 5, 1, 1);
    f.grid.FillCoordinates();
    struct Case {
        int drop_row, drop_col;
        BOOL result;
        std::vector<int> order;
    } cases[] = {{0, 1, FALSE, {0, 1, 2, 3, 4}},  // its own column
                 {2, 3, FALSE, {0, 1, 2, 3, 4}},  // below the headings
                 {0, 0, FALSE, {0, 1, 2, 3, 4}},  // a fixed column
                 {0, 3, TRUE, {0, 2, 3, 1, 4}}};
    for (const Case& c : cases) {
        f.grid.SetDragSource(1, -1);
        const CPoint at = GridDragCentre(f.grid, c.drop_row, c.drop_col);
        EXPECT_EQ(f.grid.OnDrop(nullptr, DROPEFFECT_MOVE, at), c.result) << c.drop_row << "," << c.drop_col;
        EXPECT_EQ(f.grid.GetColumnOrder(), c.order) << c.drop_row << "," << c.drop_col;
    }
    EXPECT_EQ(f.grid.GetDraggedColumn(), -1);
    EXPECT_EQ(f.grid.Row(0), (std::vector<std::string>{"0,0", "0,2", "0,3", "0,1", "0,4"}));
    EXPECT_EQ(f.grid.Row(2), (std::vector<std::string>{"2,0", "2,2", "2,3", "2,1", "2,4"}));
}

TEST(GridDrag, TextFromAnotherProgramIsPastedThroughTheGridsOwnTarget) {
    GridHostFixture f(6, 5, 1, 1);
    f.grid.FillCoordinates();
    f.grid.EnableDragRowMode(false);
    f.grid.EnableDragAndDrop(TRUE);
    f.grid.SetItemState(4, 2, f.grid.GetItemState(4, 2) | GVIS_READONLY);
    auto drop = [&f](int row, int col, const char* text) {
        return qvp::DropTextFromOutside(qvp::HeadlessDriver::ScreenPoint(f.grid.m_hWnd, GridDragCentre(f.grid, row, col)),
                                        text);
    };
    EXPECT_TRUE(drop(2, 1, "p\tq"));
    EXPECT_EQ(f.grid.Row(2), (std::vector<std::string>{"2,0", "p", "q", "2,3", "2,4"}));
    EXPECT_FALSE(GridDragLit(f.grid, 2, 1));
    EXPECT_FALSE(drop(4, 2, "z")) << "read-only";
    EXPECT_FALSE(drop(0, 2, "z")) << "a heading";
    EXPECT_EQ(f.grid.GetItemText(4, 2), "4,2");
    EXPECT_EQ(f.grid.GetItemText(0, 2), "0,2");
}

}  // namespace
