// The grid cells: fade colours and blinking, tips, default cells and their sizes, copying and
// reset, the font objects, the mark font, drawing by state and the editor hand-over.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "controls/grid/grid_cell.h"
#include "controls/grid/grid_cell_theme.h"
#include "controls/grid/grid_ctrl.h"
#include "controls/grid/in_place_edit.h"
#include "controls/tests/grid_fixture.h"
#include "platform/controls/print.h"

namespace {

using qvgridtest::GridHostFixture;

// Each channel moves on its own: the delta is (target - start) / (steps - 1) in integer division,
// and the result is the start plus (step - 1) deltas. Red at step 4 of 5 is 255 - 3 * 63 = 66.
// Four truncated deltas would end at 3 instead of 0, so the last step has to answer the target
// itself.
TEST(GridCellColours, SmoothColourFollowsTheStepTable) {
    const COLORREF white = RGB(255, 255, 255);
    struct Case {
        int step, steps;
        COLORREF expected;
    } cases[] = {
        {5, 5, GV_BLINK_COLOR},        // the last step is the target
        {1, 5, white},                 // the first is the start
        {0, 5, white},                 // out of range: the start
        {6, 5, white},
        {-3, 5, white},
        {3, 5, RGB(129, 129, 247)},    // delta -63, -63, -4 per step, two steps
        {2, 5, RGB(192, 192, 251)},
        {4, 5, RGB(66, 66, 243)},
        {2, 2, white},                 // fewer than three steps: always the start
        {2, 3, RGB(128, 128, 247)},    // (0 - 255) / 2 = -127, (238 - 255) / 2 = -8
    };
    for (const Case& c : cases) {
        // This value matches none of the expected colours, so an output left unwritten for an
        // out-of-range step fails the check.
        COLORREF out = 0x123456;
        CGridCellBase::GetSmoothColor(white, GV_BLINK_COLOR, c.step, c.steps, out);
        EXPECT_EQ(out, c.expected) << "step " << c.step << " of " << c.steps;
    }
}

TEST(GridCellColours, ChannelsKeepTheirLowEightBits) {
    // Rising channels: from 10 to 250 over 5 steps is +60 per step.
    COLORREF out = 0;
    CGridCellBase::GetSmoothColor(RGB(10, 250, 0), RGB(250, 10, 0), 4, 5, out);
    EXPECT_EQ(out, RGB(190, 70, 0));
}

// GetBlinkColor fades over five steps from the background to GV_BLINK_COLOR. If the two are equal
// the fade would not be visible, so the grey 0x7F7F7F takes the background's place as the start.
TEST(GridCellColours, BlinkFadesFromGreyWhenTheBackgroundIsTheBlinkColour) {
    EXPECT_EQ(CGridCellBase::GetBlinkColor(RGB(255, 255, 255), 5), GV_BLINK_COLOR);
    EXPECT_EQ(CGridCellBase::GetBlinkColor(RGB(255, 255, 255), 1), RGB(255, 255, 255));
    EXPECT_EQ(CGridCellBase::GetBlinkColor(GV_BLINK_COLOR, 1), 0x7F7F7FU);
    COLORREF mid = 0;
    // The middle step is worked out with GetSmoothColor, so both functions must agree on the five
    // steps. From the grey, red and green lose 31 per step and blue gains 27, which gives RGB(65,
    // 65, 181) at step 3.
    CGridCellBase::GetSmoothColor(0x7F7F7F, GV_BLINK_COLOR, 3, 5, mid);
    EXPECT_EQ(CGridCellBase::GetBlinkColor(GV_BLINK_COLOR, 3), mid);
}

// The second argument of SetBlinkText decides about an unchanged text: with true it is left alone,
// with false it blinks again. Starting a blink sets GVIS_BLINK and puts the step at 5, where
// GetBlinkColor gives the full blink colour.
TEST(GridCellBlink, SameTextBlinksOnlyWhenAskedTo) {
    CGridCell cell;
    cell.SetText("10.00");
    cell.SetBlinkText("10.00", true);
    EXPECT_EQ(cell.GetBlinkStep(), 0);
    EXPECT_EQ(cell.GetState() & GVIS_BLINK, 0U);

    cell.SetBlinkText("10.00", false);
    EXPECT_EQ(cell.GetBlinkStep(), 5);
    EXPECT_NE(cell.GetState() & GVIS_BLINK, 0U);

    cell.SetBlinkStep(2);
    cell.SetBlinkText("10.01", true);
    EXPECT_EQ(cell.GetBlinkStep(), 5);
    EXPECT_STREQ(cell.GetText(), "10.01");
    // The comparison is case-sensitive.
    cell.SetText("abc");
    // The call before left the step at 5. Without putting it to 0 here, the check below would hold
    // even if "abc" and "ABC" counted as equal.
    cell.SetBlinkStep(0);
    cell.SetBlinkText("ABC", true);
    EXPECT_EQ(cell.GetBlinkStep(), 5);
}

// Here the tip getters answer the cell's text, and setting a tip text or title does not change
// that. CGridCellSys differs: it hands back the tip text and title it was given.
TEST(GridCellTips, PlainCellsAnswerTheirTextWhateverTheTipSays) {
    CGridCell cell;
    cell.SetText("600000");
    cell.SetTipText("tip body");
    cell.SetTipTitle("tip title");
    EXPECT_STREQ(cell.GetTipText(), "600000");
    EXPECT_STREQ(cell.GetTipTitle(), "600000");
    CGridDefaultCell def;
    def.SetText("x");
    def.SetTipText("other");
    EXPECT_STREQ(def.GetTipText(), "x");
}

class CMeasuredDefaultCell : public CGridDefaultCell {
public:
    using CGridDefaultCell::MeasureDefaults;
};

TEST(GridDefaultCell, SizeAndMarginFallBackWithoutAScreen) {
    CMeasuredDefaultCell def;
    // The constructor has already measured the message font, so the call with no DC must overwrite
    // those values with the fixed fallback size and margin, not leave them in place.
    def.MeasureDefaults(nullptr);
    EXPECT_EQ(def.GetWidth(), 40);
    EXPECT_EQ(def.GetHeight(), 16);
    EXPECT_EQ(def.GetMargin(), 1U);
}

TEST(GridDefaultCell, ConstructionMeasuresTheMessageFont) {
    CGridDefaultCell def;
    EXPECT_EQ(def.GetFormat(), 0x824U);
    EXPECT_EQ(def.GetTextClr(), CLR_DEFAULT);
    EXPECT_EQ(def.GetBackClr(), CLR_DEFAULT);
    ASSERT_NE(def.GetFont(), nullptr);
    ASSERT_NE(def.GetFontObject(), nullptr);

    // The expected sizes are measured here with the cell's own font, because they depend on the
    // fonts of the machine. The margin is the width of one space; the height is that of the sample
    // plus 12.
    CDC screen;
    screen.Attach(::GetDC(nullptr));
    CSize space, sample;
    {
        // The inner block puts the old font back before the DC is given up. Detach then takes the
        // handle out of the wrapper, because a DC from GetDC must go back through ReleaseDC and
        // not be deleted.
        ScopedSelectObject keep(screen, *def.GetFontObject());
        space = screen.GetTextExtent(" ");
        sample = screen.GetTextExtent(" XXXXXXXXXX高度 ");
    }
    ::ReleaseDC(nullptr, screen.Detach());
    EXPECT_EQ(def.GetMargin(), static_cast<UINT>(space.cx));
    EXPECT_EQ(def.GetWidth(), sample.cx);
    EXPECT_EQ(def.GetHeight(), sample.cy + 12);

    // Null is ignored: the font and the size stay.
    const int width = def.GetWidth();
    def.SetFont(nullptr);
    EXPECT_NE(def.GetFont(), nullptr);
    EXPECT_EQ(def.GetWidth(), width);
}

// One default cell stands behind all cells of its kind, so data and state set on it have no effect
// and read back as 0. Style, width and height are kept; the extent of an empty cell is built from
// that width and height.
TEST(GridDefaultCell, DataAndStateAreNotStored) {
    CGridDefaultCell def;
    def.SetData(42);
    def.SetState(GVIS_SELECTED);
    EXPECT_EQ(def.GetData(), 0);
    EXPECT_EQ(def.GetState(), 0U);
    def.SetStyle(7);
    def.SetWidth(55);
    def.SetHeight(21);
    EXPECT_EQ(def.GetStyle(), 7U);
    EXPECT_EQ(def.GetWidth(), 55);
    EXPECT_EQ(def.GetHeight(), 21);
}

// The first flag of GetDefaultCell stands for a fixed row, the second for a fixed column. The
// corner (0, 0) is both, and takes the (TRUE, TRUE) cell rather than the row's or the column's.
TEST(GridCellDefaults, UnsetValuesComeFromTheDefaultCellOfTheKind) {
    CGridCtrl grid(3, 3, 1, 1);
    grid.GetDefaultCell(FALSE, FALSE)->SetFormat(0x826);
    grid.GetDefaultCell(TRUE, FALSE)->SetMargin(7);
    struct Case {
        int row, col;
        CGridCellBase* expected;
    } cases[] = {
        {0, 0, grid.GetDefaultCell(TRUE, TRUE)},
        {0, 1, grid.GetDefaultCell(TRUE, FALSE)},
        {1, 0, grid.GetDefaultCell(FALSE, TRUE)},
        {1, 1, grid.GetDefaultCell(FALSE, FALSE)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid.GetCell(c.row, c.col)->GetDefaultCell(), c.expected) << c.row << "," << c.col;

    CGridCellBase* normal = grid.GetCell(1, 1);
    // GV_FORMAT_DEFAULT marks the format as unset, so GetFormat goes on to the default cell.
    // DT_LEFT is 0 and still counts as a format of the cell's own: zero must not be taken for
    // unset.
    normal->SetFormat(GV_FORMAT_DEFAULT);
    EXPECT_EQ(normal->GetFormat(), 0x826U);
    normal->SetFormat(DT_LEFT);
    EXPECT_EQ(normal->GetFormat(), static_cast<DWORD>(DT_LEFT));
    EXPECT_EQ(grid.GetCell(0, 1)->GetMargin(), 7U);
    EXPECT_EQ(normal->GetFont(), grid.GetDefaultCell(FALSE, FALSE)->GetFont());
    EXPECT_EQ(normal->GetFontObject(), grid.GetDefaultCell(FALSE, FALSE)->GetFontObject());

    // Without a grid there is no default cell to ask, so the font getters answer null. Code that
    // measures or draws a cell has to allow for that.
    CGridCell orphan;
    EXPECT_EQ(orphan.GetDefaultCell(), nullptr);
    EXPECT_EQ(orphan.GetFont(), nullptr);
    EXPECT_EQ(orphan.GetFontObject(), nullptr);
}

LOGFONT GridTestFont(int height, const char* face = "SimSun") {
    LOGFONT lf;
    lf.lfHeight = height;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// Font objects are shared by the value of the LOGFONT: a and c get the same pointer, b gets
// another. A caller must not change or delete the object it receives, since other cells may be
// using it.
TEST(GridCellFonts, OneFontObjectPerDistinctLogfontThatOutlivesTheNextCall) {
    CGridCell a, b, c;
    LOGFONT small = GridTestFont(-12), large = GridTestFont(-20);
    a.SetFont(&small);
    b.SetFont(&large);
    c.SetFont(&small);

    CFont* fa = a.GetFontObject();
    CFont* fb = b.GetFontObject();
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(fb, nullptr);
    EXPECT_NE(fa, fb);
    EXPECT_EQ(c.GetFontObject(), fa);
    // Asking for another cell's font never replaces one already handed out.
    LOGFONT got;
    ASSERT_GT(fa->GetLogFont(&got), 0);
    EXPECT_EQ(got.lfHeight, -12);
    ASSERT_GT(fb->GetLogFont(&got), 0);
    EXPECT_EQ(got.lfHeight, -20);

    // Bytes after the face name's end do not make a different font.
    LOGFONT dirty = small;
    // "SimSun" ends at index 6, so this byte lies beyond the terminator. A lookup that compared
    // the whole structure byte by byte would make a second font object for the same face.
    dirty.lfFaceName[LF_FACESIZE - 2] = 'x';
    CGridCell d;
    d.SetFont(&dirty);
    EXPECT_EQ(d.GetFontObject(), fa);

    // On an ordinary cell null drops its own font, while a default cell ignores null. With no grid
    // to fall back to, this cell then has no font at all.
    a.SetFont(nullptr);
    EXPECT_TRUE(a.IsDefaultFont());
    EXPECT_EQ(a.GetFont(), nullptr);
}

// The sign of the height is dropped, two thirds are taken in integer division, and 12 is the lower
// limit; the result is stored as a negative height. So 19 gives 38 / 3 = 12 and 21 gives 14, while
// 12 gives 8 and is raised to 12.
TEST(GridCellFonts, MarkFontIsTwoThirdsButAtLeastTwelvePixels) {
    struct Case {
        int height, expected;
    } cases[] = {{12, -12}, {-12, -12}, {-18, -12}, {-19, -12}, {-21, -14}, {30, -20}};
    for (const Case& c : cases) {
        CGridCell cell;
        LOGFONT lf = GridTestFont(c.height);
        // Width, character set and face all differ from the expected ones, which shows that the
        // mark font takes none of them over from the cell's font.
        lf.lfWidth = 9;
        lf.lfCharSet = GB2312_CHARSET;
        cell.SetFont(&lf);
        CFont mark;
        ASSERT_TRUE(cell.InitDrawMarkFont(mark));
        LOGFONT got;
        mark.GetLogFont(&got);
        EXPECT_EQ(got.lfHeight, c.expected) << "height " << c.height;
        EXPECT_EQ(got.lfWidth, 0);
        EXPECT_EQ(got.lfCharSet, DEFAULT_CHARSET);
        EXPECT_STREQ(got.lfFaceName, "Tahoma");
    }
    CGridCell without_font;
    CFont mark;
    EXPECT_FALSE(without_font.InitDrawMarkFont(mark));
}

TEST(GridCellCopy, EveryValueIsReadFromTheSource) {
    CGridCtrl grid(2, 2, 1, 0);
    CGridCell source;
    source.SetGrid(&grid);
    source.SetText("股票");
    source.SetBlinkStep(3);
    source.SetImage(2);
    source.SetData(99);
    source.SetState(GVIS_READONLY | GVIS_SHOWTIP);
    source.SetFormat(DT_RIGHT);
    source.SetTextClr(RGB(1, 2, 3));
    source.SetBackClr(RGB(4, 5, 6));
    LOGFONT lf = GridTestFont(-15);
    source.SetFont(&lf);
    source.SetMargin(3);
    _GV_DRAWMARK_ITEM mark;
    mark.nMarkStyle = GV_DRAWMARK_BOTTOM;
    mark.crMark = RGB(9, 9, 9);
    mark.strMark = "R";
    source.SetDrawMarkItem(mark);

    CGridCell copy;
    // The cast picks the assignment that takes a CGridCellBase instead of a copy between two
    // CGridCell objects. That assignment has to fetch the values through the base interface, so a
    // property it forgot would show up below as unset.
    copy = static_cast<const CGridCellBase&>(source);
    EXPECT_EQ(copy.GetGrid(), &grid);
    EXPECT_STREQ(copy.GetText(), "股票");
    EXPECT_EQ(copy.GetBlinkStep(), 3);
    EXPECT_EQ(copy.GetImage(), 2);
    EXPECT_EQ(copy.GetData(), 99);
    EXPECT_EQ(copy.GetState(), GVIS_READONLY | GVIS_SHOWTIP);
    EXPECT_EQ(copy.GetFormat(), static_cast<DWORD>(DT_RIGHT));
    EXPECT_EQ(copy.GetTextClr(), RGB(1, 2, 3));
    EXPECT_EQ(copy.GetBackClr(), RGB(4, 5, 6));
    ASSERT_FALSE(copy.IsDefaultFont());
    EXPECT_NE(copy.GetFont(), source.GetFont());  // a copy, not a shared pointer
    EXPECT_EQ(copy.GetFont()->lfHeight, -15);
    EXPECT_EQ(copy.GetMargin(), 3U);
    EXPECT_EQ(copy.GetDrawMarkItem().nMarkStyle, GV_DRAWMARK_BOTTOM);
    EXPECT_EQ(copy.GetDrawMarkItem().strMark, "R");
    // A plain source's tip is its text.
    EXPECT_STREQ(copy.GetTipText(), "股票");

    // A source on the default font makes the copy drop its own.
    CGridCell plain;
    // The copy takes over the source's grid pointer as well, so this source needs the grid for the
    // last check to find it.
    plain.SetGrid(&grid);
    copy = static_cast<const CGridCellBase&>(plain);
    EXPECT_TRUE(copy.IsDefaultFont());

    copy = static_cast<const CGridCellBase&>(copy);  // self-assignment leaves it alone
    EXPECT_EQ(copy.GetGrid(), &grid);
}

TEST(GridCellReset, ClearsEverythingBackToUnset) {
    CGridCell cell;
    cell.SetText("x");
    cell.SetImage(1);
    cell.SetData(5);
    cell.SetState(GVIS_BLINK);
    cell.SetBlinkStep(4);
    cell.SetFormat(1);
    cell.SetMargin(4);
    cell.SetTextClr(1);
    cell.SetBackClr(2);
    LOGFONT lf = GridTestFont(-13);
    cell.SetFont(&lf);
    _GV_DRAWMARK_ITEM mark;
    mark.nMarkStyle = 1;
    mark.strMark = "m";
    cell.SetDrawMarkItem(mark);
    // The setters above gave values other than the unset ones, so a property that Reset skipped
    // would be noticed. With no grid, the getters answer the raw unset marks and no default cell
    // can hide them.
    cell.Reset();
    EXPECT_STREQ(cell.GetText(), "");
    EXPECT_EQ(cell.GetImage(), -1);
    EXPECT_EQ(cell.GetData(), 0);
    EXPECT_EQ(cell.GetState(), 0U);
    EXPECT_EQ(cell.GetBlinkStep(), 0);
    EXPECT_EQ(cell.GetFormat(), GV_FORMAT_DEFAULT);  // no grid: nothing to fall back to
    EXPECT_EQ(cell.GetTextClr(), CLR_DEFAULT);
    EXPECT_EQ(cell.GetBackClr(), CLR_DEFAULT);
    EXPECT_TRUE(cell.IsDefaultFont());
    EXPECT_EQ(cell.GetDrawMarkItem().nMarkStyle, 0);
    EXPECT_EQ(cell.GetDrawMarkItem().crMark, CLR_DEFAULT);
    EXPECT_TRUE(cell.GetDrawMarkItem().strMark.empty());
    EXPECT_EQ(cell.GetCompareFloat(), FLT_MAX);
}

TEST(GridCellState, EachTestReadsItsOwnBit) {
    CGridCell cell;
    struct Case {
        DWORD bit;
        BOOL (CGridCellBase::*test)() const;
    } cases[] = {
        {GVIS_FOCUSED, &CGridCellBase::IsFocused},        {GVIS_SELECTED, &CGridCellBase::IsSelected},
        {GVIS_DROPHILITED, &CGridCellBase::IsDropHighlighted}, {GVIS_READONLY, &CGridCellBase::IsReadOnly},
        {GVIS_FIXED, &CGridCellBase::IsFixed},            {GVIS_FIXEDROW, &CGridCellBase::IsFixedRow},
        {GVIS_FIXEDCOL, &CGridCellBase::IsFixedCol},      {GVIS_MODIFIED, &CGridCellBase::IsModified},
    };
    for (const Case& c : cases) {
        // SetState replaces the whole state, so one bit is set at a time and all eight tests are
        // run against it, 64 checks in total. It follows that GVIS_FIXEDROW alone does not make
        // IsFixed true; a heading that should answer both needs both bits.
        cell.SetState(c.bit);
        for (const Case& other : cases)
            EXPECT_EQ((cell.*other.test)() != 0, other.bit == c.bit) << std::hex << c.bit << " vs " << other.bit;
    }
}

TEST(GridCellExtent, EmptyTextGivesTheDefaultSizeAndFixedCellsOneMore) {
    GridHostFixture f(3, 3, 1, 1);
    CGridCellBase* normal = f.grid.GetCell(1, 1);
    CGridDefaultCell* def = static_cast<CGridDefaultCell*>(f.grid.GetDefaultCell(FALSE, FALSE));
    EXPECT_EQ(normal->GetTextExtent("", nullptr), CSize(def->GetWidth(), def->GetHeight()));
    EXPECT_EQ(normal->GetCellExtent(nullptr), CSize(def->GetWidth() + 1, def->GetHeight() + 1));
    CGridDefaultCell* fixed_def = static_cast<CGridDefaultCell*>(f.grid.GetDefaultCell(TRUE, FALSE));
    EXPECT_EQ(f.grid.GetCell(0, 1)->GetCellExtent(nullptr),
              CSize(fixed_def->GetWidth() + 2, fixed_def->GetHeight() + 2));

    // A longer text is wider, and the margin counts twice on each axis.
    normal->SetText("123456789012345678901234567890");
    normal->SetMargin(0);
    const CSize bare = normal->GetTextExtent(normal->GetText(), nullptr);
    normal->SetMargin(5);
    const CSize padded = normal->GetTextExtent(normal->GetText(), nullptr);
    EXPECT_EQ(padded.cx, bare.cx + 10);
    EXPECT_EQ(padded.cy, bare.cy + 10);

    // Vertical text swaps the axes and adds four margins to the height.
    LOGFONT lf = *normal->GetFont();
    lf.lfEscapement = 900;
    normal->SetFont(&lf);
    const CSize turned = normal->GetTextExtent(normal->GetText(), nullptr);
    EXPECT_EQ(turned.cx, padded.cy);
    EXPECT_EQ(turned.cy, padded.cx + 20);
}

TEST(GridCellExtent, MultiLineWordBreakMeasuresEveryLine) {
    GridHostFixture f(2, 2, 0, 0);
    CGridCellBase* cell = f.grid.GetCell(0, 0);
    cell->SetMargin(0);
    cell->SetFormat(DT_WORDBREAK);
    const CSize one = cell->GetTextExtent("WWWW", nullptr);
    const CSize two = cell->GetTextExtent("W\nWWWW", nullptr);
    // The widest line sets the width, here the second one, and the line break makes two lines. The
    // height check leaves one pixel of slack.
    EXPECT_EQ(two.cx, one.cx);
    EXPECT_GE(two.cy, 2 * one.cy - 1);
    cell->SetFormat(DT_WORDBREAK | DT_SINGLELINE);
    EXPECT_EQ(cell->GetTextExtent("WWWW", nullptr).cy, one.cy);
}

TEST(GridCellExtent, MarkTextWidensTheCell) {
    GridHostFixture f(2, 2, 0, 0);
    CGridCellBase* cell = f.grid.GetCell(0, 0);
    cell->SetText("12.5");
    const CSize without = cell->GetCellExtent(nullptr);
    // A mark counts only while its style is not 0. At the end the style goes back to 0 with the
    // text "XD" still in place, and the extent is empty again.
    EXPECT_EQ(cell->GetDrawMarkTextExtent(nullptr), CSize(0, 0));
    _GV_DRAWMARK_ITEM mark;
    mark.nMarkStyle = 1;
    mark.strMark = "XD";
    cell->SetDrawMarkItem(mark);
    const CSize mark_size = cell->GetDrawMarkTextExtent(nullptr);
    EXPECT_GT(mark_size.cx, 0);
    EXPECT_EQ(cell->GetCellExtent(nullptr).cx, without.cx + mark_size.cx);
    mark.nMarkStyle = 0;
    cell->SetDrawMarkItem(mark);
    EXPECT_EQ(cell->GetDrawMarkTextExtent(nullptr), CSize(0, 0));
}

// A memory DC of cx x cy pixels like the window `like`'s, drawing into `bitmap`.
void MakeCellCanvas(CWnd& like, CDC& dc, CBitmap& bitmap, int cx, int cy) {
    // The window's DC is the model for the bitmap too. A new memory DC holds a tiny monochrome
    // bitmap until another one is selected, so a bitmap made to match that DC would have no
    // colours to check.
    CClientDC screen(&like);
    dc.CreateCompatibleDC(&screen);
    bitmap.CreateCompatibleBitmap(&screen, cx, cy);
    dc.SelectObject(&bitmap);
}

// Draws one cell of a 1 x 1 grid into a memory DC prefilled with a marker colour.
class GridCellDrawTest : public ::testing::Test {
protected:
    static constexpr COLORREF kMarker = RGB(1, 2, 3);
    void SetUp() override {
        MakeCellCanvas(f.grid, mem, bitmap, 60, 30);
        mem.FillSolidRect(0, 0, 60, 30, kMarker);
        cell = f.grid.GetCell(0, 0);
        // With the frame off, the cases that set GVIS_FOCUSED test the fill alone.
        f.grid.SetFrameFocusCell(FALSE);
    }
    COLORREF Inside() { return mem.GetPixel(2, 2); }
    GridHostFixture f{1, 1, 0, 0};
    CDC mem;
    CBitmap bitmap;
    CGridCellBase* cell = nullptr;
};

TEST_F(GridCellDrawTest, BackgroundFollowsStateColourAndEraseFlag) {
    const COLORREF window = f.grid.GetTextBkColor();
    const CRect rect(0, 0, 49, 19);
    // No own colour: the default cell's background only when asked to erase.
    EXPECT_TRUE(cell->Draw(&mem, 0, 0, rect, FALSE));
    EXPECT_EQ(Inside(), kMarker);
    EXPECT_TRUE(cell->Draw(&mem, 0, 0, rect, TRUE));
    EXPECT_EQ(Inside(), window);
    // The rectangle is inclusive: the fill reaches its right and bottom edge, no further.
    EXPECT_EQ(mem.GetPixel(49, 19), window);
    EXPECT_EQ(mem.GetPixel(50, 20), kMarker);

    // An own colour always erases.
    mem.FillSolidRect(0, 0, 60, 30, kMarker);
    cell->SetBackClr(RGB(200, 100, 0));
    cell->Draw(&mem, 0, 0, rect, FALSE);
    EXPECT_EQ(Inside(), RGB(200, 100, 0));

    // The cell's own RGB(200, 100, 0) stays set for all the cases. Drop highlighting wins over
    // blinking, blinking over selection, and selection over the own colour. At blink steps 1 and 0
    // the fade is at its start, which is the own colour again.
    struct Case {
        DWORD state;
        int step;
        COLORREF expected;
    } cases[] = {
        {GVIS_SELECTED, 0, GetSysColor(COLOR_HIGHLIGHT)},
        {GVIS_BLINK, 5, GV_BLINK_COLOR},
        {GVIS_BLINK, 1, RGB(200, 100, 0)},
        {GVIS_BLINK, 0, RGB(200, 100, 0)},
        {GVIS_BLINK | GVIS_SELECTED, 5, GV_BLINK_COLOR},
        {GVIS_FOCUSED | GVIS_SELECTED, 0, GetSysColor(COLOR_HIGHLIGHT)},
        {GVIS_FOCUSED | GVIS_BLINK, 5, GV_BLINK_COLOR},
        {GVIS_DROPHILITED | GVIS_SELECTED | GVIS_BLINK, 5, GetSysColor(COLOR_HIGHLIGHT)},
    };
    for (const Case& c : cases) {
        mem.FillSolidRect(0, 0, 60, 30, kMarker);
        cell->SetState(c.state);
        cell->SetBlinkStep(c.step);
        cell->Draw(&mem, 0, 0, rect, TRUE);
        EXPECT_EQ(Inside(), c.expected) << std::hex << "state " << c.state << " step " << c.step;
    }
}

TEST_F(GridCellDrawTest, NothingIsDrawnWithoutGridDcOrArea) {
    const CRect rect(0, 0, 49, 19);
    EXPECT_FALSE(cell->Draw(nullptr, 0, 0, rect, TRUE));
    // A rectangle with equal left and right, or equal top and bottom, counts as empty, although
    // Draw fills up to and including the right and bottom edges of others.
    EXPECT_FALSE(cell->Draw(&mem, 0, 0, CRect(5, 5, 5, 19), TRUE));
    EXPECT_FALSE(cell->Draw(&mem, 0, 0, CRect(5, 5, 20, 5), TRUE));
    CGridCell orphan;
    EXPECT_FALSE(orphan.Draw(&mem, 0, 0, rect, TRUE));
    EXPECT_EQ(Inside(), kMarker);
    EXPECT_FALSE(orphan.PrintCell(&mem, 0, 0, rect));
}

TEST_F(GridCellDrawTest, FocusFrameUsesTheTextColour) {
    f.grid.SetFrameFocusCell(TRUE);
    cell->SetTextClr(RGB(0, 128, 0));
    cell->SetState(GVIS_FOCUSED);
    cell->Draw(&mem, 0, 0, CRect(0, 0, 49, 19), TRUE);
    EXPECT_EQ(mem.GetPixel(0, 10), RGB(0, 128, 0));
    EXPECT_EQ(Inside(), f.grid.GetTextBkColor());
}

// The rows [top, bottom) that hold pixels of `colour` inside `r`; {0, 0} when none.
std::pair<int, int> InkRows(CDC& dc, const CRect& r, COLORREF colour) {
    // A bottom of 0 also means that nothing was found yet: a row with ink sets it to y + 1, so top
    // is taken from the first such row only. One match settles a row, hence the break. Ink in rows
    // 4 to 9 gives {4, 10}.
    int top = 0, bottom = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (dc.GetPixel(x, y) == colour) {
                if (bottom == 0)
                    top = y;
                bottom = y + 1;
                break;
            }
    return {top, bottom};
}

TEST(GridCellDrawFont, OnlyAScreenDrawingTakesTheCellFont) {
    GridHostFixture f(1, 1, 0, 0);
    CGridCellSys themed;
    themed.SetGrid(&f.grid);
    LOGFONT big{};
    big.lfHeight = -60;
    std::strcpy(big.lfFaceName, "SimSun");
    const CRect rect(0, 0, 150, 90);
    CFont small;
    small.CreateFont(-12, 0, 0, 0, 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "SimSun");

    for (CGridCellBase* cell : {f.grid.GetCell(0, 0), static_cast<CGridCellBase*>(&themed)}) {
        const char* kind = cell->GetRuntimeClass()->m_lpszClassName;
        cell->SetFont(&big);
        cell->SetText("M");
        cell->SetFormat(DT_LEFT | DT_TOP | DT_SINGLELINE);
        cell->SetTextClr(RGB(0, 0, 0));
        cell->SetBackClr(RGB(255, 255, 255));

        CDC screen_dc;
        CBitmap bitmap;
        MakeCellCanvas(f.grid, screen_dc, bitmap, 160, 100);
        // The small font is selected first, so tall ink can only come from Draw putting the cell's
        // own font in its place. The limits of 30 and 16 rows lie between the two font sizes.
        screen_dc.SelectObject(&small);
        ASSERT_TRUE(cell->Draw(&screen_dc, 0, 0, rect, TRUE)) << kind;
        const auto [screen_top, screen_bottom] = InkRows(screen_dc, rect, RGB(0, 0, 0));
        EXPECT_GT(screen_bottom - screen_top, 30) << kind << ": the cell's own 60-pixel font";

        // A printer DC keeps the font its printing selected.
        CDC printer;
        ASSERT_TRUE(printer.Attach(qvp::CreatePrinterDC(qvp::PrinterSetup{})));
        DOCINFO doc;
        doc.lpszDocName = "cell";
        ASSERT_GT(StartDoc(printer.GetSafeHdc(), &doc), 0);
        ASSERT_GT(StartPage(printer.GetSafeHdc()), 0);
        // The cell still has its 60-pixel font here. On a printer DC the font already selected
        // must win, so the same letter has to come out less than 16 rows high.
        printer.SelectObject(&small);
        ASSERT_TRUE(cell->Draw(&printer, 0, 0, rect, TRUE)) << kind;
        const auto [print_top, print_bottom] = InkRows(printer, rect, RGB(0, 0, 0));
        EXPECT_GT(print_bottom - print_top, 0) << kind;
        EXPECT_LT(print_bottom - print_top, 16) << kind << ": the printer's own 12-pixel font";
        // Aborting discards the page, so the test leaves no print job behind.
        AbortDoc(printer.GetSafeHdc());
        printer.DeleteDC();
    }
}

TEST(GridCellEdit, AnOpenEditorGetsTheCharacterInsteadOfASecondEditor) {
    GridHostFixture f(2, 2, 0, 0);
    CGridCellBase* cell = f.grid.GetCell(1, 1);
    cell->SetText("12");
    ASSERT_TRUE(cell->Edit(1, 1, CRect(0, 0, 40, 16), CPoint(0, 0), 8, VK_LBUTTON));
    f.driver.RunUntilIdle();
    CWnd* editor = cell->GetEditWnd();
    ASSERT_TRUE(CInPlaceEdit::IsOpen(editor));
    // This call finds the editor open and passes the character on to it. The text is read without
    // running the message loop in between, so '7' must arrive within the call. The editor stays
    // the same window and its text grows from "12" to "127".
    EXPECT_TRUE(cell->Edit(1, 1, CRect(0, 0, 40, 16), CPoint(0, 0), 8, '7'));
    EXPECT_EQ(cell->GetEditWnd(), editor);
    EXPECT_EQ(editor->GetWindowText(), "127");
    EXPECT_TRUE(cell->IsEditing());
    // Ending takes two steps: EndEdit closes the editor, which is checked once the queued messages
    // have run, and after OnEndEdit the cell has neither the editing state nor the editor pointer.
    cell->EndEdit();
    f.driver.RunUntilIdle();
    EXPECT_FALSE(CInPlaceEdit::IsOpen(editor));
    cell->OnEndEdit();
    EXPECT_FALSE(cell->IsEditing());
    EXPECT_EQ(cell->GetEditWnd(), nullptr);
}

TEST(GridCellEdit, AnEditorThatCannotBeMadeLeavesTheCellNotEditing) {
    // A grid without a window: the editor has nothing to open on.
    CGridCtrl windowless(2, 2, 0, 0);
    CGridCellBase* cell = windowless.GetCell(1, 1);
    // When no editor can be made, Edit answers FALSE and must leave no editing state or window
    // pointer behind, or the cell would claim an editor that does not exist.
    EXPECT_FALSE(cell->Edit(1, 1, CRect(0, 0, 10, 10), CPoint(0, 0), 5, '1'));
    EXPECT_FALSE(cell->IsEditing());
    EXPECT_EQ(cell->GetEditWnd(), nullptr);
    cell->EndEdit();  // nothing to end
    // The base cell never edits and accepts any text.
    EXPECT_TRUE(cell->ValidateEdit("anything"));
}

TEST(GridCellNotify, SendsThroughItsGridOrNotAtAll) {
    GridHostFixture f(2, 2, 0, 0);
    EXPECT_EQ(f.grid.GetCell(1, 0)->SendMessageToParent(1, 0, NM_GRID_CLICK), 0);
    // A cell in a grid and one without both answer 0, so only the recorded notes show that a
    // message was sent. Row 1 and column 0 differ, so swapped arguments would be noticed.
    ASSERT_EQ(f.Notes(NM_GRID_CLICK).size(), 1U);
    EXPECT_EQ(f.Notes(NM_GRID_CLICK)[0].row, 1);
    EXPECT_EQ(f.Notes(NM_GRID_CLICK)[0].col, 0);
    CGridCell orphan;
    EXPECT_EQ(orphan.SendMessageToParent(0, 0, NM_GRID_CLICK), 0);
}

}  // namespace

namespace {

using qvgridtest::GridHostFixture;

TEST(GridCellImage, TextRectMovesPastAnImageTheGridHolds) {
    GridHostFixture f(2, 2, 0, 0);
    CImageList images;
    ASSERT_TRUE(images.Create(16, 12, ILC_COLOR32, 2, 1));
    CClientDC screen(&f.grid);
    // The list cuts this 32-pixel-wide bitmap into two images of 16, numbers 0 and 1. Image 2 in
    // the cases below is therefore the first one past the end.
    CBitmap picture;
    picture.CreateCompatibleBitmap(&screen, 32, 12);
    ASSERT_GE(images.Add(&picture, CLR_NONE), 0);
    CGridCellBase* cell = f.grid.GetCell(1, 1);
    cell->SetMargin(3);
    struct Case {
        CImageList* list;
        int image;
        int left;
    } cases[] = {{nullptr, 0, 10}, {&images, -1, 10}, {&images, 0, 10 + 3 + 16 + 1}, {&images, 1, 30},
                 {&images, 2, 10}};
    // The left edge moves only for an index the list holds, by the margin 3, the image width 16
    // and one more pixel: 10 + 20 = 30. GetTextRect answers TRUE without an image as well.
    for (const Case& c : cases) {
        f.grid.SetImageList(c.list);
        cell->SetImage(c.image);
        CRect rect(10, 10, 100, 30);
        EXPECT_TRUE(cell->GetTextRect(&rect));
        EXPECT_EQ(rect.left, c.left) << "image " << c.image;
    }
    // The cell grows by the image: its width, the margin once, and at least its height.
    f.grid.SetImageList(&images);
    cell->SetText("abc");
    cell->SetImage(-1);
    const CSize plain = cell->GetCellExtent(nullptr);
    cell->SetImage(0);
    const CSize with_image = cell->GetCellExtent(nullptr);
    EXPECT_EQ(with_image.cx, plain.cx + 16 + 3);
    EXPECT_EQ(with_image.cy, std::max(static_cast<int>(plain.cy), 12 + 6 + 1));
    // The image list was declared after the fixture and is destroyed before it, so the grid has to
    // let go of the list first.
    f.grid.SetImageList(nullptr);
}

// Prints one cell into a memory DC prefilled with a marker colour.
class GridCellPrintTest : public ::testing::Test {
protected:
    static constexpr COLORREF kMarker = RGB(1, 2, 3);
    void SetUp() override {
        MakeCellCanvas(f.grid, mem, bitmap, 60, 30);
    }
    COLORREF PrintAndLook(CGridCellBase* cell) {
        mem.FillSolidRect(0, 0, 60, 30, kMarker);
        EXPECT_TRUE(cell->PrintCell(&mem, 0, 0, CRect(0, 0, 49, 19)));
        return mem.GetPixel(30, 2);
    }
    GridHostFixture f{2, 2, 1, 0};
    CDC mem;
    CBitmap bitmap;
};

TEST_F(GridCellPrintTest, ShadedPrintingFillsOnlyWhatDiffersFromTheDefault) {
    CGridCellBase* normal = f.grid.GetCell(1, 1);
    CGridCellBase* heading = f.grid.GetCell(0, 1);
    f.grid.SetGridLines(GVL_NONE);
    EXPECT_EQ(PrintAndLook(normal), kMarker);  // default background: not printed
    // What counts is the colour, not whether one was set: an own background equal to the default
    // stays unprinted. On screen, an own colour is filled in any case.
    normal->SetBackClr(f.grid.GetTextBkColor());
    EXPECT_EQ(PrintAndLook(normal), kMarker);  // same as the default: not printed either
    normal->SetBackClr(RGB(200, 0, 0));
    EXPECT_EQ(PrintAndLook(normal), RGB(200, 0, 0));
    EXPECT_EQ(PrintAndLook(heading), f.grid.GetFixedBkColor());  // a fixed cell prints its default

    // Without shading neither the own colour nor the heading's background is filled, yet PrintCell
    // still answers TRUE. FALSE is the answer to an empty rectangle or a missing DC.
    f.grid.SetShadedPrintOut(FALSE);
    EXPECT_EQ(PrintAndLook(normal), kMarker);
    EXPECT_EQ(PrintAndLook(heading), kMarker);
    EXPECT_FALSE(normal->PrintCell(&mem, 0, 0, CRect(5, 5, 5, 5)));
    EXPECT_FALSE(normal->PrintCell(nullptr, 0, 0, CRect(0, 0, 49, 19)));
}

TEST(GridFont, SetFontReachesEveryDefaultCellAndGetFontAnswersTheNormalOne) {
    GridHostFixture f(2, 2, 1, 1);
    LOGFONT lf;
    lf.lfHeight = -19;
    std::strncpy(lf.lfFaceName, "SimHei", LF_FACESIZE - 1);
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    f.grid.SetFont(font, TRUE);
    for (BOOL row : {FALSE, TRUE})
        for (BOOL col : {FALSE, TRUE})
            EXPECT_EQ(f.grid.GetDefaultCell(row, col)->GetFont()->lfHeight, -19) << row << col;
    // WM_GETFONT must answer the handle of the shared font object that the normal default cell
    // uses, not that of a new font made for the call.
    const auto answered = reinterpret_cast<HFONT>(f.grid.SendMessage(WM_GETFONT));
    EXPECT_EQ(answered, f.grid.GetDefaultCell(FALSE, FALSE)->GetFontObject()->GetSafeHandle());
}

}  // namespace
