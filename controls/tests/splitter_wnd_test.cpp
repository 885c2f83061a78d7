// The splitter window in a test frame with stub views: view placement for both gap sizes,
// outlines and the active cell's colour, closing views, sizing, a frame-less parent, and edge
// dragging by a derived table through the test driver. Pictures go to <build>/artifacts/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/layout/splitter_wnd.h"
#include "platform/afx/document.h"
#include "platform/afx/exceptions.h"
#include "platform/afx/halftone_brush.h"
#include "platform/afx/wnd_dc.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"

namespace {

// Builds a real splitter window inside a frame, fills its cells with views that paint a known
// colour, and judges the result by view rectangles, pixels and the frame's active view. A typical
// test calls MakeLayout, splits the root table, then FillViews and Settle; until Settle has run,
// the new views have no proper place and nothing is painted. The frame object deletes itself with
// its window and contains the splitter, so references from MakeLayout end with that window. The
// classes derived from the splitter's own types open protected members and add the draggable edges
// that the drag tests need.
constexpr COLORREF kViewFill = RGB(250, 250, 240);

// Fills its whole client area with a light colour, so that outlines and gaps around it can be told
// from the view by a single pixel.
class CStubView : public CView {
    DECLARE_DYNCREATE(CStubView)
protected:
    void OnDraw(CDC* dc) override {
        CRect r;
        GetClientRect(&r);
        // The index comes from the control id that CreateView gave out, counted from the first
        // pane. Even indexes use kViewFill, so the first view of a new splitter has the colour the
        // pixel checks expect.
        const int id = GetDlgCtrlID() - AFX_IDW_PANE_FIRST;
        dc->FillSolidRect(&r, id % 2 ? RGB(235, 240, 250) : kViewFill);
        const std::string label = std::to_string(id + 1);
        // Without this the text would paint its own background box over the fill.
        dc->SetBkMode(TRANSPARENT);
        dc->TextOut(4, 2, label.c_str(), static_cast<int>(label.size()));
    }
};
IMPLEMENT_DYNCREATE(CStubView, CView)

// A view whose window refuses to be created.
class CRefusingView : public CView {
    DECLARE_DYNCREATE(CRefusingView)
protected:
    void OnDraw(CDC*) override {}
    // Returning -1 from OnCreate makes the creation of the window fail, which is how CreateView's
    // failure path is reached.
    int OnCreate(CREATESTRUCT*) override { return -1; }
};
IMPLEMENT_DYNCREATE(CRefusingView, CView)

// A derived table with draggable edges: the edge after its first row (hit 1) or column (hit 2)
// answers within a pixel, and may move to 20 pixels from the table's far sides.
class CEdgeSplitter : public CSSplitter {
public:
    // Hands owner and parent on to the base. A root table has a null parent, as in UseEdgeTables.
    CEdgeSplitter(CSSplitterOwner* owner, CSSplitter* parent) : CSSplitter(owner, parent) {}
    using CSSplitter::HitTest;

protected:
    // Returns 0 for nothing, 1 for the edge below the first row and 2 for the edge right of the
    // first column. The row edge is tested first, so it wins where the two cross.
    int HitTest(CPoint p, CSBaseTable** table, int outermost) override {
        if (!IsValide() || !m_rect.PtInRect(p))
            return 0;
        // In a 202-pixel window the table starts at 1 and the first of two rows is 100 high, so
        // the edge lies at 101 and y 100 to 102 hit it.
        if (GetRows() > 1 && std::abs(p.y - (m_rect.top + m_heights[0])) <= 1) {
            // The tracker starts on the edge itself, not at the pressed point, so a press one
            // pixel off does not shift the result. For the table 1..201 the limit becomes 21..181.
            Arm(1, CPoint(p.x, m_rect.top + m_heights[0]),
                CRect(m_rect.left, m_rect.top + 20, m_rect.right, m_rect.bottom - 20), table);
            return 1;
        }
        if (GetColumns() > 1 && std::abs(p.x - (m_rect.left + m_widths[0])) <= 1) {
            Arm(2, CPoint(m_rect.left + m_widths[0], p.y),
                CRect(m_rect.left + 20, m_rect.top, m_rect.right - 20, m_rect.bottom), table);
            return 2;
        }
        return CSSplitter::HitTest(p, table, outermost);
    }
    // Tables made by splitting a cell get draggable edges too, and take this table as their
    // parent.
    CSBaseTable* NewChildTable() override { return new CEdgeSplitter(GetOwner(), this); }

private:
    // Stores what the drag needs: the kind of edge, the indexes 0 and 1 of the two neighbours that
    // trade size, the starting point and the limit. The caller may pass a null table when it does
    // not need to know who answered.
    void Arm(int mode, CPoint begin, CRect limit, CSBaseTable** table) {
        m_nTrackMode = mode, m_nTrackFirst = 0, m_nTrackSecond = 1;
        m_ptTrackBegin = begin, m_rcTrackLimit = limit;
        if (table)
            *table = this;
    }
};

class CTestSplitterWnd : public CSSplitterWnd {
public:
    using CSSplitterWnd::GetSplitter;
    // Counts layout runs. Tests compare it before and after a message, since creating and filling
    // the window already adds to it.
    int relayouts = 0;
    void RecalcLayout() override {
        ++relayouts;
        CSSplitterWnd::RecalcLayout();
    }
    // GetHitRect clamps to the stored track limit, so the limit is set first. This allows checking
    // the band without a drag.
    CRect HitRectWithin(CRect limit, int hit, CPoint point) {
        m_rcTrackLimit = limit;
        return GetHitRect(hit, point);
    }
    // Replaces the root table, which discards any splits and leaves earlier pointers from
    // GetSplitter dangling. It therefore has to come before the window is split or filled.
    void UseEdgeTables() {
        delete m_pRoot;
        m_pRoot = new CEdgeSplitter(this, nullptr);
    }
};

class CLayoutFrame : public CFrameWnd {
public:
    CTestSplitterWnd splitter;  // lives as long as the frame object
    std::vector<UINT> sys_commands;

protected:
    void OnSysCommand(UINT id, LPARAM) override { sys_commands.push_back(id); }  // no sizing loop here
};

// Gives null when the grid is of another type, so callers that use the result directly rely on row
// and column being inside the table.
CSSplitterGrid* Cell(CSSplitter* table, int row, int column) {
    return dynamic_cast<CSSplitterGrid*>(table->GetGrid(row, column));
}

class SplitterWndTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The stored handle is asked, not frame_, because the frame object is gone once its window
        // is destroyed. Some tests destroy it themselves, and then there is nothing left to do
        // here.
        if (IsWindow(frame_hwnd_))
            DestroyWindow(frame_hwnd_);
        driver.RunUntilIdle();
    }

    // A frame whose client is w x h, filled by the splitter window.
    CTestSplitterWnd& MakeLayout(int w, int h, bool edges = false, DWORD frame_style = WS_POPUP | WS_VISIBLE,
                                 DWORD frame_ex_style = 0) {
        // A second call in the same test replaces frame_ and its handle, and TearDown knows just
        // the latest one. Tests that build several layouts therefore destroy each frame before
        // making the next.
        frame_ = new CLayoutFrame;
        EXPECT_TRUE(frame_->Create(nullptr, "layout", frame_style, CRect(0, 0, w, h), nullptr, nullptr, frame_ex_style));
        frame_hwnd_ = frame_->m_hWnd;
        // The root must be exchanged before the window is created and before a test takes a
        // pointer to it.
        if (edges)
            frame_->splitter.UseEdgeTables();
        CRect client;
        frame_->GetClientRect(&client);
        EXPECT_TRUE(frame_->splitter.Create(frame_, client, &context_, WS_CHILD | WS_VISIBLE));
        return frame_->splitter;
    }

    // Gives every empty leaf of the tree a new stub view, then lays out and paints.
    void FillViews(CTestSplitterWnd& wnd, CSSplitter* table) {
        // Walks the table row by row and goes down into nested tables. Cells that already have a
        // view are left alone, so it can be called again after a further split. Views get their
        // ids in this order, which also decides their colours. Placing them is left to Settle.
        for (int i = 0; i < table->GetRows(); ++i) {
            for (int j = 0; j < table->GetColumns(); ++j) {
                CSSplitterGrid* cell = Cell(table, i, j);
                if (auto* child = dynamic_cast<CSSplitter*>(cell->GetChildTable())) {
                    FillViews(wnd, child);
                } else if (!cell->GetView()) {
                    cell->SetView(wnd.CreateView(RUNTIME_CLASS(CStubView), &context_));
                }
            }
        }
    }
    // The layout moves the views; running until idle then lets the resulting paint messages
    // through, so that pixels can be read afterwards.
    void Settle(CTestSplitterWnd& wnd) {
        wnd.RecalcLayout();
        driver.RunUntilIdle();
    }

    // A view's rectangle in the splitter's client co-ordinates.
    static CRect PlaceOf(CWnd& wnd, CView* view) {
        CRect r;
        // This is the outer rectangle of the view's window, in screen co-ordinates until the
        // conversion below.
        view->GetWindowRect(&r);
        wnd.ScreenToClient(&r);
        return r;
    }
    static COLORREF PixelOf(CWnd& wnd, int x, int y) {
        CClientDC dc(&wnd);
        return dc.GetPixel(x, y);
    }
    // Reads the client area row by row, with pixel (x, y) at index y * width + x. Two such copies
    // are compared to show that nothing at all changed on the window.
    static std::vector<COLORREF> Pixels(CWnd& wnd) {
        CRect client;
        wnd.GetClientRect(&client);
        CClientDC dc(&wnd);
        std::vector<COLORREF> out;
        for (int y = 0; y < client.bottom; ++y)
            for (int x = 0; x < client.right; ++x)
                out.push_back(dc.GetPixel(x, y));
        return out;
    }

    CDocument doc_;
    // Holds the address of doc_, so it is declared after it. The views made with it are closed in
    // TearDown, before both members go.
    CCreateContext context_{RUNTIME_CLASS(CStubView), &doc_};
    CLayoutFrame* frame_ = nullptr;  // frees itself with its window
    // Kept apart from frame_ so that IsWindow can be asked after the frame object has deleted
    // itself.
    HWND frame_hwnd_ = nullptr;
    qvp::HeadlessDriver driver;
};

