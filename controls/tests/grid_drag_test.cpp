// The grid's drop side of drag and drop: the highlight under a text drag, the effect with and
// without Ctrl, drops that paste (also from another program, through the grid's own target),
// refusals, headings dropped onto other headings, and the focus cell's drag image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <memory>

#include "controls/grid/grid_ctrl.h"
#include "controls/tests/grid_fixture.h"
#include "platform/controls/clipboard.h"

namespace {

using qvgridtest::CTestGrid;
using qvgridtest::GridHostFixture;

// The point is in the grid's client coordinates, which the drag handlers take directly. A failed
// GetCellRect marks the test as failed but does not stop it, so a point still comes back.
CPoint GridDragCentre(CTestGrid& grid, int row, int col) {
    CRect rect;
    EXPECT_TRUE(grid.GetCellRect(row, col, &rect));
    return rect.CenterPoint();
}

// Presents a string as CF_TEXT in the form a drop handler receives. The member order matters: data
// is declared after source, so it is destroyed first and lets go of the source while that still
// exists.
struct GridDragText {
    explicit GridDragText(const std::string& text) {
        // The extra byte holds the terminating null that CF_TEXT needs; the copy below takes it
        // along from c_str().
        HGLOBAL block = GlobalAlloc(GHND, text.size() + 1);
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        // From here the source owns the block, so nothing in this struct frees it. The text has to
        // be cached before Attach so that the data object has something to offer.
        source.CacheGlobalData(CF_TEXT, block);
        data.Attach(&source);
    }
    COleDataSource source;
    COleDataObject data;
};

// Tests the one bit, since a cell's state can carry other flags at the same time.
bool GridDragLit(CTestGrid& grid, int row, int col) {
    return (grid.GetItemState(row, col) & GVIS_DROPHILITED) != 0;
}

TEST(GridDrag, ATextDragHighlightsTheEditableCellUnderItAndDropsByPasting) {
    GridHostFixture f(6, 5, 1, 1);
    f.grid.FillCoordinates();
    // The tests that drop text turn row dragging off first; the heading tests leave this setting
    // alone.
    f.grid.EnableDragRowMode(false);
    f.grid.EnableDragAndDrop(TRUE);
    GridDragText drag("x\ty");
    EXPECT_EQ(f.grid.OnDragEnter(&drag.data, 0, GridDragCentre(f.grid, 2, 2)), DROPEFFECT_MOVE);
    EXPECT_TRUE(GridDragLit(f.grid, 2, 2));
    // Ctrl turns the move into a copy. The same call must also carry the highlight from (2,2) to
    // (3,1), leaving no trace on the old cell.
    EXPECT_EQ(f.grid.OnDragOver(&drag.data, MK_CONTROL, GridDragCentre(f.grid, 3, 1)), DROPEFFECT_COPY);
    EXPECT_FALSE(GridDragLit(f.grid, 2, 2));
    EXPECT_TRUE(GridDragLit(f.grid, 3, 1));
    EXPECT_EQ(f.grid.GetLastDragOverCell(), CCellID(3, 1));
    EXPECT_TRUE(f.grid.OnDrop(&drag.data, DROPEFFECT_MOVE, GridDragCentre(f.grid, 3, 1)));
    EXPECT_FALSE(GridDragLit(f.grid, 3, 1));
    // The tab splits the text into two cells starting at the drop cell: "x" lands in column 1 and
    // "y" in column 2, while the rest of row 3 keeps its coordinates.
    EXPECT_EQ(f.grid.Row(3), (std::vector<std::string>{"3,0", "x", "y", "3,3", "3,4"}));
}

TEST(GridDrag, ReadOnlyCellsFixedCellsAndGridsWithoutDragAndDropRefuse) {
    GridHostFixture f(6, 5, 1, 1);
    f.grid.FillCoordinates();
    f.grid.EnableDragRowMode(false);
    GridDragText drag("x");
    // Drag and drop has not been enabled yet, so even an editable cell refuses here.
    EXPECT_EQ(f.grid.OnDragEnter(&drag.data, 0, GridDragCentre(f.grid, 2, 2)), DROPEFFECT_NONE) << "off";
    EXPECT_FALSE(f.grid.OnDrop(&drag.data, DROPEFFECT_MOVE, GridDragCentre(f.grid, 2, 2)));
    f.grid.EnableDragAndDrop(TRUE);
    // Or-ing the flag in keeps whatever state bits the cell already has.
    f.grid.SetItemState(2, 2, f.grid.GetItemState(2, 2) | GVIS_READONLY);
    EXPECT_EQ(f.grid.OnDragEnter(&drag.data, 0, GridDragCentre(f.grid, 2, 2)), DROPEFFECT_NONE);
    EXPECT_FALSE(GridDragLit(f.grid, 2, 2));
    // Moving onto a refused cell drops the highlight of the last one.
    EXPECT_EQ(f.grid.OnDragOver(&drag.data, 0, GridDragCentre(f.grid, 3, 3)), DROPEFFECT_MOVE);
    EXPECT_TRUE(GridDragLit(f.grid, 3, 3));
    EXPECT_EQ(f.grid.OnDragOver(&drag.data, 0, GridDragCentre(f.grid, 0, 3)), DROPEFFECT_NONE);
    EXPECT_FALSE(GridDragLit(f.grid, 3, 3));
    // A refused cell is not remembered: the last drag-over cell goes back to (-1,-1) instead of
    // staying at (3,3).
    EXPECT_EQ(f.grid.GetLastDragOverCell(), CCellID(-1, -1));
    EXPECT_FALSE(f.grid.OnDrop(&drag.data, DROPEFFECT_MOVE, GridDragCentre(f.grid, 2, 2)));
    EXPECT_EQ(f.grid.GetItemText(2, 2), "2,2");
}

// The cases share one grid, so their order counts. The three refusals must leave the columns as
// they were, and the only real move comes last, because any later case would start from the
// changed order.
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
        // Names column 1 as the heading being dragged. It is set again for each case because a
        // drop ends the drag, as the check for -1 after the loop shows.
        f.grid.SetDragSource(1, -1);
        const CPoint at = GridDragCentre(f.grid, c.drop_row, c.drop_col);
        // A heading drag needs no data object; the drag source set above tells the grid what is
        // being moved.
        EXPECT_EQ(f.grid.OnDrop(nullptr, DROPEFFECT_MOVE, at), c.result) << c.drop_row << "," << c.drop_col;
        // In the last case column 1 is dropped on column 3 and ends up just after it: 0,1,2,3,4
        // becomes 0,2,3,1,4.
        EXPECT_EQ(f.grid.GetColumnOrder(), c.order) << c.drop_row << "," << c.drop_col;
    }
    EXPECT_EQ(f.grid.GetDraggedColumn(), -1);
    // Row reads cells in display order, so the heading and the body row must both show column 1's
    // text in fourth place.
    EXPECT_EQ(f.grid.Row(0), (std::vector<std::string>{"0,0", "0,2", "0,3", "0,1", "0,4"}));
    EXPECT_EQ(f.grid.Row(2), (std::vector<std::string>{"2,0", "2,2", "2,3", "2,1", "2,4"}));
}

