// The prepared grids: the program's defaults, equal-size expansion, the reusable virtual cell and
// its class, and the plain normal cell's sort mark and measure.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/grid/grid_cell_normal.h"
#include "controls/grid/grid_cell_normal_sys.h"
#include "controls/grid/grid_cell_theme.h"
#include "controls/grid/grid_ctrl_sys.h"
#include "controls/tests/widget_host.h"
#include "platform/afx/wnd_dc.h"
#include "platform/ui/headless_driver.h"

namespace {

// A grid of type G in a host, its client `width` x `height`.
template <class G>
class DerivedGridHost {
public:
    DerivedGridHost(int rows, int cols, int fixed_rows, int fixed_cols, int width, int height)
        : grid(rows, cols, fixed_rows, fixed_cols) {
        host.CreateHost(width + 20, height + 20);
        grid.Create(CRect(0, 0, width, height), &host, 77, WS_CHILD | WS_VISIBLE);
        driver.RunUntilIdle();
    }
    ~DerivedGridHost() {
        grid.DestroyWindow();
        host.DestroyWindow();
        driver.RunUntilIdle();
    }
    std::vector<int> Widths() const {
        std::vector<int> out;
        for (int col = 0; col < grid.GetColumnCount(); ++col)
            out.push_back(grid.GetColumnWidth(col));
        return out;
    }
    std::vector<int> Heights() const {
        std::vector<int> out;
        for (int row = 0; row < grid.GetRowCount(); ++row)
            out.push_back(grid.GetRowHeight(row));
        return out;
    }

    qvctest::CRecordingHost host;
    G grid;
    qvp::HeadlessDriver driver;
};


std::vector<int> Repeat(std::vector<std::pair<int, int>> runs) {
    std::vector<int> out;
    for (auto [count, value] : runs)
        out.insert(out.end(), static_cast<size_t>(count), value);
    return out;
}

TEST(GridCtrlSys, ConstructorSetsTheProgramDefaults) {
    CGridCtrlSys grid(4, 3, 1, 1);
    EXPECT_TRUE(grid.GetListMode());
    EXPECT_TRUE(grid.GetSingleRowSelection());
    EXPECT_TRUE(grid.GetSingleColSelection());
    EXPECT_TRUE(grid.GetColumnResize());
    EXPECT_FALSE(grid.GetRowResize());
    EXPECT_FALSE(grid.GetColumnHide());
    EXPECT_FALSE(grid.GetRowHide());
    EXPECT_TRUE(grid.GetHiddenColUnhide());
    EXPECT_TRUE(grid.GetHandleTabKey());
    EXPECT_TRUE(grid.GetDoubleBuffering());
    EXPECT_EQ(grid.GetGridLines(), GVL_NONE);
    EXPECT_FALSE(grid.IsEditable());
    EXPECT_FALSE(grid.GetHeaderSort());
    EXPECT_FALSE(grid.GetTitleTips());
    EXPECT_FALSE(grid.GetDragAndDrop());
    EXPECT_EQ(grid.GetSortColumn(), -1);
    EXPECT_TRUE(grid.GetSortAscending());
    EXPECT_EQ(grid.GetAutoSizeStyle(), GVS_BOTH);
    EXPECT_EQ(grid.GetDefaultCellType(), RUNTIME_CLASS(CGridCellSys));
    // The cells made while constructing are themed too, fixed ones keeping their state.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) {
            CGridCellBase* cell = grid.GetCell(row, col);
            ASSERT_NE(cell, nullptr);
            EXPECT_NE(dynamic_cast<CGridCellSys*>(cell), nullptr) << row << "," << col;
            EXPECT_EQ(grid.IsCellFixed(row, col), row == 0 || col == 0) << row << "," << col;
        }
    EXPECT_NE(dynamic_cast<CGridCellSys*>(grid.GetCell(grid.InsertRow("new"), 1)), nullptr);
}

