// The abstract grid cell: state tests, blink colours, drawing, measuring and printing through
// the virtual accessors, and the shared font objects of the cell classes.
#include "controls/grid/grid_cell_base.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

#include "controls/grid/grid_cell.h"
#include "controls/grid/grid_cell_draw_internal.h"
#include "controls/grid/grid_ctrl.h"
#include "platform/afx/wnd_dc.h"
#include "platform/ui/window.h"

namespace {

// The key of a LOGFONT in the font table: every field, the face up to its terminator.
std::string GridCellFontKey(const LOGFONT& lf) {
    // The face is cut at its terminator because stray bytes behind it would otherwise give equal
    // fonts different keys. The length limit covers a face that fills the whole array.
    std::string key(reinterpret_cast<const char*>(&lf), offsetof(LOGFONT, lfFaceName));
    key.append(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    return key;
}

// The window DC of a cell's grid for measuring, released on scope exit; null without a window.
class GridCellMeasureDC {
public:
    explicit GridCellMeasureDC(CGridCtrl* grid) : grid_(grid) {
        if (grid_ && ::IsWindow(grid_->GetSafeHwnd()))
            dc_ = grid_->GetDC();
    }
    ~GridCellMeasureDC() {
        if (dc_)
            grid_->ReleaseDC(dc_);
    }
    // A copy would release the same DC a second time.
    GridCellMeasureDC(const GridCellMeasureDC&) = delete;
    GridCellMeasureDC& operator=(const GridCellMeasureDC&) = delete;
    CDC* get() const { return dc_; }

private:
    CGridCtrl* grid_;
    CDC* dc_ = nullptr;
};

}  // namespace

// The size is written only on success. With 10 images, index 9 is accepted, while 10 and negative
// indexes are refused.
bool GridCellImageSize(CGridCtrl* grid, int image, CSize& size) {
    CImageList* list = grid ? grid->GetImageList() : nullptr;
    if (!list || !list->GetSafeHandle() || image < 0 || image >= list->GetImageCount())
        return false;
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list->GetSafeHandle(), &cx, &cy);
    size = CSize(cx, cy);
    return true;
}

// Null drops the cell's own font, which is how a cell returns to its default. An existing LOGFONT
// is overwritten in place, so a pointer to it stays valid.
void GridCellKeepFont(std::unique_ptr<LOGFONT>& own, const LOGFONT* font) {
    if (!font) {
        own.reset();
        return;
    }
    if (!own)
        own = std::make_unique<LOGFONT>();
    *own = *font;
}

bool GridCellPrinting(CDC* dc) {
    return dc->GetDeviceCaps(TECHNOLOGY) == DT_RASPRINTER;
}

// The list must hold at least one point, since the first is read unchecked as the start. LineTo
// leaves out its end pixel, so the last point itself is not painted by the final segment.
void GridCellLine(CDC* dc, COLORREF color, std::initializer_list<POINT> points) {
    CPen pen(PS_SOLID, 1, color);
    // Declared after the pen, so the old pen is selected back before this one is deleted.
    ScopedSelectObject keep(*dc, pen);
    auto it = points.begin();
    dc->MoveTo(*it);
    for (++it; it != points.end(); ++it)
        dc->LineTo(*it);
}

IMPLEMENT_DYNAMIC(CGridCellBase, CObject)

CGridCellBase::CGridCellBase() = default;
CGridCellBase::~CGridCellBase() = default;

void CGridCellBase::SetDrawMarkItem(const _GV_DRAWMARK_ITEM& mark) {
    m_drawMark = mark;
}

void CGridCellBase::SetTipText(const char* text) {
    m_strTipText = text ? text : "";
}

void CGridCellBase::SetTipTitle(const char* title) {
    m_strTipTitle = title ? title : "";
}

void CGridCellBase::Reset() {
    m_nState = 0;
    m_nBlinkStep = 0;
    m_drawMark = _GV_DRAWMARK_ITEM();
}

// The grid picks the default cell by whether this cell lies in a fixed row, a fixed column, both
// or neither. Callers must expect null for a cell without a grid.
CGridCellBase* CGridCellBase::GetDefaultCell() const {
    CGridCtrl* grid = GetGrid();
    if (!grid)
        return nullptr;
    return grid->GetDefaultCell(IsFixedRow(), IsFixedCol());
}