// Drag and drop is never enabled here, yet every case gets an effect, and that effect follows the
// Ctrl key alone. The cell decides only whether the highlight appears.
TEST(GridDrag, AHeadingDragEnteringAnswersEverywhereAndLightsOnlyAScrollingHeading) {
    GridHostFixture f(4, 5, 1, 1);
    struct Case {
        const char* where;
        int row, col;
        DWORD keys;
        DROPEFFECT effect;
        bool lit;
    } cases[] = {{"a scrolling heading", 0, 3, 0, DROPEFFECT_MOVE, true},
                 {"with Ctrl", 0, 2, MK_CONTROL, DROPEFFECT_COPY, true},
                 {"a fixed heading", 0, 0, 0, DROPEFFECT_MOVE, false},
                 {"a body cell", 2, 3, MK_CONTROL, DROPEFFECT_COPY, false}};
    for (const Case& c : cases) {
        f.grid.SetDragSource(1, -1);
        EXPECT_EQ(f.grid.OnDragEnter(nullptr, c.keys, GridDragCentre(f.grid, c.row, c.col)), c.effect) << c.where;
        EXPECT_EQ(GridDragLit(f.grid, c.row, c.col), c.lit) << c.where;
        // The cell is recorded even when it is not lit, unlike a refused text drag, which resets
        // it to (-1,-1).
        EXPECT_EQ(f.grid.GetLastDragOverCell(), CCellID(c.row, c.col)) << c.where;
        f.grid.OnDragLeave();
        EXPECT_FALSE(GridDragLit(f.grid, c.row, c.col)) << c.where;
    }
}

