// The themed cell: theme look-ups at paint time, its drawing steps, measuring and editing.
#include "controls/grid/grid_cell_theme.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "controls/grid/grid_cell_draw_internal.h"
#include "controls/grid/grid_ctrl.h"
#include "platform/afx/wnd_dc.h"
#include "platform/ui/window.h"
#include "util/settings_functions.h"

namespace {

// Paints a themed cell in a fixed sequence: background, fixed frame, image, sort arrow, text or
// bar, border lines, marker dot. DrawThemed runs it, and a ThemedDrawStyle lets derived cells vary
// the look without repeating the steps. Colours left unset are looked up by key at each paint. The
// rectangle shrinks along the way: DrawFixedFrame and the margin inset it, and later steps count
// their pixel offsets from the result, so moving a step shifts lines and marks.
constexpr COLORREF kThemeMissing = 0xFFFFFF;        // what a theme look-up answers for no entry
constexpr COLORREF kThemeSelection = RGB(96, 96, 96);
constexpr COLORREF kThemeFixedFrame = RGB(96, 96, 96);
constexpr COLORREF kThemeMaskLine = RGB(176, 0, 0);
constexpr COLORREF kThemeMarkColor = RGB(208, 208, 16);
constexpr COLORREF kThemeNormalMarkColor = RGB(16, 208, 208);
constexpr COLORREF kThemeArrow = RGB(255, 0, 0);

COLORREF ThemeColor(const std::string& key) {
    return QV_GetSysColor(key, kThemeMissing);
}

}  // namespace

IMPLEMENT_DYNCREATE(CGridCellSys, CGridCellBase)

CGridCellSys::CGridCellSys() {
    CGridCellSys::Reset();
}

CGridCellSys::~CGridCellSys() = default;

CGridCellSys& CGridCellSys::operator=(const CGridCellSys& source) {
    if (this != &source)
        CGridCellBase::operator=(source);
    return *this;
}

LOGFONT CGridCellSys::DefaultLogFont() {
    LOGFONT lf{};
    // No store bound, or its fonts failed to load: the platform's font, never a null read.
    CFont* theme = QV_GetSysFont("");
    if (theme && theme->GetSafeHandle() && theme->GetLogFont(&lf))
        return lf;
    ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    return lf;
}

// The border mask, the line colour and the active marker are not touched here and survive a reset.
void CGridCellSys::Reset() {
    ResetStored(0x824, 1);
    // GetFontObject prefers this copy, so the theme font named by m_strFontKey is looked up only
    // after SetFont(nullptr) has freed it.
    m_plfFont = std::make_unique<LOGFONT>(DefaultLogFont());
    m_strTextClrKey = "Text";
    m_strBkClrKey = "ViewBk";
    m_strFontKey.clear();
}

CFont* CGridCellSys::GetFontObject() const {
    if (m_plfFont)
        return FontObjectFor(*m_plfFont);
    if (CFont* theme = QV_GetSysFont(m_strFontKey))
        return theme;
    return FontObjectFor(DefaultLogFont());
}

BOOL CGridCellSys::GetTextRect(RECT* rect) {
    CSize image;
    // The strip cut off at the right is the image, the margin and one pixel: 19 pixels for an
    // image 16 wide with margin 2.
    if (GridCellImageSize(GetGrid(), GetImage(), image))
        rect->right -= image.cx + static_cast<int>(GetMargin()) + 1;
    return TRUE;
}

CSize CGridCellSys::GetTextExtent(const char* text, CDC* dc) {
    CDC* window_dc = nullptr;
    // Only a DC borrowed here is kept in window_dc, so one passed in by the caller is never
    // released.
    if (!dc && m_pGrid && ::IsWindow(m_pGrid->GetSafeHwnd()))
        dc = window_dc = m_pGrid->GetDC();
    if (!dc)
        return CSize(0, 0);
    // No default-cell size for an empty text: it measures one line of the cell's font.
    const CSize size = MeasureTextExtent(text ? text : "", dc);
    if (window_dc)
        m_pGrid->ReleaseDC(window_dc);
    return size;
}