// Copying goes through the accessors, so a source that falls back to its default cell hands over
// the resolved format and margin, which then count as set here. The font is the exception: a
// default font is passed as null, so that the copy keeps falling back.
CGridCellBase& CGridCellBase::operator=(const CGridCellBase& source) {
    if (this == &source)
        return *this;
    SetGrid(source.GetGrid());
    SetText(source.GetText());
    SetBlinkStep(source.GetBlinkStep());
    SetImage(source.GetImage());
    SetData(source.GetData());
    SetState(source.GetState());
    SetFormat(source.GetFormat());
    SetTextClr(source.GetTextClr());
    SetBackClr(source.GetBackClr());
    SetFont(source.IsDefaultFont() ? nullptr : source.GetFont());
    SetMargin(source.GetMargin());
    SetDrawMarkItem(source.GetDrawMarkItem());
    SetTipTitle(source.GetTipTitle());
    SetTipText(source.GetTipText());
    return *this;
}

// Step 1 gives `from` and step `steps` gives `to`; fewer than three steps, or a step out of range,
// also give `from`. For a channel going from 0 to 255 in 5 steps the increment is 255 / 4 = 63, so
// steps 2 to 4 give 63, 126 and 189.
void CGridCellBase::GetSmoothColor(COLORREF from, COLORREF to, int step, int steps, COLORREF& out) {
    if (steps < 3 || step < 1 || step > steps || step == 1) {
        out = from;
        return;
    }
    // The end colour is returned directly because the truncated increment would stop short of it:
    // 4 * 63 is 252, not 255.
    if (step == steps) {
        out = to;
        return;
    }
    auto channel = [&](int shift) {
        int a = static_cast<int>((from >> shift) & 0xFF);
        int b = static_cast<int>((to >> shift) & 0xFF);
        int delta = (b - a) / (steps - 1);
        return static_cast<COLORREF>((a + delta * (step - 1)) & 0xFF) << shift;
    };
    out = channel(0) | channel(8) | channel(16);
}

COLORREF CGridCellBase::GetBlinkColor(COLORREF back, int step) {
    // A background equal to the blink colour would show no change at all, so the fade starts from
    // mid-grey instead.
    COLORREF start = back == GV_BLINK_COLOR ? 0x7F7F7F : back;
    COLORREF out = start;
    GetSmoothColor(start, GV_BLINK_COLOR, step, GV_BLINK_STEPS, out);
    return out;
}

// The table owns the fonts and hands out one shared object per distinct LOGFONT, so callers must
// neither delete nor alter it. Entries are never removed, which keeps earlier pointers valid as
// the table grows.
CFont* CGridCellBase::FontObjectFor(const LOGFONT& font) {
    static std::map<std::string, std::unique_ptr<CFont>> fonts;
    std::unique_ptr<CFont>& slot = fonts[GridCellFontKey(font)];
    if (!slot) {
        slot = std::make_unique<CFont>();
        slot->CreateFontIndirect(&font);
    }
    return slot.get();
}