TEST(GridCtrlSys, ExpandGivesEveryColumnAndRowTheSameSize) {
    struct ExpandCase {
        int count, client;
        std::vector<int> sizes;
    };
    const ExpandCase cases[] = {
        {3, 100, {34, 33, 33}},
        {20, 50, Repeat({{10, 3}, {10, 2}})},
        {4, 40, {10, 10, 10, 10}},
        {5, 3, {0, 0, 0, 0, 0}},  // below one pixel each: nothing handed out
    };
    for (const ExpandCase& c : cases) {
        DerivedGridHost<CGridCtrlSys> columns(2, c.count, 1, 1, c.client, 200);
        columns.grid.SetColumnWidth(2 % c.count, 70);
        columns.grid.ExpandColumnsToFit(FALSE);  // the argument is ignored: fixed columns too
        EXPECT_EQ(columns.Widths(), c.sizes) << c.count << " columns in " << c.client;

        DerivedGridHost<CGridCtrlSys> rows(c.count, 2, 1, 1, 200, c.client);
        rows.grid.ExpandRowsToFit(FALSE);
        EXPECT_EQ(rows.Heights(), c.sizes) << c.count << " rows in " << c.client;
    }
}

TEST(GridCtrlSys, ExpandWithoutColumnsOrRowsChangesNothing) {
    DerivedGridHost<CGridCtrlSys> f(0, 0, 0, 0, 100, 100);
    f.grid.ExpandColumnsToFit();
    f.grid.ExpandRowsToFit();
    EXPECT_EQ(f.grid.GetColumnCount(), 0);
    EXPECT_EQ(f.grid.GetRowCount(), 0);
}

TEST(GridCtrlNormal, RunTimeClassesKeepTheirBases) {
    CGridCtrlNormal normal;
    CGridCtrlNormalSys normal_sys;
    EXPECT_EQ(normal.GetRuntimeClass(), RUNTIME_CLASS(CGridCtrlNormal));
    EXPECT_EQ(normal_sys.GetRuntimeClass(), RUNTIME_CLASS(CGridCtrlNormalSys));
    EXPECT_TRUE(normal.IsKindOf(RUNTIME_CLASS(CGridCtrl)));
    EXPECT_FALSE(normal.IsKindOf(RUNTIME_CLASS(CGridCtrlSys)));
    EXPECT_TRUE(normal_sys.IsKindOf(RUNTIME_CLASS(CGridCtrlSys)));
    EXPECT_FALSE(normal_sys.IsKindOf(RUNTIME_CLASS(CGridCtrlNormal)));
    // Made by name.
    for (const char* name : {"CGridCtrlNormal", "CGridCtrlNormalSys"}) {
        std::unique_ptr<CObject> made(CRuntimeClass::CreateObject(name));
        ASSERT_NE(made, nullptr) << name;
        EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, name);
        EXPECT_NE(dynamic_cast<CGridCtrl*>(made.get()), nullptr) << name;
    }
}

template <class G>
void CheckDefaultCellType(CRuntimeClass* first_class) {
    G grid(3, 3, 1, 1);
    CGridCellBase* first = grid.GetDefaultVirtualCell();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetRuntimeClass(), first_class);
    EXPECT_EQ(first->GetGrid(), &grid);

    // Not a cell class: refused, nothing changes.
    EXPECT_FALSE(grid.SetDefaultCellType(RUNTIME_CLASS(CGridCtrl)));
    EXPECT_FALSE(grid.SetDefaultCellType(nullptr));
    EXPECT_EQ(grid.GetDefaultVirtualCell(), first);
    EXPECT_EQ(grid.GetDefaultCellType(), first_class);

    ASSERT_TRUE(grid.SetDefaultCellType(RUNTIME_CLASS(CGridCellNormalSys)));
    CGridCellBase* second = grid.GetDefaultVirtualCell();
    EXPECT_EQ(second->GetRuntimeClass(), RUNTIME_CLASS(CGridCellNormalSys));
    EXPECT_EQ(second->GetGrid(), &grid);
    EXPECT_EQ(grid.GetDefaultCellType(), RUNTIME_CLASS(CGridCellNormalSys));
    // Outside virtual mode the grid's own cells are handed out, later ones of the new class.
    const int row = grid.InsertRow("600000");
    EXPECT_EQ(grid.GetCell(row, 1)->GetRuntimeClass(), RUNTIME_CLASS(CGridCellNormalSys));
    EXPECT_NE(grid.GetCell(row, 1), grid.GetCell(row, 2));
    EXPECT_NE(grid.GetCell(row, 1), second);
}

TEST(GridCtrlNormal, SetDefaultCellTypeReplacesTheReusableCellOrRefuses) {
    CheckDefaultCellType<CGridCtrlNormal>(RUNTIME_CLASS(CGridCell));
    CheckDefaultCellType<CGridCtrlNormalSys>(RUNTIME_CLASS(CGridCellSys));
}