void CGridCellSys::DrawMaskLine(CDC* dc, bool vertical, int at, int from, int to, bool dotted) {
    const COLORREF color = m_crLine == GVCS_LINE_DEFAULT ? kThemeMaskLine : m_crLine;
    // Both ends are inclusive: from 5 to 9 fills five pixels, while the dotted form sets 6 and 8.
    // Dots sit on even co-ordinates whatever the start, so the dots of adjoining cells keep one
    // rhythm.
    if (!dotted) {
        if (vertical)
            dc->FillSolidRect(at, from, 1, to - from + 1, color);
        else
            dc->FillSolidRect(from, at, to - from + 1, 1, color);
        return;
    }
    for (int p = from; p <= to; ++p)
        if (p % 2 == 0)
            vertical ? dc->SetPixel(at, p, color) : dc->SetPixel(p, at, color);
}

void CGridCellSys::DrawBorderMask(CDC* dc, const CRect& work, bool fixed_right_edge, int row) {
    // The offsets undo the inset made by DrawThemed. A plain cell (0, 0, 100, 20) arrives as (2,
    // 2, 99, 19), so the right line at R + 1 falls on 100 and the bottom line at B + 1 on 20, the
    // cell's own edges.
    const int L = work.left, T = work.top, R = work.right, B = work.bottom;
    const UINT mask = m_nRectDrawFlag;
    // On each side the dotted line comes before the solid one, so the solid line covers it when
    // both bits are set.
    if (mask & GVCS_TOP_DOT)
        DrawMaskLine(dc, false, T - 1, L - 3, R + 3, true);
    if (mask & GVCS_TOP)
        DrawMaskLine(dc, false, T - 1, L - 3, R + 3, false);
    if (mask & GVCS_BOTTOM_DOT)
        DrawMaskLine(dc, false, B + 1, L - 2, R + 2, true);
    if (mask & GVCS_BOTTOM)
        DrawMaskLine(dc, false, B + 1, L - 3, R + 3, false);
    if (mask & GVCS_LEFT_DOT)
        DrawMaskLine(dc, true, L - 1, T - 2, B + 2, true);
    if (mask & GVCS_LEFT)
        DrawMaskLine(dc, true, L - 1, T - 2, B + 2, false);
    // A fixed cell of the themed normal grid puts its right line one pixel further out.
    const int right = fixed_right_edge ? R + 2 : R + 1;
    // In row 0 of the fixed normal cells the solid right line starts two pixels lower than in the
    // other rows.
    const int solid_top = fixed_right_edge ? (row == 0 ? T - 1 : T - 3) : T - 3;
    if (mask & GVCS_RIGHT_DOT)
        DrawMaskLine(dc, true, right, T - 2, B + 2, true);
    if (mask & GVCS_RIGHT)
        DrawMaskLine(dc, true, right, solid_top, B + 2, false);
}

void CGridCellSys::DrawPartial(CDC* dc, const CRect& rect, const CRect& client) {
    CGridCtrl* grid = GetGrid();
    // With the hide-text flag on, a black block replaces the cell and the mask lines run on the
    // edges of the rectangle itself, since no margin has been taken off here.
    if (grid->GetHideTextFlag()) {
        dc->FillSolidRect(rect.left, rect.top, rect.Width(), rect.Height() + 1, RGB(0, 0, 0));
        const UINT mask = m_nRectDrawFlag;
        auto line = [&](UINT dot, UINT solid, bool vertical, int at, int from, int to) {
            // One call per side: a solid bit wins over the dotted bit.
            if (mask & (dot | solid))
                DrawMaskLine(dc, vertical, at, from, to, (mask & solid) == 0);
        };
        line(GVCS_TOP_DOT, GVCS_TOP, false, rect.top, rect.left, rect.right);
        line(GVCS_BOTTOM_DOT, GVCS_BOTTOM, false, rect.bottom, rect.left, rect.right);
        line(GVCS_LEFT_DOT, GVCS_LEFT, true, rect.left, rect.top, rect.bottom);
        line(GVCS_RIGHT_DOT, GVCS_RIGHT, true, rect.right, rect.top, rect.bottom);
        return;
    }
    CRect fill(rect.left, rect.top, rect.right + 1, rect.bottom + 1);
    if (!(grid->GetGridLines() & GVL_VERT))
        fill.left -= 1;
    // An unset back colour fills with the theme background rather than the unset value.
    const COLORREF back = m_crBkClr != CLR_DEFAULT ? m_crBkClr : ThemeColor(m_strBkClrKey);
    dc->FillSolidRect(&fill, back);
    if (IsFixed()) {
        // DrawFixedFrame shrinks the rectangle it is given, so it gets a copy.
        CRect frame = rect;
        DrawFixedFrame(dc, frame, client, kThemeFixedFrame);
    }
}