// Chooses the colours, fills the cell and passes the text colour back through `text`, also setting
// it on the DC. Without a default cell nothing is painted and the result is FALSE.
BOOL CGridCellBase::DrawBackground(CDC* dc, const CRect& rect, BOOL erase, COLORREF& text) {
    CGridCellBase* def = GetDefaultCell();
    if (!def)
        return FALSE;
    CGridCtrl* grid = GetGrid();
    text = GetTextClr() != CLR_DEFAULT ? GetTextClr() : def->GetTextClr();
    COLORREF back = def->GetBackClr();
    // A cell with its own background has to be filled even when the caller asked for no erase, or
    // its colour would not show.
    if (GetBackClr() != CLR_DEFAULT) {
        back = GetBackClr();
        erase = TRUE;
    }
    const bool blinking = (GetState() & GVIS_BLINK) && GetBlinkStep() > 0;
    const COLORREF blink = blinking ? GetBlinkColor(back, GetBlinkStep()) : back;
    // Fills leave out the right and bottom edges of a rectangle, so one pixel is added to cover
    // them.
    CRect extended(rect.left, rect.top, rect.right + 1, rect.bottom + 1);

    if (IsFocused() || IsDropHighlighted()) {
        // Under focus or a drop highlight, selection wins over blinking. In the plain selected
        // branch below it is the other way round: the blink colour fills the cell and only the
        // text takes the highlight colour.
        if (IsSelected()) {
            back = GetSysColor(COLOR_HIGHLIGHT);
            text = GetSysColor(COLOR_HIGHLIGHTTEXT);
            erase = TRUE;
        } else if (blinking) {
            back = blink;
            erase = TRUE;
        }
        if (erase)
            dc->FillSolidRect(&extended, back);
        // With grid lines on, the frame stays inside the narrower rectangle and so off the extra
        // pixel column and row.
        if (grid->GetFrameFocusCell()) {
            CBrush frame(text);
            dc->FrameRect(grid->GetGridLines() != GVL_NONE ? &rect : &extended, &frame);
        }
    } else if (IsSelected()) {
        dc->FillSolidRect(&extended, blinking ? blink : GetSysColor(COLOR_HIGHLIGHT));
        text = GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else if (blinking) {
        dc->FillSolidRect(&extended, blink);
    } else if (erase) {
        dc->FillSolidRect(&extended, back);
    }
    dc->SetTextColor(text);
    return TRUE;
}

// The header cells in line with the tracked focus cell look pressed in, the others raised. `rect`
// shrinks by one pixel on each side, so that what is drawn afterwards stays inside the edge.
void CGridCellBase::DrawFixedEdge(CDC* dc, CRect& rect, int row, int col) {
    CGridCtrl* grid = GetGrid();
    CCellID focus = grid->GetFocusCell();
    if (grid->GetTrackFocusCell() && grid->IsValid(focus) && (focus.row == row || focus.col == col)) {
        CRect extended(rect.left, rect.top, rect.right + 1, rect.bottom + 1);
        dc->DrawEdge(&extended, BDR_SUNKENINNER, BF_RECT);
    } else {
        GridCellLine(dc, GetSysColor(COLOR_3DHIGHLIGHT),
                     {POINT{rect.right, rect.top}, POINT{rect.left, rect.top}, POINT{rect.left, rect.bottom}});
        // Drawn after the highlight, so the shadow takes the top right corner, where both lines
        // start.
        GridCellLine(dc, GetSysColor(COLOR_3DDKSHADOW),
                     {POINT{rect.right, rect.top}, POINT{rect.right, rect.bottom}, POINT{rect.left, rect.bottom}});
    }
    rect.DeflateRect(1, 1);
}

void CGridCellBase::DrawSortMark(CDC* dc, CRect& rect, int col) {
    CGridCtrl* grid = GetGrid();
    if (col != grid->GetSortColumn())
        return;
    // The mark is sized from the font now selected in the DC, so this must run after DrawOpening.
    // With a text height of 16 and a rectangle 18 high, it is min(12, 14) = 12 pixels.
    int s = std::min(static_cast<int>(dc->GetTextExtent("M").cy) - 4, rect.Height() - 4);
    if (s <= 0 || s + rect.left >= rect.right)
        return;
    const LOGFONT* lf = GetFont();
    // Escapement counts tenths of a degree, so 900 is text turned by 90 degrees; the mark is then
    // centred across the cell.
    const bool vertical = lf && lf->lfEscapement == 900;
    const int left = vertical ? (rect.left + rect.right - s) / 2 : rect.left;
    const int top = rect.bottom - s - 2;
    auto outline = [&](int dx, COLORREF color) {
        int l = left + dx, t = top + dx;
        if (grid->GetSortAscending())
            GridCellLine(dc, color, {POINT{l + s / 2, t}, POINT{l + s, t + s}, POINT{l, t + s}, POINT{l + s / 2, t}});
        else
            GridCellLine(dc, color, {POINT{l, t}, POINT{l + s, t}, POINT{l + s / 2, t + s}, POINT{l, t}});
    };
    // The highlight goes first, one pixel down and right, so that the shadow outline lies on top
    // and gives the mark its relief.
    outline(1, GetSysColor(COLOR_3DHIGHLIGHT));
    outline(0, GetSysColor(COLOR_3DSHADOW));
    if (!vertical)
        rect.right -= s;
}

// The steps shared at the start of drawing: background, fixed edge, font, margins and image.
// `rect` is narrowed along the way and the caller goes on with what is left. The selected font is
// not put back here, so the caller must have saved the DC.
BOOL CGridCellBase::DrawOpening(CDC* dc, int row, int col, CRect& rect, BOOL erase_background,
                                COLORREF& text_color) {
    CGridCtrl* grid = GetGrid();
    if (!DrawBackground(dc, rect, erase_background, text_color))
        return FALSE;
    if (IsFixed())
        DrawFixedEdge(dc, rect, row, col);
    // On a raster printer the font already selected in the DC is kept.
    if (CFont* font = GetFontObject(); font && !GridCellPrinting(dc))
        dc->SelectObject(font);

    const UINT margin = GetMargin();
    // With a margin of 3, a rectangle of (0, 0, 100, 20) becomes (3, 3, 98, 18): the margin comes
    // off each side, then one pixel is given back at the right and bottom.
    rect.DeflateRect(static_cast<int>(margin), static_cast<int>(margin));
    rect.right++;
    rect.bottom++;

    CSize image;
    // An image larger than the remaining room is left out rather than drawn over the neighbouring
    // cells.
    if (GridCellImageSize(grid, GetImage(), image) && image.cx <= rect.Width() && image.cy <= rect.Height())
        grid->GetImageList()->Draw(dc, GetImage(), rect.TopLeft(), ILD_NORMAL);
    return TRUE;
}

BOOL CGridCellBase::Draw(CDC* dc, int row, int col, CRect rect, BOOL erase_background) {
    CGridCtrl* grid = GetGrid();
    if (!grid || !dc || rect.Width() <= 0 || rect.Height() <= 0)
        return FALSE;
    // Restores the font, colours and background mode on each way out, including the early return
    // below.
    ScopedSaveDC saved(*dc);
    dc->SetBkMode(TRANSPARENT);

    COLORREF text = 0;
    if (!DrawOpening(dc, row, col, rect, erase_background, text))
        return FALSE;

    if (row == 0)
        DrawSortMark(dc, rect, col);

    GetTextRect(&rect);
    rect.right++;
    rect.bottom++;
    // DT_NOPREFIX makes an ampersand in the text show as itself instead of underlining the next
    // letter.
    dc->DrawText(GetText(), -1, &rect, GetFormat() | DT_NOPREFIX);
    return TRUE;
}

BOOL CGridCellBase::GetTextRect(RECT* rect) {
    CSize image;
    // Text starts right of the image: a margin of 3 and a 16 pixel image move the left edge by 20.
    if (GridCellImageSize(GetGrid(), GetImage(), image))
        rect->left += static_cast<int>(GetMargin()) + image.cx + 1;
    return TRUE;
}

// Empty text, or no DC to measure with, gives the size of the default cell, or 0 x 0 when there is
// none. A window DC is borrowed from the grid only when the caller passes no DC, and it is held
// until the measuring is done.
CSize CGridCellBase::GetTextExtent(const char* text, CDC* dc) {
    CGridCtrl* grid = GetGrid();
    auto* def = dynamic_cast<CGridDefaultCell*>(GetDefaultCell());
    const CSize fallback = def ? CSize(def->GetWidth(), def->GetHeight()) : CSize(0, 0);
    if (!text || !*text)
        return fallback;
    GridCellMeasureDC window_dc(dc ? nullptr : grid);
    if (!dc)
        dc = window_dc.get();
    if (!dc)
        return fallback;
    return MeasureTextExtent(text, dc);
}

CSize CGridCellBase::MeasureTextExtent(const char* text, CDC* dc) {
    CFont* font = GetFontObject();
    ScopedSelectObject keep(dc->GetSafeHdc(), font ? font->GetSafeHandle() : nullptr);
    const DWORD format = GetFormat();
    CSize size;
    // Only the line breaks in the text itself count here. The widest line is found first, and
    // DrawText then computes the height at that width plus one, so that no line wraps by itself.
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
        int widest = 0;
        std::string_view all(text);
        // For "ab\ncd" the lines start at 0 and 3, and the next start, 6, lies past the size of 5
        // and ends the loop. Allowing a start equal to the size covers empty text after a final
        // line break.
        for (size_t start = 0; start <= all.size();) {
            size_t end = all.find('\n', start);
            if (end == std::string_view::npos)
                end = all.size();
            std::string line(all.substr(start, end - start));
            widest = std::max(widest, static_cast<int>(dc->GetTextExtent(line).cx));
            start = end + 1;
        }
        CRect calc(0, 0, widest + 1, 0);
        dc->DrawText(text, -1, &calc, format | DT_CALCRECT);
        size = CSize(calc.Width(), calc.Height());
    } else {
        size = dc->GetTextExtent(text, static_cast<int>(strlen(text)));
    }
    const int margin = static_cast<int>(GetMargin());
    size.cx += 2 * margin;
    size.cy += 2 * margin;
    const LOGFONT* lf = GetFont();
    // Text turned a quarter either way swaps width and height. A 40 x 12 text with margin 3 is 46
    // x 18, then 18 x 46, and with four more margins 18 x 58.
    if (lf && (lf->lfEscapement == 900 || lf->lfEscapement == -900)) {
        std::swap(size.cx, size.cy);
        size.cy += 4 * margin;
    }
    return size;
}