TEST_F(SplitterWndTest, CreatesItsWindowAndViewsWithPaneIds) {
    CTestSplitterWnd& wnd = MakeLayout(200, 100);
    char name[32] = {};
    GetClassName(wnd.m_hWnd, name, sizeof name);
    EXPECT_STREQ(name, "CSSplitterWnd");
    EXPECT_EQ(wnd.GetWindowText(), "CSSplitterWnd");
    EXPECT_EQ(wnd.GetDlgCtrlID(), static_cast<int>(AFX_IDW_PANE_FIRST));
    EXPECT_EQ(wnd.GetSpace(), 1);
    EXPECT_EQ(wnd.GetBkColor(), 0u);
    // A COLORREF keeps red in the lowest byte: 0x646464 is a grey of 100, and 0x000096 is a dark
    // red with red 150.
    EXPECT_EQ(wnd.GetBorderColor(), 0x646464u);
    EXPECT_EQ(wnd.GetSelectedBorderColor(), 0x000096u);

    CView* first = wnd.CreateView(RUNTIME_CLASS(CStubView), &context_);
    // The refused view uses up an id although its window failed. The class that is no view does
    // not: the first view has offset 0 and the one made after both failures has offset 2.
    EXPECT_EQ(wnd.CreateView(RUNTIME_CLASS(CRefusingView), &context_), nullptr);
    EXPECT_EQ(wnd.CreateView(RUNTIME_CLASS(CDocument), &context_), nullptr) << "not a view class";
    CView* third = wnd.CreateView(RUNTIME_CLASS(CStubView), &context_);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(first->GetDlgCtrlID(), static_cast<int>(AFX_IDW_PANE_FIRST));
    EXPECT_EQ(third->GetDlgCtrlID(), static_cast<int>(AFX_IDW_PANE_FIRST) + 2) << "every attempt takes an id";
    EXPECT_EQ(first->GetParent(), &wnd);
    EXPECT_EQ(first->GetDocument(), &doc_);
    EXPECT_TRUE(first->GetStyle() & WS_BORDER);
    // These views were not put into a cell, so the table does not know them and the test closes
    // them itself.
    first->DestroyWindow();
    third->DestroyWindow();

    CTestSplitterWnd orphan;
    CRect rect(0, 0, 10, 10);
    EXPECT_FALSE(orphan.Create(frame_, rect, nullptr, WS_CHILD)) << "a creation context is required";
}

