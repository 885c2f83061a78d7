// The themed, symbol and check cells: theme colours read at paint time (with a small theme store
// bound, and with none), selection by focus and style, partly visible cells, the border mask,
// the sort arrow, the sign colours and masks, "●", fonts per LOGFONT and check-box clicks.
// The picture grid_themed.png shows a themed grid.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "controls/grid/grid_cell_check.h"
#include "controls/grid/grid_cell_normal_sys.h"
#include "controls/grid/grid_cell_symbol.h"
#include "controls/grid/grid_cell_theme.h"
#include "controls/tests/grid_fixture.h"
#include "util/settings_functions.h"

namespace {

// The six colours all differ, so the colour of a pixel tells which theme key the cell has read.
constexpr COLORREF kViewBk = RGB(0, 0, 40), kText = RGB(200, 200, 200), kUp = RGB(255, 40, 40),
                   kDown = RGB(40, 255, 40), kEqual = RGB(230, 230, 230), kGridLine = RGB(80, 80, 80);

// The theme the cells read: Sys/Color and a default font in Sys/Font.
class ThemeStore {
public:
    // The store has to be bound before the keys are created, because the key and attribute
    // functions take no store argument and work on the one that QVS_Init bound.
    ThemeStore() {
        QVS_Init(&store_);
        CQVAttrTreeNode* sys = QVS_CreateRootKey("Sys");
        CQVAttrTreeNode* colours = QVS_CreateKey(sys, "Color");
        const std::pair<const char*, COLORREF> entries[] = {{"ViewBk", kViewBk}, {"Text", kText}, {"Up", kUp},
                                                            {"Down", kDown},     {"Equal", kEqual}, {"GridLine", kGridLine}};
        for (const auto& [name, colour] : entries)
            QVS_SetColorAttr(colours, name, colour);
        CQVAttrTreeNode* fonts = QVS_CreateKey(sys, "Font");
        auto* font = new CFont;
        font->CreateFont(-14, 0, 0, 0, 400, FALSE, FALSE, FALSE, GB2312_CHARSET, 0, 0, 0, 0, "SimSun");
        QVS_SetFontAttr(fonts, "Normal", font);
        // This attribute holds the name of another entry, not a font. The default font is found
        // through it as "Normal", and its height of -14 is what the tests look for in a fresh
        // cell.
        QVS_SetStringAttr(fonts, "_def_sysfont", "Normal");
    }
    // The destructor body runs before store_ is destroyed, so the global binding is gone before
    // the object it points to. For the same reason the class must not be copied.
    ~ThemeStore() { QVS_Init(nullptr); }
    ThemeStore(const ThemeStore&) = delete;
    ThemeStore& operator=(const ThemeStore&) = delete;

private:
    CQVSettings store_;
};

// A 400 x 300 grid whose cell (2, 1) is drawn by hand into a memory DC of the grid's size.
class ThemedCellTest : public ::testing::Test {
protected:
    ThemedCellTest() : f(6, 4, 1, 1) { MakeMemoryDC(f.grid, mem, mem_bitmap); }
    static void MakeMemoryDC(CWnd& like, CDC& dc, CBitmap& bitmap) {
        CClientDC screen(&like);
        dc.CreateCompatibleDC(&screen);
        bitmap.CreateCompatibleBitmap(&screen, 400, 300);
        dc.SelectObject(&bitmap);
    }
    void Clear(COLORREF c = RGB(1, 2, 3)) { mem.FillSolidRect(0, 0, 400, 300, c); }
    template <class Cell>
    Cell& Make(Cell& cell, const char* text) {
        // The cell is tied to the grid but does not sit in its table, so the tests pass row,
        // column and rectangle to Draw themselves. The grid supplies the options, the sort column
        // and the visible area.
        cell.SetGrid(&f.grid);
        cell.SetText(text);
        return cell;
    }
    // How many pixels of `r` have colour c.
    int Count(const CRect& r, COLORREF c) {
        // Right and bottom are left out here, while Draw fills them too. To cover a whole drawn
        // cell, a caller has to pass a rectangle one pixel larger on both sides, as the bar test
        // does with (40, 40, 121, 63).
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += mem.GetPixel(x, y) == c;
        return n;
    }
    bool SameAs(CDC& other, const CRect& r) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (mem.GetPixel(x, y) != other.GetPixel(x, y))
                    return false;
        return true;
    }