// Adds up what sits side by side, namely text, mark and image, and takes the tallest of text and
// image for the height. A 46 x 18 text extent with margin 3, a 16 x 16 image and no mark gives 65
// x 22, then 66 x 23, or 67 x 24 for a fixed cell.
CSize CGridCellBase::GetCellExtent(CDC* dc) {
    const CSize text = GetTextExtent(GetText(), dc);
    CSize size = text;
    size.cx += GetDrawMarkTextExtent(dc).cx;
    CSize image;
    if (GridCellImageSize(GetGrid(), GetImage(), image)) {
        const int margin = static_cast<int>(GetMargin());
        size.cx += image.cx;
        // A gap between image and text is added only if the text extent is wider than its two
        // margins.
        if (text.cx > 2 * margin)
            size.cx += margin;
        size.cy = std::max(static_cast<int>(size.cy), static_cast<int>(image.cy) + 2 * margin);
    }
    size.cx += 1;
    size.cy += 1;
    if (IsFixed()) {
        size.cx += 1;
        size.cy += 1;
    }
    return size;
}

// Derives the mark font from the cell's own font at two thirds of its height, but never below 12.
// A height of 24 gives 16, while 15 gives 10 and is raised to 12. Without a usable cell font it
// returns FALSE and leaves `font` as it was.
BOOL CGridCellBase::InitDrawMarkFont(CFont& font) const {
    CFont* own = GetFontObject();
    if (!own || !own->GetSafeHandle())
        return FALSE;
    LOGFONT lf;
    own->GetLogFont(&lf);
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::strncpy(lf.lfFaceName, "Tahoma", LF_FACESIZE - 1);
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfWidth = 0;
    // A negative lfHeight asks for character height rather than cell height, hence the sign and
    // the reversed comparison below.
    lf.lfHeight = -(std::abs(static_cast<int>(lf.lfHeight)) * 2 / 3);
    if (lf.lfHeight >= -11)
        lf.lfHeight = -12;
    font.DeleteObject();
    return font.CreateFontIndirect(&lf);
}

