// The information bar's grid from settings tables: its height over the frame's width, cells and
// nested grids placed from the settings, loads stopped by bad grids with earlier objects kept,
// the memory surface across a minimise, and what its paint puts on screen.
#include "views/ticker/tests/ticker_fixture.h"

#include "views/ticker/ib_objects.h"

namespace tickertest {
namespace {

// Columns 0 and 3 give a fixed width as the fourth value of their cell, 100 and 80. Columns 1 and
// 2 give none and share what is left in the ratio 300 : 200. The empty key in column 3 makes a
// cell without an object.
Grid OneByFour() {
    Grid g;
    g.rows = 1;
    g.cols = 4;
    g.widths = {{0, 100}, {1, 300}, {2, 200}, {3, 80}};
    g.heights = {{0, 22}};
    g.cells = {{0, 0, "Layout", 100}, {0, 1, "Plain"}, {0, 2, "Layout"}, {0, 3, "", 80}};
    return g;
}

TEST_F(BarGridTest, TheBarIsTheGridsHeightOverTheFramesWidthAndItsCellsTileIt) {
    ASSERT_TRUE(Make(OneByFour(), 1000));
    driver_.RunUntilIdle();
    EXPECT_EQ(host_.bar->BarHeight(), 22) << "B - T + 1";
    const CRect bar = host_.BarRect();
    EXPECT_EQ(bar, CRect(0, 200 - 22, 1000, 200)) << "along the bottom, over the full width";

    // The empty cell made no object; the others one each, in settings order.
    ASSERT_EQ(host_.bar->Objects().size(), 3u);
    EXPECT_TRUE(dynamic_cast<CQVLayoutIBObj*>(host_.bar->Objects()[0].get()));
    // The runtime class is compared exactly, because a dynamic_cast to the base would also accept
    // an object of a derived class.
    EXPECT_EQ(host_.bar->Objects()[1]->GetRuntimeClass(), RUNTIME_CLASS(CQVBaseIBObj)) << "an unknown key";
    std::vector<CRect> cells;
    for (int j = 0; j < 4; ++j)
        cells.push_back(host_.bar->Splitter()->GetCell(0, j)->GetCellRect());
    // Row 0 of the bar belongs to the top line, so cells start at 1 and a bar 22 high leaves 21
    // for them.
    EXPECT_EQ(cells[0], CRect(0, 1, 100, 22)) << "fixed width, below the top line";
    EXPECT_EQ(cells[3].Width(), 80);
    EXPECT_EQ(cells[3].right, 1000);
    for (int j = 1; j < 4; ++j)
        EXPECT_EQ(cells[j].left, cells[j - 1].right) << "cell " << j;
    // Of 1000 pixels the fixed columns take 180. The other 820 split into 492 and 328, and 492 * 2
    // equals 328 * 3. The cross product avoids a division in the check.
    EXPECT_EQ(cells[1].Width() * 2, cells[2].Width() * 3) << "the free columns keep their 300 : 200";
    // An object takes its rectangle from its cell. The index matches the column here because the
    // one cell without an object comes last.
    EXPECT_EQ(host_.bar->Objects()[2]->GetCellRect(), cells[2]);

    // Wider frame: the bar follows and the fixed columns keep their widths.
    host_.frame->MoveWindow(0, 0, 1400, 200);
    host_.frame->RecalcLayout();
    driver_.RunUntilIdle();
    EXPECT_EQ(host_.BarRect().Width(), 1400);
    EXPECT_EQ(host_.bar->Splitter()->GetCell(0, 0)->GetCellRect().Width(), 100);
    EXPECT_EQ(host_.bar->Splitter()->GetCell(0, 3)->GetCellRect().right, 1400);
}

// The outer grid has a fixed first column of 200, so at 1000 wide the nested grid gets 800. Its
// own 100 : 300 then gives cells of 200 and 600, whatever the size of the rectangle it was written
// with.
TEST_F(BarGridTest, ANestedGridIsLaidOutInsideItsCell) {
    auto nested = std::make_shared<Grid>();
    nested->rows = 1;
    nested->cols = 2;
    nested->rect = CRect(0, 0, 399, 21);
    nested->widths = {{0, 100}, {1, 300}};
    nested->cells = {{0, 0, "Layout"}, {0, 1, "Plain"}};
    Grid g;
    g.cols = 2;
    g.widths = {{0, 200}, {1, 400}};
    g.cells = {{0, 0, "Layout", 200}, {0, 1, "", 0, 0, nested}};
    ASSERT_TRUE(Make(g, 1000));
    driver_.RunUntilIdle();
    // One object comes from the outer grid's first cell and two from the nested grid. The cell
    // that holds the nested grid makes none itself.
    ASSERT_EQ(host_.bar->Objects().size(), 3u);
    const CRect outer = host_.bar->Splitter()->GetCell(0, 1)->GetChildTable()->GetRect();
    EXPECT_EQ(outer, CRect(200, 1, 1000, 22));
    const CRect a = host_.bar->Objects()[1]->GetCellRect();
    const CRect b = host_.bar->Objects()[2]->GetCellRect();
    EXPECT_EQ(a.left, outer.left);
    EXPECT_EQ(b.right, outer.right);
    EXPECT_EQ(a.right, b.left);
    EXPECT_EQ(a.top, outer.top);
    EXPECT_EQ(b.bottom, outer.bottom);
    EXPECT_EQ(a.Width() * 3, b.Width()) << "100 : 300 of the nested grid";
}

// The questionable grid sits between two good entries. A sound one gives three objects; a bad one
// leaves the first object and also keeps the third entry from being read, so the count is 1 and
// not 2.
TEST_F(BarGridTest, ABadGridStopsTheLoadAndKeepsTheObjectsMadeBefore) {
    // Builds from the inside out: the innermost grid holds the one Plain cell and each pass wraps
    // the result in another grid. deep(1) is therefore a single grid, and deep(7) under the top
    // grid makes eight levels.
    auto deep = [](int levels) {
        std::shared_ptr<Grid> inner = std::make_shared<Grid>();
        inner->cells = {{0, 0, "Plain"}};
        for (int i = 1; i < levels; ++i) {
            auto outer = std::make_shared<Grid>();
            outer->cells = {{0, 0, "", 0, 0, inner}};
            inner = outer;
        }
        return inner;
    };
    // The single entry names cell (0, 0) whatever the size, so only the row and column counts
    // decide whether the grid is accepted. The cases put the limit at 64.
    auto sized = [](int rows, int cols) {
        auto g = std::make_shared<Grid>();
        g->rows = rows;
        g->cols = cols;
        g->cells = {{0, 0, "Plain"}};
        return g;
    };
    const struct Case {
        const char* what;
        std::shared_ptr<Grid> middle;
        size_t objects;  // made in all
    } cases[] = {
        {"a sound nested grid", sized(1, 1), 3},
        {"no rows", sized(0, 1), 1},
        {"no columns", sized(1, 0), 1},
        {"65 rows", sized(65, 1), 1},
        {"65 columns", sized(1, 65), 1},
        {"64 columns", sized(1, 64), 3},
        // The top grid is the first level: seven more nest within the limit, eight do not.
        {"eight levels", deep(7), 3},
        {"nine levels", deep(8), 1},
    };
    for (const Case& c : cases) {
        // The cases write under the same key, so the previous case's entries are removed before
        // the next grid is written.
        store_.RemoveTree("InfoBar");
        Grid g;
        g.cols = 3;
        g.cells = {{0, 0, "Layout"}, {0, 1, "", 0, 0, c.middle}, {0, 2, "Layout"}};
        // Making the bar succeeds even when its load stops early, so the stop shows only in the
        // number of objects.
        ASSERT_TRUE(Make(g)) << c.what;
        EXPECT_EQ(host_.bar->Objects().size(), c.objects) << c.what;
        host_.Destroy();
        driver_.RunUntilIdle();
    }
}

// The nested grid fails only after it made an object: that object stays, so its cell and the grid
// holding it must stay too, through resizes, paints and clicks.
TEST_F(BarGridTest, ANestedGridFailingAfterItMadeAnObjectKeepsThatObjectsCell) {
    auto nested = std::make_shared<Grid>();
    nested->cols = 2;
    nested->rect = CRect(0, 0, 399, 21);
    nested->cells = {{0, 0, "Layout"}, {0, 1, "Layout"}};
    Grid g;
    g.cols = 3;
    g.widths = {{0, 200}, {1, 400}, {2, 200}};
    g.cells = {{0, 0, "Layout"}, {0, 1, "", 0, 0, nested}, {0, 2, "Layout"}};
    CQVAttrTreeNode* root = QVS_CreateRootKey("InfoBar");
    // The settings are written first, altered next and loaded last by host_.Make. An entry's key
    // is G followed by its row and column, so the path below goes through the outer entry at (0,
    // 1) to the nested entry at (0, 1).
    WriteGrid(root, g);
    // The nested grid's second entry names a column it does not have.
    QVS_SetIntAttr(QVS_GetKey(QVS_GetKey(QVS_GetKey(QVS_GetKey(root, "Spt"), "G01"), "Spt"), "G01"), "Col", 7);
    ASSERT_TRUE(host_.Make(1000));
    driver_.RunUntilIdle();

    // The load stops at the nested grid's second entry, and the stop carries outwards: the outer
    // grid's third entry makes no object either.
    ASSERT_EQ(host_.bar->Objects().size(), 2u) << "the top grid's first object and the nested one";
    CSBaseTable* kept = host_.bar->Splitter()->GetCell(0, 1)->GetChildTable();
    ASSERT_NE(kept, nullptr) << "the failed grid stays in its cell";
    CQVBaseIBObj* inner = host_.bar->Objects()[1].get();
    // The addresses are compared: the object must point at the cell of the very grid that is still
    // attached, not at an equal cell elsewhere.
    EXPECT_EQ(inner->GetCell(), static_cast<CQVTickerSplitter*>(kept)->GetCell(0, 0));

    // Resizing, painting and clicking reach the inner object's cell (freed memory under the
    // sanitizer build without the grid kept).
    host_.frame->MoveWindow(0, 0, 1300, 200);
    host_.frame->RecalcLayout();
    driver_.RunUntilIdle();
    const CRect cell = inner->GetCellRect();
    EXPECT_EQ(cell.left, kept->GetRect().left);
    EXPECT_GT(cell.Width(), 0);
    host_.Pixel(driver_, cell.left + 2, cell.top + 2);
    host_.bar->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(cell.left + 2, cell.top + 2));
    host_.bar->SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(cell.left + 2, cell.top + 2));
    // An object made before the load stopped still has to follow scheme changes like those of a
    // complete bar.
    CQVSession::ChangeScheme("系统分时图");
    EXPECT_EQ(dynamic_cast<CQVLayoutIBObj*>(inner)->Text(), "系统分时图");
}