TEST(GridDrag, TextFromAnotherProgramIsPastedThroughTheGridsOwnTarget) {
    GridHostFixture f(6, 5, 1, 1);
    f.grid.FillCoordinates();
    f.grid.EnableDragRowMode(false);
    f.grid.EnableDragAndDrop(TRUE);
    f.grid.SetItemState(4, 2, f.grid.GetItemState(4, 2) | GVIS_READONLY);
    // Drops from outside arrive in screen coordinates, so the client point is converted first. The
    // handlers are not called directly here; the drop has to reach the grid through its window.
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

// The image drawn onto a ground of `ground`, read at `at`.
COLORREF GridDragImagePixel(CTestGrid& grid, CImageList& list, COLORREF ground, CPoint at) {
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    CClientDC window(&grid);
    CDC mem;
    CBitmap bitmap;
    EXPECT_TRUE(mem.CreateCompatibleDC(&window));
    EXPECT_TRUE(bitmap.CreateCompatibleBitmap(&window, cx, cy));
    // The old bitmap is kept so it can be selected back before the function returns; a bitmap
    // cannot be deleted while a device context still holds it.
    CBitmap* old = mem.SelectObject(&bitmap);
    // With ILD_TRANSPARENT, masked pixels are left undrawn, so this ground colour is what shows
    // wherever the image is transparent.
    mem.FillSolidRect(0, 0, cx, cy, ground);
    EXPECT_TRUE(list.Draw(&mem, 0, CPoint(0, 0), ILD_TRANSPARENT));
    const COLORREF pixel = mem.GetPixel(at.x, at.y);
    mem.SelectObject(old);
    return pixel;
}

TEST(GridDrag, TheDragImageIsTheFocusCellWithTheNormalBackColourMasked) {
    GridHostFixture f(6, 5, 1, 1);
    f.grid.SetColumnWidth(2, 70);
    f.grid.SetRowHeight(3, 24);
    // Empty text keeps glyphs out of the middle of the cell, where the back colour is sampled.
    f.grid.SetItemText(3, 2, "");
    CPoint hot(-1, -1);
    // Without a focus cell there is no image, and the hot spot must be left as the caller set it.
    EXPECT_EQ(f.grid.CreateDragImage(&hot), nullptr) << "no focus cell";
    EXPECT_EQ(hot, CPoint(-1, -1));

    f.grid.SetFocusCell(3, 2);
    // The two colours differ so that a sampled pixel tells a painted background from a masked one.
    const COLORREF ground = RGB(10, 200, 30), own = RGB(200, 40, 90);
    struct Case {
        const char* what;
        COLORREF back;     // the cell's own back colour
        COLORREF inside;   // what shows in the middle of the image
    } cases[] = {{"own back colour", own, own},
                 {"the normal back colour is the mask", f.grid.GetTextBkColor(), ground}};
    for (const Case& c : cases) {
        f.grid.SetItemBkColour(3, 2, c.back);
        // The caller owns the returned list, hence the unique_ptr.
        std::unique_ptr<CImageList> list(f.grid.CreateDragImage(&hot));
        ASSERT_NE(list, nullptr) << c.what;
        EXPECT_EQ(list->GetImageCount(), 1) << c.what;
        int cx = 0, cy = 0;
        ASSERT_TRUE(ImageList_GetIconSize(*list, &cx, &cy));
        CRect cell;
        ASSERT_TRUE(f.grid.GetCellRect(3, 2, &cell));
        EXPECT_EQ(CSize(cx, cy), CSize(cell.Width(), cell.Height())) << c.what;
        // The hot spot is the cell's full size, its bottom right corner, not the centre.
        EXPECT_EQ(hot, CPoint(cell.Width(), cell.Height())) << c.what;
        // A cell with its own colour shows RGB(200, 40, 90) in the middle. When its colour equals
        // the grid's normal back colour, that area is masked and the ground, RGB(10, 200, 30),
        // shows instead.
        EXPECT_EQ(GridDragImagePixel(f.grid, *list, ground, CPoint(cx / 2, cy / 2)), c.inside) << c.what;
        // The focus frame on the cell's own left edge: drawn at the image's origin.
        EXPECT_EQ(GridDragImagePixel(f.grid, *list, ground, CPoint(0, cy / 2)), f.grid.GetTextColor()) << c.what;
    }
    // Without a hot spot wanted the image still comes.
    std::unique_ptr<CImageList> plain(f.grid.CreateDragImage(nullptr));
    EXPECT_NE(plain, nullptr);
}

}  // namespace