// For the space of 1, a cell starting at 1 has its gap at 1, its outline at 2 and its view from 3.
// On the right the view ends at 100, column 100 is the outline, and 101 is already the gap of the
// next cell.
TEST_F(SplitterWndTest, ViewsSitInsideTheirCellsOutlinesAndGaps) {
    struct SpaceCase {
        int space;
        CRect view0, view1;          // in the splitter's client area
        int outline_x[3];            // columns carrying an outline in the middle row
        // With space 0 there is no gap between cells, and both entries name column 0, the outer
        // frame in the background colour.
        int gap_x[2];                // columns in the background colour
        int outline_y, bottom_y;     // a top and bottom outline row of cell 0
    } cases[] = {
        // Cells (1,1)-(101,51) and (101,1)-(201,51) inside the 1-pixel outer frame.
        {1, CRect(3, 3, 100, 50), CRect(103, 3, 200, 50), {2, 100, 102}, {1, 101}, 2, 50},
        {0, CRect(2, 2, 101, 51), CRect(102, 2, 201, 51), {1, 101, 201}, {0, 0}, 1, 51},
    };
    // With space 0 the neighbours share column 101 as their outline, and the last one at 201 falls
    // on the outer frame's column.
    for (const SpaceCase& c : cases) {
        CTestSplitterWnd& wnd = MakeLayout(202, 52);
        wnd.SetSpace(c.space);
        wnd.GetSplitter()->Split(1, 2);
        FillViews(wnd, wnd.GetSplitter());
        Settle(wnd);
        CView* v0 = Cell(wnd.GetSplitter(), 0, 0)->GetView();
        CView* v1 = Cell(wnd.GetSplitter(), 0, 1)->GetView();
        EXPECT_EQ(PlaceOf(wnd, v0), c.view0) << "space " << c.space;
        EXPECT_EQ(PlaceOf(wnd, v1), c.view1) << "space " << c.space;
        for (int x : c.outline_x)
            EXPECT_EQ(PixelOf(wnd, x, 25), 0x646464u) << "space " << c.space << " x " << x;
        for (int x : c.gap_x)
            EXPECT_EQ(PixelOf(wnd, x, 25), 0u) << "space " << c.space << " x " << x;
        EXPECT_EQ(PixelOf(wnd, 50, c.outline_y), 0x646464u) << "space " << c.space;
        EXPECT_EQ(PixelOf(wnd, 50, c.bottom_y), 0x646464u) << "space " << c.space;
        EXPECT_EQ(PixelOf(wnd, 50, 25), kViewFill) << "the view paints its own inside";
        if (c.space == 1) {
            EXPECT_EQ(PixelOf(wnd, 50, 1), 0u) << "top gap band";
            EXPECT_EQ(PixelOf(wnd, 50, 51), 0u) << "outer frame";
            qvp::HeadlessDriver::SavePng(frame_->m_hWnd, "splitter_1x2_space1.png");
        }
        // Each case builds its own frame, so this one is destroyed here along with the splitter
        // that wnd refers to.
        frame_->DestroyWindow();
        driver.RunUntilIdle();
    }
}