void CGridCellSys::DrawFixedFrame(CDC* dc, CRect& rect, const CRect& client, COLORREF color) {
    CGridCtrl* grid = GetGrid();
    if (grid->GetGridLines() != GVL_NONE) {
        int left = rect.left, top = rect.top;
        if (grid->IsDrawFixedCellGridLineAsNormal()) {
            // The frame moves one pixel out to the left and up but stops at the client edge: a
            // left of 0 stays 0 instead of becoming -1.
            left = std::max(static_cast<int>(client.left), left - 1);
            top = std::max(static_cast<int>(client.top), top - 1);
        }
        GridCellLine(dc, color,
                          {POINT{left, top}, POINT{left, rect.bottom}, POINT{rect.right, rect.bottom},
                           POINT{rect.right, top}, POINT{left, top}});
    }
    // The inset happens even without grid lines, so the content of a fixed cell keeps its place
    // when the lines are switched off.
    rect.DeflateRect(1, 1);
}

void CGridCellSys::DrawSortArrow(CDC* dc, const CRect& rect) {
    const int w = static_cast<int>(GetTextExtent(GetText(), dc).cx);
    const DWORD format = GetFormat();
    // With fewer than 6 pixels left beside the text the arrow goes to the left edge. Otherwise, in
    // a cell from 0 to 100 with text 40 wide, x is 28 for centred, 57 for right-aligned and 43 for
    // left-aligned text.
    const bool narrow = rect.right - w - rect.left < 6;
    int x;
    if (narrow)
        x = rect.left + 3;
    else if (format & DT_CENTER)
        x = (rect.left + rect.right) / 2 - w / 2 - 2;
    else if (format & DT_RIGHT)
        x = rect.right - w - 3;
    else
        x = rect.left + w + 3;
    const bool ascending = GetGrid()->GetSortAscending() != FALSE;
    const int y0 = rect.top + 1;
    // The shaft is at most 18 pixels long and shorter in a low cell; the head sits at its top when
    // ascending and at its bottom when descending.
    const int y1 = std::min(ascending ? static_cast<int>(rect.bottom) : static_cast<int>(rect.bottom) - 1, y0 + 18);
    GridCellLine(dc, kThemeArrow, {POINT{x, y0}, POINT{x, y1}});
    GridCellLine(dc, kThemeArrow, {POINT{x + 1, y0}, POINT{x + 1, y1}});
    if (ascending) {
        const int head_left = narrow ? x - 3 : x - 2;
        GridCellLine(dc, kThemeArrow,
                          {POINT{x, y0}, POINT{head_left, y0 + 2}, POINT{x + 3, y0 + 2}, POINT{x + 1, y0}, POINT{x, y0}});
    } else {
        GridCellLine(dc, kThemeArrow,
                          {POINT{x, y1}, POINT{x - 2, y1 - 2}, POINT{x + 3, y1 - 2}, POINT{x + 1, y1}, POINT{x, y1}});
    }
}