template <class G>
void CheckReusableVirtualCell() {
    qvctest::CRecordingHost host;
    host.watched = {WM_NOTIFY};
    host.on_notify = [](NMHDR* nm) {
        if (static_cast<int>(nm->code) != GVN_GETDISPINFO)
            return;
        auto* info = reinterpret_cast<GV_DISPINFO*>(nm);
        info->item.strText = std::to_string(info->item.row) + "," + std::to_string(info->item.col);
        info->item.crFgClr = info->item.row == 2 ? RGB(255, 0, 0) : CLR_DEFAULT;
    };
    host.CreateHost(300, 200);
    G grid;
    grid.Create(CRect(0, 0, 280, 180), &host, 77, WS_CHILD | WS_VISIBLE);
    grid.SetVirtualMode(TRUE);
    grid.SetRowCount(50);
    grid.SetColumnCount(4);
    grid.SetFixedRowCount(1);
    ASSERT_TRUE(grid.SetDefaultCellType(RUNTIME_CLASS(CGridCellNormalSys)));

    CGridCellBase* first = grid.GetCell(2, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, grid.GetDefaultVirtualCell());
    EXPECT_EQ(first->GetRuntimeClass(), RUNTIME_CLASS(CGridCellNormalSys));
    EXPECT_STREQ(first->GetText(), "2,1");
    EXPECT_EQ(first->GetTextClr(), RGB(255, 0, 0));
    CGridCellBase* second = grid.GetCell(40, 3);
    EXPECT_EQ(second, first);
    EXPECT_STREQ(first->GetText(), "40,3");
    EXPECT_EQ(first->GetTextClr(), CLR_DEFAULT);
    EXPECT_FALSE(first->IsFixed());
    EXPECT_TRUE(grid.GetCell(0, 3)->IsFixed());
    EXPECT_EQ(grid.GetCell(50, 0), nullptr);  // outside: no cell, not the reusable one

    // The virtual order resets to the identity, one entry per row.
    grid.SetRowCount(7);
    grid.ResetVirtualOrder();
    EXPECT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

    // A paint draws every visible cell through the reusable cell without failing.
    grid.Invalidate();
    grid.UpdateWindow();
    grid.DestroyWindow();
    host.DestroyWindow();
}

TEST(GridCtrlNormal, VirtualModeHandsOutOneReusableCell) {
    qvp::HeadlessDriver driver;
    CheckReusableVirtualCell<CGridCtrlNormal>();
    CheckReusableVirtualCell<CGridCtrlNormalSys>();
    driver.RunUntilIdle();
}

TEST(GridCtrlNormal, DeleteNonFixedRowsKeepsTheHeadings) {
    DerivedGridHost<CGridCtrlNormalSys> f(30, 3, 1, 1, 200, 100);
    f.grid.SetItemText(0, 1, "price");
    EXPECT_TRUE(f.grid.DeleteNonFixedRows());
    EXPECT_EQ(f.grid.GetRowCount(), 1);
    EXPECT_EQ(f.grid.GetItemText(0, 1), "price");
    const CCellRange visible = f.grid.GetVisibleNonFixedCellRange(nullptr, TRUE, TRUE);
    EXPECT_LE(visible.GetMaxRow(), 0);
}

// The plain normal cell drawn by hand into a memory DC of the grid's size.
class NormalCellTest : public ::testing::Test {
protected:
    NormalCellTest() : f(4, 3, 1, 1, 300, 200) {
        CClientDC screen(&f.grid);
        mem.CreateCompatibleDC(&screen);
        bitmap.CreateCompatibleBitmap(&screen, 300, 200);
        mem.SelectObject(&bitmap);
        mem.FillSolidRect(0, 0, 300, 200, RGB(255, 255, 255));
        cell.SetGrid(&f.grid);
        cell.SetState(GVIS_FIXED | GVIS_FIXEDROW);
        cell.SetBackClr(RGB(255, 255, 255));
        cell.SetTextClr(RGB(0, 0, 0));
    }
    // Pixels of the sort mark's shadow colour in columns [from, to) of the cell's rectangle.
    int Shadow(int from, int to) {
        int n = 0;
        for (int y = kCell.top; y < kCell.bottom; ++y)
            for (int x = from; x < to; ++x)
                n += mem.GetPixel(x, y) == GetSysColor(COLOR_3DSHADOW);
        return n;
    }
    // The rightmost column holding text-coloured pixels; -1 when none.
    int RightmostText() {
        for (int x = kCell.right - 1; x >= kCell.left; --x)
            for (int y = kCell.top; y < kCell.bottom; ++y)
                if (mem.GetPixel(x, y) == RGB(0, 0, 0))
                    return x;
        return -1;
    }