TEST_F(SplitterWndTest, ActiveCellsAreOutlinedInTheSelectedColourTheLastOnTop) {
    CTestSplitterWnd& wnd = MakeLayout(202, 202);
    wnd.SetSpace(0);  // neighbours share their outlines, so the order of drawing shows
    CSSplitter* root = wnd.GetSplitter();
    root->Split(2, 2);
    FillViews(wnd, root);
    Settle(wnd);
    CView* v00 = Cell(root, 0, 0)->GetView();
    CView* v11 = Cell(root, 1, 1)->GetView();
    // Cells: (1,1)-(101,101), (101,1)-(201,101), (1,101)-(101,201), (101,101)-(201,201).
    EXPECT_EQ(wnd.SendMessage(SWM_VIEWACTIVE, 1, reinterpret_cast<LPARAM>(v00)), 0);
    driver.RunUntilIdle();
    EXPECT_TRUE(Cell(root, 0, 0)->IsSelect());
    // Column 1 belongs to this cell alone, while 101 is shared with the cell to the right. Finding
    // the selected colour on both shows that the active cell is drawn after its neighbour.
    EXPECT_EQ(PixelOf(wnd, 1, 50), 0x000096u);
    EXPECT_EQ(PixelOf(wnd, 101, 50), 0x000096u) << "the active cell is drawn over its neighbour's line";
    EXPECT_EQ(PixelOf(wnd, 201, 50), 0x646464u) << "the other cells keep the ordinary colour";

    // Marking a second cell does not unmark the first, so two are active now. Just the last one is
    // drawn on top: the first keeps its own line at 1, but its right neighbour draws over the
    // shared line at 101.
    wnd.SendMessage(SWM_VIEWACTIVE, 1, reinterpret_cast<LPARAM>(v11));
    driver.RunUntilIdle();
    EXPECT_EQ(PixelOf(wnd, 101, 150), 0x000096u) << "the last active cell in row order is on top";
    EXPECT_EQ(PixelOf(wnd, 101, 50), 0x646464u) << "the earlier one loses its shared line";
    EXPECT_EQ(PixelOf(wnd, 1, 50), 0x000096u);
    qvp::HeadlessDriver::SavePng(frame_->m_hWnd, "splitter_2x2_two_active.png");

    // A first parameter of 0 takes the mark off again. Both are cleared so that the following
    // calls start from a plain picture.
    wnd.SendMessage(SWM_VIEWACTIVE, 0, reinterpret_cast<LPARAM>(v11));
    wnd.SendMessage(SWM_VIEWACTIVE, 0, reinterpret_cast<LPARAM>(v00));
    // Pointers that are no view of the tree change nothing.
    wnd.SendMessage(SWM_VIEWACTIVE, 1, reinterpret_cast<LPARAM>(&wnd));
    wnd.SendMessage(SWM_VIEWACTIVE, 1, 0);
    driver.RunUntilIdle();
    EXPECT_EQ(PixelOf(wnd, 1, 50), 0x646464u);
    EXPECT_EQ(PixelOf(wnd, 101, 150), 0x646464u);

    // With a gap the outlines are separate. Cell (0,1) covers 101..201 and has its right line at
    // 200; the line at 100 belongs to cell (0,0) and stays grey.
    wnd.SetSpace(1);
    Settle(wnd);
    wnd.SendMessage(SWM_VIEWACTIVE, 1, reinterpret_cast<LPARAM>(Cell(root, 0, 1)->GetView()));
    driver.RunUntilIdle();
    EXPECT_EQ(PixelOf(wnd, 200, 50), 0x000096u);
    EXPECT_EQ(PixelOf(wnd, 100, 50), 0x646464u);
    const std::string png = qvp::HeadlessDriver::SavePng(frame_->m_hWnd, "splitter_2x2.png");
    EXPECT_FALSE(png.empty());
}