    // The order of the members matters: the theme is bound before the grid and the cells exist and
    // is released after them. The bitmap comes before the DC, so the DC that has it selected is
    // destroyed first.
    ThemeStore theme;
    qvgridtest::GridHostFixture f;
    CBitmap mem_bitmap;
    CDC mem;
    const CRect cell_rect{40, 40, 120, 62};
};

TEST_F(ThemedCellTest, FreshCellTakesTheThemeDefaultsAndResetKeepsTheLines) {
    CGridCellSys cell;
    EXPECT_EQ(cell.GetFormat(), 0x824u);
    EXPECT_EQ(cell.GetTextClr(), CLR_DEFAULT);
    EXPECT_EQ(cell.GetBackClr(), CLR_DEFAULT);
    EXPECT_EQ(cell.GetMargin(), 2u);
    cell.SetMargin(9);
    EXPECT_EQ(cell.GetMargin(), 2u) << "the margin is stored only";
    // Unlike a plain cell without a grid, a new themed cell already holds a font of its own,
    // copied from the theme. IsDefaultFont is therefore false until SetFont(nullptr) drops that
    // copy.
    ASSERT_NE(cell.GetFont(), nullptr);
    EXPECT_EQ(cell.GetFont()->lfHeight, -14) << "a copy of the theme's default font";
    EXPECT_FALSE(cell.IsDefaultFont());
    cell.SetTipText("tip");
    cell.SetTipTitle("title");
    cell.SetText("x");
    EXPECT_STREQ(cell.GetTipText(), "tip");
    EXPECT_STREQ(cell.GetTipTitle(), "title");

    cell.SetCellRectDrawFlag(GVCS_BOTTOM);
    cell.DrawBottomLine(true, RGB(1, 1, 1));
    cell.SetFormat(DT_RIGHT);
    cell.SetBackClr(RGB(9, 9, 9));
    // Format, colours and text go back to their starting values, but the border mask set above
    // survives. Code that reuses a cell has to clear the mask itself.
    cell.Reset();
    EXPECT_EQ(cell.GetFormat(), 0x824u);
    EXPECT_EQ(cell.GetBackClr(), CLR_DEFAULT);
    EXPECT_STREQ(cell.GetText(), "");
    EXPECT_EQ(cell.GetCellRectDrawFlag(), GVCS_BOTTOM) << "reset leaves the mask";
}

TEST_F(ThemedCellTest, BlinkTextRestartsOnlyWhenAsked) {
    CGridCellSys cell;
    cell.SetText("1.00");
    cell.SetBlinkText("1.00", true);
    EXPECT_EQ(cell.GetBlinkStep(), 0);
    EXPECT_FALSE(cell.GetState() & GVIS_BLINK);
    cell.SetBlinkText("1.00", false);
    EXPECT_EQ(cell.GetBlinkStep(), 5);
    EXPECT_TRUE(cell.GetState() & GVIS_BLINK);
    cell.SetBlinkStep(2);
    cell.SetBlinkText("1.01", true);
    EXPECT_EQ(cell.GetBlinkStep(), 5);
    EXPECT_STREQ(cell.GetText(), "1.01");
}

TEST_F(ThemedCellTest, OneFontObjectPerDistinctLogFont) {
    CGridCellSys a, b, c;
    EXPECT_EQ(a.GetFontObject(), b.GetFontObject()) << "same LOGFONT, same object";
    LOGFONT bigger = *a.GetFont();
    bigger.lfHeight = -20;
    c.SetFont(&bigger);
    CFont* first = c.GetFontObject();
    EXPECT_NE(first, a.GetFontObject());
    EXPECT_EQ(c.GetFontObject(), first) << "asking again does not replace the object";
    // Selected into a DC, the object survives other cells' requests.
    mem.SelectObject(first);
    // Another cell asks for the same font while the object is selected into the DC. It must get
    // that very object; replacing it would leave the DC with a font that is gone.
    b.SetFont(&bigger);
    EXPECT_EQ(b.GetFontObject(), first);
    LOGFONT check{};
    EXPECT_TRUE(first->GetLogFont(&check));
    EXPECT_EQ(check.lfHeight, -20);
}

TEST_F(ThemedCellTest, NullFontUsesTheThemeFontOfItsKey) {
    CGridCellSys cell;
    Make(cell, "12.5");
    // With no font of its own the themed cell goes to the theme instead of answering null. The
    // extent must exceed 4, which is the two side margins of 2, so the text really was measured
    // with that font.
    cell.SetFont(nullptr);
    EXPECT_TRUE(cell.IsDefaultFont());
    EXPECT_EQ(cell.GetFontObject(), QV_GetSysFont("")) << "the empty key names the theme default";
    EXPECT_GT(cell.GetTextExtent("12.5", &mem).cx, 4);
    Clear();
    EXPECT_TRUE(cell.Draw(&mem, 2, 1, cell_rect));
}