// Two entries naming one cell, each with a grid: the first grid may hold objects already.
TEST_F(BarGridTest, ASecondGridForACellThatHoldsOneStopsTheLoad) {
    auto nested = std::make_shared<Grid>();
    nested->cells = {{0, 0, "Layout"}};
    Grid g;
    g.cols = 2;
    // Both entries share one Grid in memory, but each is written to the settings as a nested grid
    // of its own.
    g.cells = {{0, 0, "", 0, 0, nested}, {0, 1, "", 0, 0, nested}};
    CQVAttrTreeNode* root = QVS_CreateRootKey("InfoBar");
    WriteGrid(root, g);
    // The second entry keeps its key G01 but now names column 0, so both entries point at cell (0,
    // 0).
    QVS_SetIntAttr(QVS_GetKey(QVS_GetKey(root, "Spt"), "G01"), "Col", 0);
    ASSERT_TRUE(host_.Make(1000));
    driver_.RunUntilIdle();
    // Each nested grid would make one object. A count of one, together with the cell check below,
    // shows that the first grid stayed and the second was not loaded over it.
    ASSERT_EQ(host_.bar->Objects().size(), 1u);
    CSBaseTable* first = host_.bar->Splitter()->GetCell(0, 0)->GetChildTable();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(host_.bar->Objects()[0]->GetCell(), static_cast<CQVTickerSplitter*>(first)->GetCell(0, 0));
}