void CGridCellSys::DrawTextAndMark(CDC* dc, CRect text_rect, COLORREF text_color, bool normal) {
    text_rect.right++;
    text_rect.bottom++;
    dc->SetTextColor(text_color);
    dc->SetBkMode(TRANSPARENT);
    const DWORD format = GetFormat();
    const bool left_aligned = !(format & (DT_RIGHT | DT_CENTER));
    const int mark_width = static_cast<int>(GetDrawMarkTextExtent(dc).cx);
    const _GV_DRAWMARK_ITEM& mark = GetDrawMarkItem();
    // Only a mark beside the text needs the text's width, and measuring costs about as much as
    // drawing: a board of plain cells skips it.
    const bool need_width = mark.nMarkStyle != GV_DRAWMARK_NONE || (left_aligned && mark_width > 0);
    const int text_width = need_width ? static_cast<int>(GetTextExtent(GetText(), dc).cx) : 0;
    CRect draw = text_rect;
    draw.right -= mark_width;
    // When the text does not fit beside the mark it gets the whole rectangle back: with 60 pixels,
    // a mark of 10 and a left-aligned text of 55, the 50 left over are too few, so the text is
    // drawn across all 60.
    if (draw.right < draw.left || (left_aligned && text_width > draw.Width()))
        draw = text_rect;

    // DrawText centres vertically only together with DT_SINGLELINE, so text that may wrap is
    // measured first and moved down by half the spare height: 24 pixels of text in 40 start 8
    // lower. The measuring call rewrites its rectangle, hence the copy.
    if (normal && (format & DT_VCENTER) && !(format & DT_SINGLELINE)) {
        CRect calc = draw;
        dc->DrawText(GetText(), -1, &calc, format | DT_NOPREFIX | DT_CALCRECT);
        if (calc.Height() + 1 < draw.Height())
            draw.top += (draw.Height() - calc.Height()) / 2;
    }
    if (!normal && std::strcmp(GetText(), "●") == 0) {
        // A lone dot is shown against an open one, so the pair reads as "on" at a glance. The
        // pair gets its whole width at the right edge: in half of it, whatever the alignment,
        // one of the two dots is cut.
        const char* pair = "○●";
        const int width = static_cast<int>(GetTextExtent(pair, dc).cx);
        if (draw.Width() > width)
            draw.left = draw.right - width;
        dc->DrawText(pair, -1, &draw, format | DT_NOPREFIX);
    } else {
        dc->DrawText(GetText(), -1, &draw, format | DT_NOPREFIX);
    }

    if (mark.nMarkStyle == GV_DRAWMARK_NONE)
        return;
    const int margin = static_cast<int>(GetMargin());
    CRect mark_rect(text_rect.left, text_rect.top - margin, text_rect.right, text_rect.bottom + margin);
    // The mark starts where the text ends. For centred text that end is worked out from the free
    // space: a draw area from 0 to 90 with text 50 wide leaves 20 on each side, so the mark starts
    // at 70.
    if (format & DT_CENTER)
        mark_rect.left = draw.right - (draw.right - text_width - draw.left) / 2;
    else if (format & DT_RIGHT)
        mark_rect.left = text_rect.right - mark_width;
    else
        mark_rect.left = text_rect.left + text_width;
    CFont font;
    InitDrawMarkFont(font);
    // Declared after the font so that it is destroyed first: GDI does not delete a font that is
    // still selected into a DC.
    ScopedSelectObject keep_font(dc->GetSafeHdc(), font.GetSafeHandle());
    const COLORREF default_mark = normal ? kThemeNormalMarkColor : kThemeMarkColor;
    const COLORREF old_color = dc->SetTextColor(mark.crMark == CLR_DEFAULT ? default_mark : mark.crMark);
    dc->DrawText(mark.strMark.c_str(), -1, &mark_rect,
                 DT_SINGLELINE | (mark.nMarkStyle == GV_DRAWMARK_BOTTOM ? DT_BOTTOM : 0));
    dc->SetTextColor(old_color);
}

void CGridCellSys::DrawNormalSortArrow(CDC* dc, const CRect& rect, CRect& text_rect) {
    const int w = static_cast<int>(GetTextExtent(GetText(), dc).cx);
    const DWORD format = GetFormat();
    int x;
    // The text rectangle is narrowed to stay clear of the arrow. In a cell from 0 to 100 with text
    // 40 wide, centred text starts no further left than 31, right-aligned text no further left
    // than 60, and left-aligned text ends by 40.
    if (format & DT_CENTER) {
        x = (rect.left + rect.right) / 2 - w / 2 - 2;
        text_rect.left = std::max(static_cast<int>(text_rect.left), x + 3);
    } else if (format & DT_RIGHT) {
        x = rect.right - w - 3;
        text_rect.left = std::max(static_cast<int>(text_rect.left), static_cast<int>(rect.right) - w);
    } else {
        x = rect.left + w + 3;
        text_rect.right = std::min(static_cast<int>(text_rect.right), static_cast<int>(rect.left) + w);
    }
    const int y0 = rect.top + 1;
    const int y1 = std::min(static_cast<int>(rect.bottom) - 1, y0 + 18);
    GridCellLine(dc, kThemeArrow, {POINT{x, y0}, POINT{x, y1}});
    GridCellLine(dc, kThemeArrow, {POINT{x + 1, y0}, POINT{x + 1, y1}});
    if (GetGrid()->GetSortAscending())
        GridCellLine(dc, kThemeArrow,
                          {POINT{x, y0}, POINT{x - 2, y0 + 2}, POINT{x + 3, y0 + 2}, POINT{x + 1, y0}, POINT{x, y0}});
    else
        GridCellLine(dc, kThemeArrow,
                          {POINT{x, y1}, POINT{x - 2, y1 - 2}, POINT{x + 3, y1 - 2}, POINT{x + 1, y1}, POINT{x, y1}});
}