CSize CGridCellBase::GetDrawMarkTextExtent(CDC* dc) {
    const _GV_DRAWMARK_ITEM& mark = GetDrawMarkItem();
    if (mark.nMarkStyle == GV_DRAWMARK_NONE || mark.strMark.empty())
        return CSize(0, 0);
    GridCellMeasureDC window_dc(dc ? nullptr : GetGrid());
    if (!dc)
        dc = window_dc.get();
    if (!dc)
        return CSize(0, 0);
    CFont font;
    InitDrawMarkFont(font);
    // Declared after the font, so it is deselected before its destructor deletes it.
    ScopedSelectObject keep(dc->GetSafeHdc(), font.GetSafeHandle());
    return dc->GetTextExtent(mark.strMark);
}

// The base cell has no editor, so a request to edit is refused; cell kinds that can be edited
// override this.
BOOL CGridCellBase::Edit(int, int, CRect, CPoint, UINT, UINT) {
    return FALSE;
}

BOOL CGridCellBase::ValidateEdit(const char*) {
    return TRUE;
}

BOOL CGridCellBase::OnSetCursor() {
    ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
    return TRUE;
}

LRESULT CGridCellBase::SendMessageToParent(int row, int col, int code) {
    CGridCtrl* grid = GetGrid();
    return grid ? grid->SendMessageToParent(row, col, code, 0, 0) : 0;
}