// The unaltered grid is loaded first to show that it gives three objects. The count of one
// afterwards is then due to the changed column alone: 7 lies outside 0 to 2, and the load ends
// there without reaching the third entry.
TEST_F(BarGridTest, AnEntryNamingACellOutsideTheGridStopsTheLoad) {
    Grid g;
    g.cols = 3;
    g.cells = {{0, 0, "Layout"}, {0, 1, "Layout"}, {0, 2, "Layout"}};
    ASSERT_TRUE(Make(g));
    ASSERT_EQ(host_.bar->Objects().size(), 3u);
    host_.Destroy();
    store_.RemoveTree("InfoBar");
    CQVAttrTreeNode* root = QVS_CreateRootKey("InfoBar");
    WriteGrid(root, g);
    QVS_SetIntAttr(QVS_GetKey(QVS_GetKey(root, "Spt"), "G01"), "Col", 7);
    ASSERT_TRUE(host_.Make());
    EXPECT_EQ(host_.bar->Objects().size(), 1u);
}

// Keys join row and column without a separator, so (1, 10) and (11, 0) both read G110. Twelve rows
// and eleven columns is the smallest grid that holds both places. A second object would mean that
// the one entry had been used twice.
TEST_F(BarGridTest, TheKeyOfRowOneColumnTenIsThatOfRowElevenColumnZeroAndFillsOneCell) {
    Grid g;
    g.rows = 12;
    g.cols = 11;
    g.rect = CRect(0, 0, 1023, 239);
    g.cells = {{11, 0, "Layout"}};
    ASSERT_TRUE(Make(g, 1024));
    // "G110" is found both as (1, 10) and as (11, 0); its entry names row 11, column 0.
    ASSERT_EQ(host_.bar->Objects().size(), 1u);
    EXPECT_EQ(host_.bar->Objects()[0]->GetCell(), host_.bar->Splitter()->GetCell(11, 0));
}