TEST_F(ThemedCellTest, EmptyTextMeasuresTheFontHeightAndNoWindowMeasuresNothing) {
    CGridCellSys cell;
    Make(cell, "");
    const CSize line = cell.GetTextExtent("8", &mem);
    ASSERT_GT(line.cy, 4);
    // The measured line height already contains the margins, so an empty or null text is as high
    // as "8" and 4 wide, which is the margins alone. A quarter turn either way swaps the axes and
    // adds four margins: the width becomes the line height and the height 4 + 8 = 12.
    struct ExtentCase {
        const char* text;
        int escapement;
        CSize expected;  // margin 2 on each side; a vertical font swaps and gains four margins
    } cases[] = {
        {"", 0, CSize(4, line.cy)},
        {nullptr, 0, CSize(4, line.cy)},
        {"", 900, CSize(line.cy, 4 + 8)},
        {"", -900, CSize(line.cy, 4 + 8)},
    };
    for (const ExtentCase& c : cases) {
        LOGFONT lf = *cell.GetFont();
        lf.lfEscapement = c.escapement;
        cell.SetFont(&lf);
        EXPECT_EQ(cell.GetTextExtent(c.text, &mem), c.expected) << c.escapement;
    }
    // Auto-sizing a row of empty cells keeps it one text line high.
    LOGFONT lf = *cell.GetFont();
    // The last case left a turned font in the cell, so it is made upright again before the row
    // height is checked.
    lf.lfEscapement = 0;
    cell.SetFont(&lf);
    EXPECT_EQ(cell.GetCellExtent(&mem).cy, line.cy + 1);

    // No DC given and no grid window to take one from.
    CGridCellSys alone;
    EXPECT_EQ(alone.GetTextExtent("8"), CSize(0, 0));
    EXPECT_EQ(alone.GetTextExtent(""), CSize(0, 0));
}

TEST(ThemedCellWithoutStore, DrawsWithThePlatformFontAndWhiteDefaults) {
    // The binding is global, so it is cleared before the cell is built: the constructor already
    // picks the font. The test does not use the ThemedCellTest fixture, because that would bind a
    // store.
    QVS_Init(nullptr);
    qvgridtest::GridHostFixture f(4, 3, 1, 1);
    CGridCellSys cell;
    ASSERT_NE(cell.GetFont(), nullptr) << "no store: the platform's default font";
    CFont* platform = CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
    LOGFONT expected{}, got{};
    platform->GetLogFont(&expected);
    EXPECT_EQ(std::memcmp(&expected, cell.GetFont(), sizeof expected), 0);
    cell.SetFont(nullptr);
    ASSERT_NE(cell.GetFontObject(), nullptr);
    ASSERT_TRUE(cell.GetFontObject()->GetLogFont(&got));
    EXPECT_STREQ(got.lfFaceName, expected.lfFaceName);

    cell.SetGrid(&f.grid);
    cell.SetText("8.88");
    CBitmap bitmap;
    CDC dc;
    {
        CClientDC screen(&f.grid);
        dc.CreateCompatibleDC(&screen);
        bitmap.CreateCompatibleBitmap(&screen, 200, 100);
        dc.SelectObject(&bitmap);
    }
    dc.FillSolidRect(0, 0, 200, 100, RGB(1, 2, 3));
    EXPECT_TRUE(cell.Draw(&dc, 2, 1, CRect(10, 10, 90, 30)));
    EXPECT_EQ(dc.GetPixel(12, 12), RGB(255, 255, 255)) << "a missing theme colour is white";
}

TEST_F(ThemedCellTest, UnsetColoursComeFromTheThemeKeys) {
    CGridCellSys cell;
    Make(cell, "");
    Clear();
    ASSERT_TRUE(cell.Draw(&mem, 2, 1, cell_rect));
    EXPECT_EQ(mem.GetPixel(50, 50), kViewBk);
    EXPECT_EQ(mem.GetPixel(cell_rect.right, cell_rect.bottom), kViewBk) << "one pixel right and down";
    // The argument is a theme key, not a colour; it replaces "ViewBk" as the place to look when
    // the cell has no back colour. A colour set with SetBackClr comes before both, as the last
    // part shows.
    cell.SetDefaultTextBkColor("Up");
    Clear();
    ASSERT_TRUE(cell.Draw(&mem, 2, 1, cell_rect));
    EXPECT_EQ(mem.GetPixel(50, 50), kUp);
    cell.SetBackClr(RGB(0, 90, 0));
    Clear();
    ASSERT_TRUE(cell.Draw(&mem, 2, 1, cell_rect));
    EXPECT_EQ(mem.GetPixel(50, 50), RGB(0, 90, 0));
}