void CGridCellSys::DrawBar(CDC* dc, CRect r, COLORREF color) {
    // Text that does not start with a number reads as 0, and values outside the range are clamped,
    // so "1.7" counts as 1.
    double value = std::strtod(GetText(), nullptr);
    value = std::clamp(value, 0.0, 1.0);
    // The bar takes the middle half of the height: 20 pixels leave 5 free above and below.
    const int quarter = r.Height() / 4;
    r.top += quarter;
    r.bottom -= quarter;
    const int width = r.Width();
    if (GetFormat() & DT_RIGHT)
        r.left = std::min(static_cast<int>(r.right) - static_cast<int>(width * (1 - value)), static_cast<int>(r.right) - 1);
    else
        r.right = std::max(static_cast<int>(r.left) + static_cast<int>(width * value), static_cast<int>(r.left) + 1);
    dc->FillSolidRect(&r, color);
}

BOOL CGridCellSys::Draw(CDC* dc, int row, int col, CRect rect, BOOL erase) {
    return DrawThemed(dc, row, col, rect, erase, ThemedDrawStyle());
}

BOOL CGridCellSys::DrawThemed(CDC* dc, int row, int col, CRect rect, BOOL erase, const ThemedDrawStyle& style) {
    CGridCtrl* grid = GetGrid();
    // DrawPartial, DrawFixedFrame and the sort arrows use the grid without a check of their own,
    // so this test must stay ahead of them.
    if (!grid || !dc || rect.Width() <= 0 || rect.Height() <= 0)
        return FALSE;
    // When the grid has lost the focus and does not keep its selection visible, selected and
    // focused cells are painted like ordinary ones.
    const bool active = ::GetFocus() == grid->GetSafeHwnd() || grid->IsShowSelectWhenLoseFocus();
    // A fixed cell takes the theme background at every paint, replacing a back colour set earlier.
    // This comes before DrawPartial, which reads the stored colour.
    if (IsFixed())
        SetBackClr(ThemeColor("ViewBk"));

    CRect client;
    grid->GetClientRect(&client);
    const bool partial = rect.left < client.left || rect.top < client.top || rect.right > client.right ||
                         rect.bottom > client.bottom;
    bool fragment = false;
    if (partial && !style.normal) {
        DrawPartial(dc, rect, client);
        return TRUE;
    }
    // A cut-off normal cell is drawn in full unless auto-hide is on. Then it becomes plain
    // background when the grid has no lines; with lines it goes on as a fragment, without text or
    // sort arrow.
    if (partial && grid->IsAutoHideFragmentaryCell()) {
        if (grid->GetGridLines() == GVL_NONE) {
            dc->FillSolidRect(rect.left - 1, rect.top, rect.Width() + 2, rect.Height() + 1, ThemeColor("ViewBk"));
            return TRUE;
        }
        fragment = true;
    }

    ScopedSaveDC saved(*dc);
    dc->SetBkMode(TRANSPARENT);
    COLORREF text = m_crFgClr != CLR_DEFAULT ? m_crFgClr : ThemeColor(m_strTextClrKey);
    // The style's colour outranks the cell's own, which outranks the theme entry.
    if (style.text_color != CLR_DEFAULT)
        text = style.text_color;
    COLORREF back = ThemeColor(m_strBkClrKey);
    if (m_crBkClr != CLR_DEFAULT) {
        back = m_crBkClr;
        // An own back colour has to be painted even if the caller asked for no erasing.
        erase = TRUE;
    }
    const bool selected = active && IsSelected();
    const bool focused = active && (IsFocused() || IsDropHighlighted());
    const bool underline_style = grid->GetDrawSelectedCellStyle() == 1;
    // In the underline style the background keeps its colour and only this line turns grey; on an
    // unselected cell it equals the background and cannot be seen.
    COLORREF underline = back;
    if (selected) {
        underline = kThemeSelection;
        if (!underline_style)
            back = kThemeSelection;
    }
    const bool blinking = (GetState() & GVIS_BLINK) && GetBlinkStep() > 0;
    // Worked out after the selection has changed the back colour, so the blink starts from the
    // colour really in use.
    const COLORREF blink = blinking ? GetBlinkColor(back, GetBlinkStep()) : back;
    // One pixel more at the right and bottom takes in the grid line's place.
    const CRect extended(rect.left, rect.top, rect.right + 1, rect.bottom + 1);
    auto fill_selected = [&](COLORREF color) {
        dc->FillSolidRect(&extended, color);
        if (underline_style)
            dc->FillSolidRect(extended.left, extended.bottom - 2, extended.Width(), 1, underline);
        dc->SetBkColor(color);
    };
    if (focused) {
        // On a focused cell the selection colour wins over blinking; a selected cell without the
        // focus does show the blink.
        if (selected) {
            erase = TRUE;
        } else if (blinking && !fragment) {
            back = blink;
            erase = TRUE;
        }
        if (erase)
            fill_selected(back);
        if (grid->GetFrameFocusCell() && grid->IsSelectable() && !underline_style) {
            CBrush frame(text);
            dc->FrameRect(grid->GetGridLines() != GVL_NONE ? &rect : &extended, &frame);
        }
    } else if (selected) {
        fill_selected(blinking ? blink : back);
    } else if (blinking) {
        dc->FillSolidRect(&extended, blink);
    } else if (erase) {
        dc->FillSolidRect(&extended, back);
    }

    if (IsFixed()) {
        // The rectangle goes in by reference and comes back one pixel smaller on each side, so the
        // frame has to precede all content.
        DrawFixedFrame(dc, rect, client, style.normal ? QV_GetSysColor("GridLine", kThemeFixedFrame) : kThemeFixedFrame);
        if (fragment)
            return FALSE;
    }
    if (CFont* font = GetFontObject(); font && !GridCellPrinting(dc))
        dc->SelectObject(font);
    const int margin = static_cast<int>(GetMargin());
    // With margin 2 a plain cell (0, 0, 100, 20) becomes (2, 2, 99, 19). DrawBorderMask relies on
    // exactly this inset.
    rect.DeflateRect(margin, margin);
    rect.right++;
    rect.bottom++;
    CRect text_rect = rect;
    GetTextRect(&text_rect);

    CSize image;
    if (GridCellImageSize(grid, GetImage(), image)) {
        CPoint at(rect.left + 1, rect.top + (rect.Height() - image.cy) / 2);
        // Beside centred or right-aligned text the image is centred in the strip GetTextRect cut
        // off: 16 in 19 leaves an offset of 1. Otherwise it stands at the left and the text starts
        // after it.
        if (GetFormat() & (DT_CENTER | DT_RIGHT))
            at.x = text_rect.right + (rect.right - text_rect.right - image.cx) / 2;
        else
            text_rect.left += image.cx + 1;
        grid->GetImageList()->Draw(dc, GetImage(), at, ILD_NORMAL);
    }
    // Must run before the text is drawn, because DrawNormalSortArrow narrows text_rect.
    if (!fragment && row == 0 && col == grid->GetSortColumn()) {
        if (style.normal)
            DrawNormalSortArrow(dc, rect, text_rect);
        else
            DrawSortArrow(dc, rect);
    }
    if (style.bar)
        DrawBar(dc, text_rect, text);
    else if (!fragment)
        DrawTextAndMark(dc, text_rect, text, style.normal);
    // Border lines follow the text so that they stay on top of it.
    DrawBorderMask(dc, rect, style.normal && IsFixed(), row);
    // The dot's offsets count from the inset rectangle: the initial -1 puts it one pixel outside
    // its top left corner.
    if (m_bParentActive)
        dc->FillSolidRect(rect.left + m_nActiveX, rect.top + m_nActiveY, 2, 2, m_crActive);
    return TRUE;
}