TEST_F(BarGridTest, WithoutItsKeysOrWithAnEmptyGridTheBarHasNoObjectsAndStillDrawsItsTopLine) {
    ASSERT_TRUE(host_.Make(600));
    EXPECT_TRUE(host_.bar->Objects().empty());
    // With no grid the bar still keeps one pixel for its top line, which puts it at 199 to 200 in
    // the frame.
    EXPECT_EQ(host_.bar->BarHeight(), 1) << "no \"InfoBar\" key";
    EXPECT_EQ(host_.BarRect(), CRect(0, 199, 600, 200));
    EXPECT_EQ(host_.Pixel(driver_, 300, 0), RGB(0, 0, 0)) << "the default top line";
    host_.Destroy();

    Grid empty;
    empty.rows = 0;
    ASSERT_TRUE(Make(empty, 600));
    EXPECT_TRUE(host_.bar->Objects().empty());
    // The height comes from the grid's rectangle and not from its rows, so a grid of zero rows
    // still gives a bar of 22.
    EXPECT_EQ(host_.bar->BarHeight(), 22);
    EXPECT_EQ(host_.Pixel(driver_, 300, 0), RGB(200, 0, 0)) << "the top line";
}

TEST_F(BarGridTest, PaintingDrawsTheTopLineTheFramesAndTheBackgrounds) {
    ASSERT_TRUE(Make(OneByFour(), 1000));
    driver_.RunUntilIdle();
    // The cell's top is row 1, directly under the top line at row 0, so the probes for the line
    // and for the frame's top edge read different pixels.
    const CRect cell = host_.bar->Splitter()->GetCell(0, 1)->GetCellRect();
    const struct {
        const char* what;
        int x, y;
        COLORREF colour;
    } probes[] = {
        {"top line", 500, 0, RGB(200, 0, 0)},
        {"frame, left edge", cell.left, cell.top + 10, RGB(0, 128, 0)},
        {"frame, top edge", cell.left + 20, cell.top, RGB(0, 128, 0)},
        {"inside", cell.left + 20, cell.top + 10, RGB(0, 0, 64)},
    };
    for (const auto& p : probes)
        EXPECT_EQ(host_.Pixel(driver_, p.x, p.y), p.colour) << p.what;
}

TEST_F(BarGridTest, MinimisingKeepsTheMemorySurface) {
    ASSERT_TRUE(Make(OneByFour()));
    driver_.RunUntilIdle();
    CBitmap* before = host_.bar->MemBitmap();
    ASSERT_NE(before, nullptr);
    // Minimising reports a size of 0 by 0. The same pointer afterwards shows that the surface was
    // neither freed nor rebuilt for it.
    host_.bar->SendMessage(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
    EXPECT_EQ(host_.bar->MemBitmap(), before);
    host_.bar->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(0, 22));
    EXPECT_EQ(host_.bar->MemBitmap(), before) << "a size below one pixel changes nothing";
    host_.bar->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(900, 22));
    // The pointer is not compared with the earlier one here, because a bitmap that is freed and
    // made again may land at the same address.
    EXPECT_NE(host_.bar->MemBitmap(), nullptr);
}

TEST_F(BarGridTest, TheLayoutNameFollowsTheSchemeAndIsDrawnInItsCell) {
    ASSERT_TRUE(Make(OneByFour(), 1000));
    driver_.RunUntilIdle();
    auto* layout = dynamic_cast<CQVLayoutIBObj*>(host_.bar->Objects()[0].get());
    ASSERT_NE(layout, nullptr);
    // The text stays empty until a scheme change is announced; making the object does not fill it.
    EXPECT_EQ(layout->Text(), "");
    CQVSession::ChangeScheme("系统分时图");
    EXPECT_EQ(layout->Text(), "系统分时图");
    EXPECT_EQ(dynamic_cast<CQVLayoutIBObj*>(host_.bar->Objects()[2].get())->Text(), "系统分时图");
    // The name's pixels in the theme's "Value" yellow (or near it, where a fallback face smooths its
    // edges) somewhere inside the cell.
    host_.Pixel(driver_, 0, 0);
    CClientDC dc(host_.bar.get());
    const CRect inner = layout->GetCellRect();
    // Counts pixels with strong red and green and little blue. The loops leave out one pixel on
    // each side so that the cell's frame stays out of the count.
    int lit = 0;
    for (int x = inner.left + 1; x < inner.right - 1; ++x)
        for (int y = inner.top + 1; y < inner.bottom - 1; ++y)
            lit += GetRValue(dc.GetPixel(x, y)) > 160 && GetGValue(dc.GetPixel(x, y)) > 160 &&
                   GetBValue(dc.GetPixel(x, y)) < 100;
    EXPECT_GT(lit, 0);
}

}  // namespace
}  // namespace tickertest