TEST_F(ThemedCellTest, SelectionFollowsFocusAndStyle) {
    struct SelectCase {
        BOOL show_without_focus;
        DWORD style;
        COLORREF inside;
        COLORREF underline;  // at the extended rectangle's bottom - 2
    } cases[] = {
        {FALSE, 0, RGB(1, 2, 3), RGB(1, 2, 3)},           // no focus: drawn unselected, nothing erased
        {TRUE, 0, RGB(96, 96, 96), RGB(96, 96, 96)},      // grey selection
        {TRUE, 1, kViewBk, RGB(96, 96, 96)},              // background kept, grey underline
    };
    ::SetFocus(f.host.m_hWnd);
    // The focus is on the host window, so the grid counts as unfocused in all three cases. Drawing
    // without the erase flag lets the marker colour survive where the cell is treated as
    // unselected. Style 0 fills with grey, while style 1 fills the normal background and keeps the
    // grey for a line near the bottom.
    for (const SelectCase& c : cases) {
        f.grid.SetShowSelectWhenLoseFocus(c.show_without_focus);
        f.grid.SetDrawSelectedCellStyle(c.style);
        CGridCellSys cell;
        Make(cell, "");
        cell.SetState(GVIS_SELECTED);
        Clear();
        ASSERT_TRUE(cell.Draw(&mem, 2, 1, cell_rect, FALSE));
        EXPECT_EQ(mem.GetPixel(50, 45), c.inside) << c.show_without_focus << "/" << c.style;
        EXPECT_EQ(mem.GetPixel(60, cell_rect.bottom + 1 - 2), c.underline) << c.show_without_focus << "/" << c.style;
    }
}

TEST_F(ThemedCellTest, PartlyVisibleCellShowsNoText) {
    const CRect partial(360, 40, 440, 62);  // past the grid's right edge at 400
    CGridCellSys cell;
    Make(cell, "88888888");
    cell.SetBackClr(RGB(0, 0, 90));
    cell.SetCellRectDrawFlag(GVCS_BOTTOM);
    Clear();
    ASSERT_TRUE(cell.Draw(&mem, 2, 1, partial));
    // Columns 360 to 399 and rows 40 to 62 are 40 * 23 = 920 pixels. All of them have the back
    // colour, so neither the text nor the mask line was drawn.
    EXPECT_EQ(Count(CRect(360, 40, 400, 63), RGB(0, 0, 90)), 40 * 23) << "only the background";

    f.grid.SetHideTextFlag(true);
    Clear();
    ASSERT_TRUE(cell.Draw(&mem, 2, 1, partial));
    EXPECT_EQ(mem.GetPixel(370, 45), RGB(0, 0, 0));
    EXPECT_EQ(mem.GetPixel(370, 62), RGB(176, 0, 0)) << "the mask line on the cell's own bottom edge";
    // With the hide flag the area turns black, again with no text in it. Only rows 40 to 61 are
    // counted, because row 62 holds the red mask line.
    EXPECT_EQ(Count(CRect(360, 40, 400, 62), RGB(0, 0, 0)), 40 * 22);

    // An unset back colour fills with the theme background.
    f.grid.SetHideTextFlag(false);
    CGridCellSys unset;
    Make(unset, "1");
    Clear();
    ASSERT_TRUE(unset.Draw(&mem, 2, 1, partial));
    EXPECT_EQ(mem.GetPixel(370, 45), kViewBk);
}