    const CRect kCell{10, 10, 130, 40};
    DerivedGridHost<CGridCtrl> f;
    CDC mem;
    CBitmap bitmap;
    CGridCellNormal cell;
};

TEST_F(NormalCellTest, SortMarkSitsAwayFromTheText) {
    f.grid.SetSortColumn(1);
    const int mid = (kCell.left + kCell.right) / 2;
    struct MarkCase {
        DWORD format;
        bool mark_left;
    };
    for (const MarkCase& c : {MarkCase{DT_RIGHT | DT_VCENTER | DT_SINGLELINE, true},
                              MarkCase{DT_CENTER | DT_VCENTER | DT_SINGLELINE, true},
                              MarkCase{DT_LEFT | DT_VCENTER | DT_SINGLELINE, false}}) {
        mem.FillSolidRect(0, 0, 300, 200, RGB(255, 255, 255));
        cell.SetFormat(c.format);
        cell.SetText("x");
        ASSERT_TRUE(cell.Draw(&mem, 0, 1, kCell));
        EXPECT_EQ(Shadow(kCell.left, mid) > 0, c.mark_left) << c.format;
        EXPECT_EQ(Shadow(mid, kCell.right) > 0, !c.mark_left) << c.format;
    }
    // Another column, or a row below the headings: no mark.
    mem.FillSolidRect(0, 0, 300, 200, RGB(255, 255, 255));
    cell.SetFormat(DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    ASSERT_TRUE(cell.Draw(&mem, 0, 2, kCell));
    ASSERT_TRUE(cell.Draw(&mem, 1, 1, CRect(kCell.left, kCell.top + 50, kCell.right, kCell.bottom + 50)));
    EXPECT_EQ(Shadow(kCell.left, kCell.right), 0);
}

TEST_F(NormalCellTest, MarkedTextEllipsisesInsteadOfRunningOver) {
    cell.SetFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    cell.SetText("a long heading text that cannot fit the cell at all");
    f.grid.SetSortColumn(2);
    ASSERT_TRUE(cell.Draw(&mem, 0, 1, kCell));
    const int unmarked = RightmostText();
    mem.FillSolidRect(0, 0, 300, 200, RGB(255, 255, 255));
    f.grid.SetSortColumn(1);
    ASSERT_TRUE(cell.Draw(&mem, 0, 1, kCell));
    // The text stops short of the mark at the right.
    int text_right = -1;
    for (int x = kCell.left; x < kCell.right; ++x)
        for (int y = kCell.top + 2; y < kCell.top + 12; ++y)
            if (mem.GetPixel(x, y) == RGB(0, 0, 0))
                text_right = x;
    EXPECT_GT(unmarked, 0);
    EXPECT_LT(text_right, kCell.right - 8);
}

TEST_F(NormalCellTest, ExtentRespectsTheDefaultWidth) {
    CGridDefaultCell* def = static_cast<CGridDefaultCell*>(f.grid.GetDefaultCell(FALSE, FALSE));
    def->SetWidth(80);
    cell.SetState(0);
    CClientDC dc(&f.grid);
    cell.SetFormat(DT_LEFT | DT_SINGLELINE);
    EXPECT_EQ(cell.GetTextExtent("1", &dc).cx, 80);
    const CSize wide = cell.GetTextExtent("a text far wider than eighty pixels", &dc);
    EXPECT_GT(wide.cx, 80);

    // One wrapped paragraph wraps at the default width: taller, and no wider than it plus margins.
    cell.SetFormat(DT_LEFT | DT_WORDBREAK);
    const CSize wrapped = cell.GetTextExtent("one two three four five six seven eight", &dc);
    const int margin = static_cast<int>(cell.GetMargin());
    EXPECT_LE(wrapped.cx, 80 + 2 * margin);
    EXPECT_GT(wrapped.cy, cell.GetTextExtent("one", &dc).cy);
    // Without a text: the base measure (the default cell's size).
    EXPECT_EQ(cell.GetTextExtent("", &dc).cx, 80);
}

}  // namespace