// Splitting a cell replaces one view by several: 9 for 3 x 3, then 9 - 1 + 4 = 12, 12 - 1 + 4 =
// 15, and 15 - 1 + 6 = 20.
TEST_F(SplitterWndTest, NestedLayoutOfTwentyViewsWithOneActive) {
    CTestSplitterWnd& wnd = MakeLayout(1000, 750);
    CSSplitter* root = wnd.GetSplitter();
    root->Split(3, 3);
    root->Split(0, 0, 2, 2);
    auto* child = dynamic_cast<CSSplitter*>(root->GetGrid(0, 0)->GetChildTable());
    child->Split(1, 1, 2, 2);
    auto* grandchild = dynamic_cast<CSSplitter*>(child->GetGrid(1, 1)->GetChildTable());
    grandchild->Split(0, 1, 2, 3);
    FillViews(wnd, root);
    Settle(wnd);
    std::vector<CView*> views;
    root->GetViews(views);
    ASSERT_EQ(views.size(), 20u);
    CView* active = views[7];
    // Activation has two sides. The frame knows which view is active, which GetActivePane reports,
    // and the message marks the cell that is outlined. The test sets both.
    frame_->SetActiveView(active, TRUE);
    wnd.SendMessage(SWM_VIEWACTIVE, 1, reinterpret_cast<LPARAM>(active));
    driver.RunUntilIdle();
    CSSplitter* holder = nullptr;
    int row = -1, column = -1;
    EXPECT_EQ(wnd.GetActivePane(&holder, row, column), active);
    // The view has to be found in the nested table that directly holds it, with row and column
    // counted in that table and not in the root.
    EXPECT_NE(holder, root);
    EXPECT_TRUE(Cell(holder, row, column)->IsSelect());
    // Every view lies inside the splitter and no two overlap.
    CRect client;
    wnd.GetClientRect(&client);
    for (size_t i = 0; i < views.size(); ++i) {
        CRect a = PlaceOf(wnd, views[i]);
        EXPECT_FALSE(a.IsRectEmpty()) << i;
        CRect inside;
        // A rectangle that equals its intersection with the client area lies wholly inside it.
        EXPECT_TRUE(inside.IntersectRect(a, client) && inside == a) << i;
        for (size_t j = i + 1; j < views.size(); ++j) {
            CRect overlap;
            EXPECT_FALSE(overlap.IntersectRect(a, PlaceOf(wnd, views[j]))) << i << " and " << j;
        }
    }
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(frame_->m_hWnd, "splitter_nested.png").empty());
}

TEST_F(SplitterWndTest, ClosingTheActiveViewHandsActivationToTheFirstView) {
    CTestSplitterWnd& wnd = MakeLayout(202, 202);
    CSSplitter* root = wnd.GetSplitter();
    root->Split(2, 2);
    FillViews(wnd, root);
    Settle(wnd);
    CView* first = Cell(root, 0, 0)->GetView();
    CView* doomed = Cell(root, 1, 1)->GetView();
    // A view object is deleted with its window, so the handle is saved for the later IsWindow
    // check.
    HWND doomed_hwnd = doomed->m_hWnd;
    wnd.SetActivePane(doomed);
    EXPECT_EQ(frame_->GetActiveView(), doomed);
    CSSplitterGrid* cell = nullptr;
    EXPECT_EQ(wnd.GetActivePane(nullptr, &cell), doomed);
    EXPECT_EQ(cell, Cell(root, 1, 1));

    // While the active view is being closed, the frame must not be left pointing at it. The first
    // view of the table, in cell (0,0), takes over.
    root->RemoveRow(1);  // closes both views of the row, the active one last
    EXPECT_FALSE(IsWindow(doomed_hwnd));
    EXPECT_EQ(frame_->GetActiveView(), first);
    EXPECT_EQ(wnd.GetActivePane(nullptr, &cell), first);
    std::vector<CView*> views;
    root->GetViews(views);
    EXPECT_EQ(views.size(), 2u);

    // Closing a view that is not active leaves the activation alone.
    CView* second = Cell(root, 0, 1)->GetView();
    // DestroyView closes the window but the cell still holds the pointer, so the next line clears
    // it before the table is used again.
    wnd.DestroyView(second);
    Cell(root, 0, 1)->SetView(nullptr);
    EXPECT_EQ(frame_->GetActiveView(), first);

    // The window's end closes every view and clears the frame's active view.
    HWND first_hwnd = first->m_hWnd;
    // The frame stays open here, which allows checking that it no longer refers to a view that is
    // gone. The splitter object lives on as a member of the frame.
    wnd.DestroyWindow();
    EXPECT_FALSE(IsWindow(first_hwnd));
    EXPECT_EQ(frame_->GetActiveView(), nullptr);
}