TEST_F(ThemedCellTest, BorderMaskLinesSitAroundTheWorkingRectangle) {
    // Working rectangle: the cell shrunk by the margin 2 and grown by one right and down.
    const int L = cell_rect.left + 2, T = cell_rect.top + 2, R = cell_rect.right - 1, B = cell_rect.bottom - 1;
    const COLORREF line = RGB(0, 200, 200);
    struct MaskCase {
        UINT mask;
        CPoint on;        // a pixel of the line
        CPoint off;       // a pixel a dotted line skips, or one just past a solid line's end
    } cases[] = {
        {GVCS_BOTTOM, {L - 3, B + 1}, {L - 4, B + 1}},
        {GVCS_BOTTOM_DOT, {L - 2, B + 1}, {L - 1, B + 1}},
        {GVCS_TOP, {R + 3, T - 1}, {R + 4, T - 1}},
        {GVCS_LEFT, {L - 1, B + 2}, {L - 1, B + 3}},
        {GVCS_RIGHT, {R + 1, T - 3}, {R + 1, T - 4}},
        {GVCS_RIGHT_DOT, {R + 1, T - 2}, {R + 1, T - 1}},
    };
    // The working rectangle is (42, 42)-(119, 61). The solid bottom line lies in row 62 and starts
    // at column 39, three to the left, so 38 is empty; the solid top line in row 41 ends at column
    // 122. A dotted line skips alternate pixels next to the tested one: in the bottom row 40 is
    // set and 41 is not.
    for (const MaskCase& c : cases) {
        CGridCellSys cell;
        Make(cell, "");
        cell.SetCellRectDrawFlag(c.mask);
        // Despite its name, the call sets the colour for whichever mask line is drawn, at the top
        // and the sides too. A cell that never had this call draws its lines in RGB(176, 0, 0).
        cell.DrawBottomLine(true, line);
        Clear(RGB(1, 2, 3));
        ASSERT_TRUE(cell.Draw(&mem, 2, 1, cell_rect, FALSE));
        EXPECT_EQ(mem.GetPixel(c.on.x, c.on.y), line) << std::hex << c.mask;
        EXPECT_NE(mem.GetPixel(c.off.x, c.off.y), line) << std::hex << c.mask;
    }
    CGridCellSys red;
    Make(red, "");
    red.SetCellRectDrawFlag(GVCS_BOTTOM);
    Clear();
    ASSERT_TRUE(red.Draw(&mem, 2, 1, cell_rect, FALSE));
    EXPECT_EQ(mem.GetPixel(L, B + 1), RGB(176, 0, 0)) << "unset line colour";
}

TEST_F(ThemedCellTest, SortArrowIsRedBesideTheText) {
    f.grid.SetSortColumn(1);
    CGridCellSys cell;
    Make(cell, "Name");
    Clear();
    ASSERT_TRUE(cell.Draw(&mem, 0, 1, cell_rect));
    const int w = cell.GetTextExtent("Name", &mem).cx;
    const int x = cell_rect.left + 2 + w + 3;  // just after the left-aligned text
    EXPECT_EQ(mem.GetPixel(x, cell_rect.top + 10), RGB(255, 0, 0));
    EXPECT_EQ(mem.GetPixel(x + 1, cell_rect.top + 10), RGB(255, 0, 0));
    Clear();
    // Column 1 is still the sort column, so the missing arrow is due to the row alone.
    ASSERT_TRUE(cell.Draw(&mem, 1, 1, cell_rect));
    EXPECT_EQ(Count(cell_rect, RGB(255, 0, 0)), 0) << "only the heading row";
}

TEST_F(ThemedCellTest, LoneDotDrawsAnOpenAndAFullDot) {
    // Whatever the alignment, both dots show whole at the right edge: the open one, then the
    // full one with more ink.
    for (DWORD align : {DT_LEFT, DT_CENTER, DT_RIGHT}) {
        CGridCellSys dot;
        Make(dot, "●");
        dot.SetFormat(DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align);
        Clear();
        ASSERT_TRUE(dot.Draw(&mem, 2, 1, cell_rect));
        // A text of one "●" is drawn as the pair "○●" pushed to the right edge, whatever the
        // alignment. The pair is measured here and split in the middle: the left half must hold
        // the open dot, the right half the full one with clearly more ink, and nothing may show to
        // the left of the pair.
        const int width = dot.GetTextExtent("○●", &mem).cx;
        const int start = cell_rect.right - width;
        const int open_ink = Count(CRect(start, cell_rect.top, start + width / 2, cell_rect.bottom), kText);
        const int full_ink = Count(CRect(start + width / 2, cell_rect.top, cell_rect.right + 1, cell_rect.bottom), kText);
        EXPECT_GT(open_ink, 8) << "align " << align << ": the open dot";
        EXPECT_GT(full_ink, open_ink + 20) << "align " << align << ": the full dot, whole";
        EXPECT_EQ(Count(CRect(cell_rect.left, cell_rect.top, start - 1, cell_rect.bottom), kText), 0) << align;
    }

    CGridCellSys other;
    Make(other, "●●");
    Clear();
    ASSERT_TRUE(other.Draw(&mem, 2, 1, cell_rect));
    EXPECT_GT(Count(CRect(cell_rect.left, cell_rect.top, cell_rect.left + 12, cell_rect.bottom), kText), 0)
        << "any other text is drawn as it is";
}