BOOL CGridCellBase::PrintCell(CDC* dc, int row, int col, CRect rect) {
    (void)row;
    (void)col;
    CGridCtrl* grid = GetGrid();
    if (!grid || !dc || rect.IsRectEmpty())
        return FALSE;
    ScopedSaveDC saved(*dc);
    dc->SetBkMode(TRANSPARENT);

    if (grid->GetShadedPrintOut()) {
        CGridCellBase* def = GetDefaultCell();
        if (!def)
            return FALSE;
        // CLR_DEFAULT stands for no fill. Fixed cells take their own colour or the default one,
        // while other cells are filled only if their own colour differs from the default, which
        // leaves ordinary cells as bare paper.
        COLORREF back = CLR_DEFAULT;
        if (IsFixed())
            back = GetBackClr() != CLR_DEFAULT ? GetBackClr() : def->GetBackClr();
        else if (GetBackClr() != CLR_DEFAULT && GetBackClr() != def->GetBackClr())
            back = GetBackClr();
        COLORREF text = GetBackClr() != CLR_DEFAULT ? GetTextClr() : def->GetTextClr();
        if (text == CLR_DEFAULT)
            text = def->GetTextClr();
        // On a two-colour device with no fill, each channel is scaled down by its brightness
        // weight, which darkens light text against the paper: white becomes (76, 150, 28).
        if (dc->GetDeviceCaps(NUMCOLORS) == 2 && back == CLR_DEFAULT) {
            text = RGB(static_cast<int>(GetRValue(text) * 0.30), static_cast<int>(GetGValue(text) * 0.59),
                       static_cast<int>(GetBValue(text) * 0.11));
        }
        if (back != CLR_DEFAULT) {
            CRect fill(rect.left, rect.top, rect.right + 1, rect.bottom + 1);
            dc->FillSolidRect(&fill, back);
        }
        dc->SetTextColor(text);
    } else {
        // Without shading all text prints black, whatever the cell's colours are.
        dc->SetTextColor(RGB(0, 0, 0));
    }

    if (CFont* font = GetFontObject())
        dc->SelectObject(font);
    // The raised edge is printed only for fixed cells, and only while the grid shows lines.
    if (grid->GetGridLines() != GVL_NONE && IsFixed()) {
        GridCellLine(dc, GetSysColor(COLOR_3DHIGHLIGHT),
                     {POINT{rect.right, rect.top}, POINT{rect.left, rect.top}, POINT{rect.left, rect.bottom}});
        GridCellLine(dc, GetSysColor(COLOR_3DDKSHADOW),
                     {POINT{rect.right, rect.top}, POINT{rect.right, rect.bottom}, POINT{rect.left, rect.bottom}});
        rect.DeflateRect(1, 1);
    }
    const int margin = static_cast<int>(GetMargin());
    // Only the left and right margins are taken off, so the text keeps the full height of the
    // cell.
    rect.DeflateRect(margin, 0);
    CSize image;
    if (GridCellImageSize(grid, GetImage(), image)) {
        grid->GetImageList()->Draw(dc, GetImage(), rect.TopLeft(), ILD_NORMAL);
        // The text moves past the image and one more margin; a 16 pixel image with margin 3 shifts
        // it by 19.
        rect.left += image.cx + margin;
    }
    dc->DrawText(GetText(), -1, &rect, GetFormat() | DT_NOPREFIX);
    return TRUE;
}