// A minimized window or a zero width or height must not lead to a layout. A restored size does so
// even when it equals the current one, and so do display and setting changes.
TEST_F(SplitterWndTest, SizingRelaysOutOnlyForARealSize) {
    CTestSplitterWnd& wnd = MakeLayout(300, 200);
    wnd.GetSplitter()->Split(1, 2);
    FillViews(wnd, wnd.GetSplitter());
    Settle(wnd);
    struct SizeCase {
        UINT message;
        WPARAM type;
        int cx, cy;
        int relayouts;
    } cases[] = {
        {WM_SIZE, SIZE_MINIMIZED, 300, 200, 0}, {WM_SIZE, SIZE_RESTORED, 0, 200, 0},
        {WM_SIZE, SIZE_RESTORED, 300, 0, 0},    {WM_SIZE, SIZE_RESTORED, 300, 200, 1},
        {WM_DISPLAYCHANGE, 32, 0, 0, 1},        {WM_SETTINGCHANGE, 0, 0, 0, 1},
    };
    for (const SizeCase& c : cases) {
        int before = wnd.relayouts;
        wnd.SendMessage(c.message, c.type, MAKELPARAM(c.cx, c.cy));
        EXPECT_EQ(wnd.relayouts - before, c.relayouts) << c.message << " " << c.type << " " << c.cx << "x" << c.cy;
    }
    // The same message that caused one layout above causes none while the window is hidden.
    wnd.ShowWindow(SW_HIDE);
    int before = wnd.relayouts;
    wnd.SendMessage(WM_SETTINGCHANGE, 0, 0);
    EXPECT_EQ(wnd.relayouts, before) << "a hidden window waits";
    wnd.ShowWindow(SW_SHOW);

    // The new table runs from 1 to 401, so the two columns grow to 200 each. The second cell
    // starts at 201 and its view, after gap and outline, at 203.
    frame_->SetWindowPos(nullptr, 0, 0, 402, 102, SWP_NOZORDER | SWP_NOMOVE);  // the frame fits its pane
    driver.RunUntilIdle();
    EXPECT_EQ(PlaceOf(wnd, Cell(wnd.GetSplitter(), 0, 1)->GetView()), CRect(203, 3, 400, 100));
}

TEST_F(SplitterWndTest, TakesTheFramesEdgeAndPassesFrameSizingOn) {
    MakeLayout(300, 200, false, WS_POPUP | WS_VISIBLE | WS_THICKFRAME, WS_EX_CLIENTEDGE);
    EXPECT_FALSE(frame_->GetExStyle() & WS_EX_CLIENTEDGE) << "the splitter draws its own frame";
    // The low four bits of a sizing command tell which side is dragged. The frame must receive the
    // value unchanged, or it would size from the wrong side.
    frame_->splitter.SendMessage(WM_SYSCOMMAND, SC_SIZE | 8, 0);
    EXPECT_EQ(frame_->sys_commands, (std::vector<UINT>{SC_SIZE | 8}));
}