TEST_F(ThemedCellTest, SignDecidesColourAndMaskWhatShows) {
    struct SignCase {
        const char* text;
        int mask;
        const char* shown;
        COLORREF colour;
    } cases[] = {
        {"+1.25", 0, "1.25", kUp},      {"+1.25", GVSS_SHOW_PLUS, "+1.25", kUp},
        {"-0.50", 0, "0.50", kDown},    {"-0.50", GVSS_SHOW_MINUS, "-0.50", kDown},
        {" 0.00", 0, "0.00", kEqual},   {" 0.00", GVSS_SHOW_BLANK, " 0.00", kEqual},
        {"3.10", 0, "3.10", kEqual},    {"", 0, "", kEqual},
    };
    CBitmap ref_bitmap;
    CDC ref;
    MakeMemoryDC(f.grid, ref, ref_bitmap);
    for (const SignCase& c : cases) {
        CGridCellSymbol cell;
        Make(cell, c.text);
        cell.SetShowSymbol(c.mask);
        Clear();
        ASSERT_TRUE(cell.Draw(&mem, 2, 1, cell_rect));
        // Draw takes a hidden sign out of the text only while it paints, so the cell must have its
        // full text back afterwards. The colour is different: the symbol cell stores the one
        // chosen by the sign, and GetTextClr answers it after the paint.
        EXPECT_STREQ(cell.GetText(), c.text) << "the hidden sign comes back";
        EXPECT_EQ(cell.GetTextClr(), c.colour) << c.text << " mask " << c.mask;
        // The same picture as a plain themed cell showing the expected text in that colour.
        CGridCellSys plain;
        Make(plain, c.shown);
        plain.SetTextClr(c.colour);
        ref.FillSolidRect(0, 0, 400, 300, RGB(1, 2, 3));
        ASSERT_TRUE(plain.Draw(&ref, 2, 1, cell_rect));
        EXPECT_TRUE(SameAs(ref, CRect(cell_rect.left, cell_rect.top, cell_rect.right + 1, cell_rect.bottom + 1)))
            << '"' << c.text << "\" mask " << c.mask << " should show \"" << c.shown << '"';
    }
}

TEST_F(ThemedCellTest, NewSymbolCellKeepsTheMinusAndHidesPlusAndBlank) {
    CGridCellSymbol cell;
    EXPECT_EQ(cell.GetShowSymbol(), GVSS_SHOW_MINUS);
    struct NewCase {
        const char* text;
        bool hidden;
    } cases[] = {{"-2.00", false}, {"+2.00", true}, {" 2.00", true}, {"2.00", false}};
    for (const NewCase& c : cases) {
        bool hide = false;
        // hide is an output: it becomes true only if the text starts with a sign whose flag is
        // missing from the mask. "2.00" has no sign, so there is nothing to hide.
        CGridCellSymbol::SignColorKey(c.text, cell.GetShowSymbol(), hide);
        EXPECT_EQ(hide, c.hidden) << c.text;
    }
    CGridCellSymbol copy;
    cell.SetShowSymbol(GVSS_SHOW_PLUS | GVSS_SHOW_BLANK);
    cell.SetText("+1");
    // The copy starts with the minus flag alone, so the mask it ends up with can only have come
    // from the assignment.
    copy = cell;
    EXPECT_EQ(copy.GetShowSymbol(), GVSS_SHOW_PLUS | GVSS_SHOW_BLANK);
    EXPECT_STREQ(copy.GetText(), "+1");
}

TEST_F(ThemedCellTest, CheckBoxTogglesOnlyOnAClickInsideTheBox) {
    CGridCellCheck cell;
    Make(cell, "Alert");
    Clear();
    ASSERT_TRUE(cell.Draw(&mem, 2, 1, cell_rect));
    // The cell learns its rectangle from Draw only, so the box has a place just after a paint. It
    // sits 2 pixels from the left and is centred in the height: with a side of 17 in a 22-pixel
    // cell it starts (22 - 17) / 2 = 2 rows down.
    const CRect box = cell.GetCheckPlacement();
    const int side = GetSystemMetrics(SM_CXHSCROLL);
    EXPECT_EQ(box, CRect(cell_rect.left + 2, cell_rect.top + (cell_rect.Height() - side) / 2,
                         cell_rect.left + 2 + side, cell_rect.top + (cell_rect.Height() - side) / 2 + side));
    struct ClickCase {
        CPoint at;  // relative to the cell
        BOOL checked_after;
    } cases[] = {
        {{box.left - cell_rect.left + 1, box.top - cell_rect.top + 1}, TRUE},
        {{box.right - cell_rect.left + 4, 5}, TRUE},  // on the text: no change
        {{box.right - cell_rect.left - 1, box.bottom - cell_rect.top - 1}, FALSE},
        {{0, 0}, FALSE},
    };
    // The cases build on each other, so their order counts. The first click turns the check on,
    // the one on the text leaves it on, the one on the box's last pixel turns it off, and the
    // corner lies in the margin outside the box. OnClick takes points relative to the cell, while
    // the box is in DC coordinates.
    for (const ClickCase& c : cases) {
        cell.OnClick(c.at);
        EXPECT_EQ(cell.GetCheck(), c.checked_after) << c.at.x << "," << c.at.y;
    }

    CRect text(0, 0, 100, 20);
    ASSERT_TRUE(cell.GetTextRect(&text));
    EXPECT_EQ(text.left, side + 4);
    CRect narrow(0, 0, 5, 20);
    ASSERT_TRUE(cell.GetTextRect(&narrow));
    EXPECT_EQ(narrow.left, 5) << "never past the right edge";
    CGridCellSys plain;
    Make(plain, "Alert");
    const CSize with_box = cell.GetCellExtent(&mem), without = plain.GetCellExtent(&mem);
    EXPECT_EQ(with_box.cx, without.cx + side + 4);
    EXPECT_GE(with_box.cy, side + 4);
}

TEST_F(ThemedCellTest, NormalCellBarFillsItsShareFromTheAlignedSide) {
    // Working rectangle (42, 42)-(119, 61): 77 wide; the bar loses a quarter of 19 rows top and
    // bottom, leaving rows 46 to 56.
    struct BarCase {
        const char* text;
        DWORD align;
        int from, to;  // filled columns [from, to)
    } cases[] = {
        {"0.25", DT_LEFT, 42, 61},    // the left quarter
        {"0.25", DT_RIGHT, 62, 119},  // three quarters from the right
        {"0", DT_LEFT, 42, 43},       // at least one pixel
        {"1.7", DT_LEFT, 42, 119},    // clamped to 1
        {"-3", DT_RIGHT, 42, 119},    // clamped to 0: the whole width from the right
        {"1", DT_RIGHT, 118, 119},
    };
    // Left alignment fills value * 77 columns from the left: 0.25 gives 19, so 42 to 61. Right
    // alignment fills the remaining share from the right: 0.75 * 77 gives 57, so 62 to 119. The
    // value is clamped to 0 to 1 first, and a share of nothing still gets one column, as "0" on
    // the left and "1" on the right show.
    for (const BarCase& c : cases) {
        CGridCellNormalSys cell;
        Make(cell, c.text);
        cell.SetFormat(c.align | DT_VCENTER | DT_SINGLELINE);
        cell.SetDrawTextNormalStyle(CGridCellNormalSys::E_DRAW_BAR);
        cell.SetTextClr(RGB(0, 0, 250));
        Clear();
        ASSERT_TRUE(cell.Draw(&mem, 2, 1, cell_rect));
        const int rows = 57 - 46;
        EXPECT_EQ(Count(CRect(c.from, 46, c.to, 57), RGB(0, 0, 250)), (c.to - c.from) * rows) << c.text << " " << c.align;
        // The same count over the whole drawn cell shows that no pixel of the bar colour lies
        // outside the expected columns and rows.
        EXPECT_EQ(Count(CRect(40, 40, 121, 63), RGB(0, 0, 250)), (c.to - c.from) * rows) << c.text << " " << c.align;
    }
}

TEST_F(ThemedCellTest, NormalCellColoursEachPaintBySignWithoutKeepingIt) {
    CGridCellNormalSys cell;
    Make(cell, "+0.50");
    Clear();
    ASSERT_TRUE(cell.Draw(&mem, 2, 1, cell_rect));
    EXPECT_GT(Count(cell_rect, kUp), 0);
    // The sign's colour is used for this paint only and is not stored. If it were kept, it would
    // count as the cell's own colour and the next text, "-0.50", would still come out in the
    // colour for rising values. CGridCellSymbol, by contrast, does store it.
    EXPECT_EQ(cell.GetTextClr(), CLR_DEFAULT);
    cell.SetText("-0.50");
    Clear();
    ASSERT_TRUE(cell.Draw(&mem, 2, 1, cell_rect));
    EXPECT_GT(Count(cell_rect, kDown), 0);
    EXPECT_EQ(Count(cell_rect, kUp), 0);
    cell.SetTextClr(RGB(0, 0, 250));
    Clear();
    ASSERT_TRUE(cell.Draw(&mem, 2, 1, cell_rect));
    EXPECT_EQ(Count(cell_rect, kDown), 0) << "an own text colour wins";
    EXPECT_GT(Count(cell_rect, RGB(0, 0, 250)), 0);
}