TEST_F(SplitterWndTest, ASplitterSizingItselfRunsTheSizingLoopInsteadOfSendingToItself) {
    CTestSplitterWnd& wnd = MakeLayout(300, 200, false, WS_POPUP | WS_VISIBLE | WS_THICKFRAME);
    // A style changed after creation takes effect on the window's frame just when SWP_FRAMECHANGED
    // asks for it to be worked out again.
    wnd.ModifyStyle(0, WS_THICKFRAME, SWP_FRAMECHANGED);
    // Queued beforehand because the next call does not return while the sizing loop runs; without
    // a waiting key press the test would hang there.
    driver.Script([this] { driver.Key(VK_ESCAPE); });  // ends the sizing loop once it waits
    wnd.SendMessage(WM_SYSCOMMAND, SC_SIZE | 8, 0);
    EXPECT_TRUE(frame_->sys_commands.empty()) << "the frame is not the one being sized";
    EXPECT_EQ(driver.PendingSteps(), 0u) << "the sizing loop ran";
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(SplitterWndTest, WithoutAFrameActivePaneCallsFailAndClosingStillWorks) {
    // A plain CWnd is used as parent, so the splitter finds no frame to ask for an active view.
    // The window objects are locals here, unlike in the other tests, and TearDown has no frame to
    // destroy.
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    CTestSplitterWnd wnd;
    CRect rect(0, 0, 200, 100);
    ASSERT_TRUE(wnd.Create(&host, rect, &context_, WS_CHILD | WS_VISIBLE));
    wnd.GetSplitter()->Split(1, 2);
    FillViews(wnd, wnd.GetSplitter());
    Settle(wnd);
    CView* view = Cell(wnd.GetSplitter(), 0, 0)->GetView();
    HWND view_hwnd = view->m_hWnd;
    int row = 0, column = 0;
    EXPECT_THROW(wnd.SetActivePane(view), CInvalidArgException);
    EXPECT_THROW(wnd.GetActivePane(nullptr, row, column), CInvalidArgException);
    // The cast picks the overload that returns the cell, since a bare nullptr would not say which
    // one is meant.
    EXPECT_THROW(wnd.GetActivePane(nullptr, static_cast<CSSplitterGrid**>(nullptr)), CInvalidArgException);
    // Removing cells and destroying the window close the views without the frame step.
    wnd.GetSplitter()->RemoveColumn(1);
    // The host's end takes the splitter with it, and both the view's window and the splitter's own
    // handle must be gone afterwards.
    host.DestroyWindow();
    EXPECT_FALSE(IsWindow(view_hwnd));
    EXPECT_EQ(wnd.m_hWnd, nullptr);
}

// One drag: the split, the point pressed, the cursor's path and the sizes expected after release.
struct DragCase {
    const char* name;
    int rows, columns;
    CPoint press;
    std::vector<CPoint> moves;
    int first, second;  // sizes of the first two rows (hit 1) or columns (hit 2) after release
};

// Sizes follow from the table's start at 1. Releasing at y 131 makes the first row 130 and leaves
// 200 - 130 = 70. A move to 400 is held at the limit 181, giving 180 and 20; that case also
// presses at 100, one pixel off the edge.
TEST_F(SplitterWndTest, DerivedTablesDragTheirEdgesWithAnInvertedTracker) {
    // A 202 x 202 splitter: the root table is (1,1)-(201,201); the first edge lies at 101.
    const DragCase cases[] = {
        {"rows", 2, 1, {50, 101}, {{50, 120}, {50, 131}}, 130, 70},
        {"columns", 1, 2, {101, 50}, {{90, 50}, {61, 50}}, 60, 140},
        {"rows clamped to the limit", 2, 1, {50, 100}, {{50, 150}, {50, 400}}, 180, 20},
    };
    for (const DragCase& c : cases) {
        CTestSplitterWnd& wnd = MakeLayout(202, 202, true);
        CSSplitter* root = wnd.GetSplitter();
        root->Split(c.rows, c.columns);
        FillViews(wnd, root);
        Settle(wnd);
        const bool by_rows = c.rows > 1;
        driver.MoveTo(wnd.m_hWnd, c.press);
        driver.RunUntilIdle();
        EXPECT_EQ(GetCursor(), LoadCursor(nullptr, by_rows ? IDC_SIZENS : IDC_SIZEWE)) << c.name;
        // Taken after the cursor has come to rest on the edge but before the press, so that the
        // tracker is the one difference from later copies.
        const std::vector<COLORREF> before = Pixels(wnd);

        driver.Press(wnd.m_hWnd, c.press);
        driver.RunUntilIdle();
        EXPECT_EQ(GetCapture(), wnd.m_hWnd) << c.name;
        EXPECT_NE(Pixels(wnd), before) << c.name << ": the tracker shows";
        for (CPoint p : c.moves) {
            driver.MoveTo(wnd.m_hWnd, p);
            // Each move is handled by itself, so the tracker is really drawn and erased at the
            // places in between.
            driver.RunUntilIdle();
        }
        // Only the band at the last position is inverted: undoing it gives the old pixels.
        const std::vector<COLORREF> during = Pixels(wnd);
        const CPoint last = c.moves.back();
        // The band is two pixels thick and starts at the clamped cursor position: for y 131 it
        // covers rows 131 and 132, across the whole table from 1 to 201.
        const CRect band = by_rows ? CRect(1, std::clamp(last.y, 21, 181), 201, std::clamp(last.y, 21, 181) + 2)
                                   : CRect(std::clamp(last.x, 21, 181), 1, std::clamp(last.x, 21, 181) + 2, 201);
        {
            // PATINVERT with the same brush undoes itself. The first pass removes the visible band
            // and must give the old picture; the second puts it back, because the window will
            // invert the same place once more when the drag ends. The old brush goes back in
            // before the device context is released.
            CClientDC dc(&wnd);
            CBrush* old = dc.SelectObject(AfxGetHalftoneBrush());
            dc.PatBlt(band.left, band.top, band.Width(), band.Height(), PATINVERT);
            EXPECT_EQ(Pixels(wnd), before) << c.name << ": earlier bands were erased";
            dc.PatBlt(band.left, band.top, band.Width(), band.Height(), PATINVERT);
            EXPECT_EQ(Pixels(wnd), during) << c.name;
            dc.SelectObject(old);
        }

        driver.Release(wnd.m_hWnd, last);
        driver.RunUntilIdle();
        EXPECT_EQ(GetCapture(), nullptr) << c.name;
        if (by_rows) {
            EXPECT_EQ(root->GetRowHeight(0), c.first) << c.name;
            EXPECT_EQ(root->GetRowHeight(1), c.second) << c.name;
            // The second row starts at 1 plus the first row's height; its view follows two pixels
            // later, after the gap and the outline.
            EXPECT_EQ(PlaceOf(wnd, Cell(root, 1, 0)->GetView()).top, 1 + c.first + 2) << c.name;
        } else {
            EXPECT_EQ(root->GetColumnWidth(0), c.first) << c.name;
            EXPECT_EQ(root->GetColumnWidth(1), c.second) << c.name;
            EXPECT_EQ(PlaceOf(wnd, Cell(root, 0, 1)->GetView()).left, 1 + c.first + 2) << c.name;
        }
        frame_->DestroyWindow();
        driver.RunUntilIdle();
    }
}

// A cancelled drag must take its tracker off the screen, release the mouse and keep the sizes.
// Without the cancel, a release at y 140 would have made the first row 139.
TEST_F(SplitterWndTest, CancelModeEndsADragWithoutMovingAndPlainTablesNeverDrag) {
    CTestSplitterWnd& wnd = MakeLayout(202, 202, true);
    CSSplitter* root = wnd.GetSplitter();
    root->Split(2, 1);
    FillViews(wnd, root);
    Settle(wnd);
    const std::vector<COLORREF> before = Pixels(wnd);
    driver.Press(wnd.m_hWnd, CPoint(50, 101));
    driver.RunUntilIdle();
    driver.MoveTo(wnd.m_hWnd, CPoint(50, 140));
    driver.RunUntilIdle();
    wnd.SendMessage(WM_CANCELMODE);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Pixels(wnd), before) << "the tracker is erased";
    // The button comes up after the drag is over, so this release must not apply the last tracked
    // position. The height is still 100.
    driver.Release(wnd.m_hWnd, CPoint(50, 140));
    driver.RunUntilIdle();
    EXPECT_EQ(root->GetRowHeight(0), 100);
    frame_->DestroyWindow();
    driver.RunUntilIdle();

    // The window's own tables have no edges: the arrow stays and a click captures nothing.
    CTestSplitterWnd& plain = MakeLayout(202, 202);
    plain.GetSplitter()->Split(2, 1);
    FillViews(plain, plain.GetSplitter());
    Settle(plain);
    driver.MoveTo(plain.m_hWnd, CPoint(50, 101));
    driver.RunUntilIdle();
    // The cursor rests on the same place, 101, where the derived table showed a sizing cursor, so
    // the difference comes from the table class alone.
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
    driver.Press(plain.m_hWnd, CPoint(50, 101));
    driver.RunUntilIdle();
    EXPECT_NE(GetCapture(), plain.m_hWnd);
    driver.Release(plain.m_hWnd, CPoint(50, 101));
    driver.RunUntilIdle();
}