TEST_F(ThemedCellTest, NormalCellPartlyVisibleFollowsTheHideFragmentsOption) {
    const CRect partial(360, 40, 440, 62);
    CGridCellNormalSys cell;
    Make(cell, "88888888");
    cell.SetTextClr(RGB(0, 0, 250));
    struct FragmentCase {
        BOOL hide;
        int lines;
        bool text;
        COLORREF fill_at_left;  // one pixel left of the cell
    } cases[] = {
        {TRUE, GVL_NONE, false, kViewBk},
        {TRUE, GVL_BOTH, false, RGB(1, 2, 3)},
        {FALSE, GVL_BOTH, true, RGB(1, 2, 3)},
    };
    // A cut-off cell loses its text only while the hide option is on. The fill reaches one pixel
    // to the left of the cell when no grid lines are drawn; with lines on, that column is left
    // alone.
    for (const FragmentCase& c : cases) {
        f.grid.SetAutoHideFragmentaryCell(c.hide);
        f.grid.SetGridLines(c.lines);
        Clear();
        ASSERT_TRUE(cell.Draw(&mem, 2, 1, partial));
        EXPECT_EQ(Count(CRect(360, 40, 400, 62), RGB(0, 0, 250)) > 0, c.text) << c.hide << "/" << c.lines;
        EXPECT_EQ(mem.GetPixel(359, 45), c.fill_at_left) << c.hide << "/" << c.lines;
    }
    f.grid.SetAutoHideFragmentaryCell(TRUE);
    CGridCellNormalSys fixed;
    Make(fixed, "Head");
    fixed.SetState(GVIS_FIXED | GVIS_FIXEDROW);
    EXPECT_FALSE(fixed.Draw(&mem, 0, 1, partial)) << "a fragmentary heading ends after its frame";
}

TEST_F(ThemedCellTest, ThemedGridPicture) {
    f.grid.SetDefaultCellType(RUNTIME_CLASS(CGridCellSymbol));
    // Taking the rows away and adding them again makes the cells anew, now with the symbol type
    // set above. The fixed counts are set again after that.
    f.grid.SetRowCount(0);
    f.grid.SetRowCount(6);
    f.grid.SetFixedRowCount(1);
    f.grid.SetColumnCount(4);
    f.grid.SetFixedColumnCount(1);
    ASSERT_TRUE(f.grid.SetCellType(3, 3, RUNTIME_CLASS(CGridCellCheck)));
    const char* texts[6][4] = {{"Code", "Last", "Change", "Alert"},
                               {"600000", "10.50", "+0.25", "●"},
                               {"600001", "8.02", "-0.10", ""},
                               {"600002", "3.33", " 0.00", "on"},
                               {"600003", "12.00", "+1.00", ""},
                               {"600004", "7.77", "-0.77", ""}};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c)
            f.grid.SetItemText(r, c, texts[r][c]);
    // All four columns inside the grid: a partly visible cell would show no text.
    for (int c = 0; c < 4; ++c)
        f.grid.SetColumnWidth(c, 95);
    if (auto* rule = dynamic_cast<CGridCellSys*>(f.grid.GetCell(2, 2)))
        rule->SetCellRectDrawFlag(GVCS_BOTTOM);
    if (auto* check = dynamic_cast<CGridCellCheck*>(f.grid.GetCell(3, 3)))
        check->SetCheck(TRUE);
    f.grid.SetSortColumn(2);
    // The existing bits are kept, because SetItemState would otherwise replace the state with the
    // selection alone.
    f.grid.SetItemState(4, 1, f.grid.GetItemState(4, 1) | GVIS_SELECTED);
    f.grid.Invalidate();
    f.grid.UpdateWindow();
    EXPECT_NE(qvp::HeadlessDriver::SavePng(f.host.m_hWnd, "grid_themed.png"), "");
    auto* up = dynamic_cast<CGridCellSymbol*>(f.grid.GetCell(1, 2));
    ASSERT_NE(up, nullptr);
    // A symbol cell gets its sign colour while it is drawn, so finding kUp for "+0.25" shows that
    // UpdateWindow really painted the grid.
    EXPECT_EQ(up->GetTextClr(), kUp);
}

}  // namespace