// The point is first brought into the limit and the band then laid one pixel to each side, so it
// may stick out by one: y 500 becomes 220 and gives 219..221, x 5 becomes 10 and gives 9..11.
// Other hit values give an empty rectangle.
TEST_F(SplitterWndTest, HitRectsAreTwoPixelBandsClampedIntoTheLimit) {
    CTestSplitterWnd& wnd = MakeLayout(200, 100);
    const CRect limit(10, 20, 110, 220);
    struct HitCase {
        int hit;
        CPoint point;
        CRect band;
    } cases[] = {
        {1, {50, 100}, CRect(10, 99, 110, 101)}, {1, {50, 500}, CRect(10, 219, 110, 221)},
        {2, {5, 100}, CRect(9, 20, 11, 220)},    {2, {60, 0}, CRect(59, 20, 61, 220)},
        {0, {50, 100}, CRect(0, 0, 0, 0)},       {3, {50, 100}, CRect(0, 0, 0, 0)},
    };
    for (const HitCase& c : cases)
        EXPECT_EQ(wnd.HitRectWithin(limit, c.hit, c.point), c.band) << c.hit << " at " << c.point.x << "," << c.point.y;
}

// Removing the only remaining row leaves the table with no columns either. Painting, laying out
// and looking for views must all cope with a root that has no cells.
TEST_F(SplitterWndTest, AnEmptyTreePaintsOnlyTheFrame) {
    CTestSplitterWnd& wnd = MakeLayout(100, 60);
    wnd.GetSplitter()->Split(1, 2);
    FillViews(wnd, wnd.GetSplitter());
    Settle(wnd);
    wnd.GetSplitter()->RemoveColumn(1);
    wnd.GetSplitter()->RemoveRow(0);  // the top table is left without rows
    EXPECT_EQ(wnd.GetSplitter()->GetColumns(), 0);
    // Asks for a fresh paint of the whole window, so that the pixel read below comes from drawing
    // the empty table and not from the earlier picture.
    wnd.Invalidate(FALSE);
    Settle(wnd);
    EXPECT_EQ(PixelOf(wnd, 0, 30), 0u);
    EXPECT_EQ(wnd.GetSplitter()->GetFirstView(), nullptr);
    std::vector<CView*> views;
    wnd.GetSplitter()->GetViews(views);
    EXPECT_TRUE(views.empty());
}

}  // namespace
