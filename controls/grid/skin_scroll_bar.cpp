// The skinned scroll bar: layout of its five parts, skin drawing, the SBM_* answers, repeat and
// thumb drag.
#include "controls/grid/skin_scroll_bar.h"

#include <algorithm>
#include <memory>

#include "controls/layout/library_module_internal.h"
#include "platform/afx/wnd_dc.h"
#include "platform/sys/path.h"

// Draws a scroll bar from a skin bitmap, answers the SBM_* messages and reports scrolling to the
// parent. m_si holds the range, page and position. RecalcPosition turns it into the five lengths
// in m_nParts, which hit testing, drawing and dragging all read. During a thumb drag the mouse
// writes the two shaft lengths directly and CalculateTrackPos converts them back to a position; on
// release the layout is taken from m_si again. The bar does not change its own position when the
// user scrolls: it moves when the parent answers with a new one.
const UINT SWRM_SCROLLBARCTRL = RegisterWindowMessage("SWRM_SCROLLBARCTRL");

namespace {

// Rounding as the bar has always done it: add a half and truncate.
int SkinBarRound(double v) {
    return static_cast<int>(v + 0.5);
}

// The part a press on `part` repeats, as a scroll code.
UINT SkinBarCodeOf(int part) {
    switch (part) {
        case CSScrollBar::PART_ARROW1:
            return SB_LINEUP;
        case CSScrollBar::PART_SHAFT1:
            return SB_PAGEUP;
        case CSScrollBar::PART_SHAFT2:
            return SB_PAGEDOWN;
        default:
            return SB_LINEDOWN;
    }
}

std::string SkinBarFilePath(const char* name) {
    std::string path(name);
    // A name without a leading slash or backslash is looked up in the program directory.
    const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
    return qvp::ResolvePath(absolute ? path : qvp::ProgramDir() + "/" + path);
}

}  // namespace

CSScrollBar::CSScrollBar() {
    // 28 is the size of SCROLLINFO, seven fields of 4 bytes.
    m_si.cbSize = 28;
}

CSScrollBar::~CSScrollBar() {
    // Destroyed while still attached, so that the stock bar under it sees its WM_NCDESTROY and
    // frees what it keeps for the window.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    delete m_pSkin;
}

BOOL CSScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // Set before the window is made, because messages already arrive during creation. The cast
    // keeps the low word, where the control's own style bits are.
    m_wStyle = static_cast<WORD>(style);
    if (!CScrollBar::Create(style, rect, parent, id))
        return FALSE;
    SizeToContent();
    return TRUE;
}

void CSScrollBar::PreSubclassWindow() {
    // A bar attached to an existing window does not pass through Create, so the style is read from
    // the window here.
    m_wStyle = static_cast<WORD>(GetStyle());
    CScrollBar::PreSubclassWindow();
}

BOOL CSScrollBar::SetCtrlBitmap(const char* name, BOOL from_file) {
    // The old skin goes first, so after a failed load the bar has no skin and cell sizes of 0. A
    // null name does just this and counts as success.
    delete m_pSkin;
    m_pSkin = nullptr;
    m_nCellWidth = m_nCellHeight = 0;
    if (!name)
        return TRUE;
    auto skin = std::make_unique<CBitmap>();
    if (from_file) {
        auto* handle = static_cast<HBITMAP>(LoadImage(nullptr, SkinBarFilePath(name).c_str(), IMAGE_BITMAP, 0,
                                                      0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
        if (!handle)
            return FALSE;
        skin->Attach(handle);
    } else if (!skin->LoadBitmap(name)) {
        return FALSE;
    }
    BITMAP bm;
    if (!skin->GetBitmap(&bm))
        return FALSE;
    // The bar takes ownership only when the size is known; on the earlier returns the unique_ptr
    // frees the bitmap.
    m_pSkin = skin.release();
    // The skin is a grid of 5 columns (first arrow, second arrow, thumb, shaft, gripper) and 4
    // rows (normal, hot, pressed, disabled). A bitmap of 80 by 64 gives cells of 16 by 16.
    m_nCellWidth = bm.bmWidth / 5;
    m_nCellHeight = bm.bmHeight / 4;
    if (m_hWnd) {
        // Laid out here explicitly, because SizeToContent does nothing when the breadth already
        // fits, and then no WM_SIZE would bring the new layout.
        RecalcPosition();
        SizeToContent();
        Invalidate(TRUE);
    }
    return TRUE;
}

int CSScrollBar::GetCtrlBreadth() const {
    int breadth = m_pSkin ? (IsVert() ? m_nCellWidth : m_nCellHeight) : 20;
    // The border takes one pixel on each side, so a cell of 16 makes a breadth of 18.
    return HasBorder() ? breadth + 2 : breadth;
}

// Changes the breadth to fit the skin and keeps the length and place the owner gave the bar.
void CSScrollBar::SizeToContent() {
    if (!m_pSkin || !m_hWnd)
        return;
    CRect r;
    GetWindowRect(&r);
    const int w = IsVert() ? GetCtrlBreadth() : r.Width();
    const int h = IsVert() ? r.Height() : GetCtrlBreadth();
    if (w != r.Width() || h != r.Height())
        SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Divides the length among the arrows, shafts and thumb. All parts start at 0, so each early
// return leaves the parts it did not set empty, and empty parts are neither hit nor drawn.
void CSScrollBar::RecalcPosition() {
    std::fill(std::begin(m_nParts), std::end(m_nParts), 0);
    if (!m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    int length = IsVert() ? client.Height() : client.Width();
    if (HasBorder())
        length -= 2;
    if (length <= 0)
        return;
    const int a = ArrowLength();
    // With no room between the arrows they share the whole length: 25 is split into 12 and 13.
    if (2 * a >= length) {
        m_nParts[PART_ARROW1] = length / 2;
        m_nParts[PART_ARROW2] = length - length / 2;
        return;
    }
    m_nParts[PART_ARROW1] = m_nParts[PART_ARROW2] = a;
    const int shaft = length - 2 * a;
    int thumb = a;
    if (m_si.nPage != 0) {
        const auto span = static_cast<uint32_t>(m_si.nMax - m_si.nMin + 1);
        // The thumb takes the page's share of the range, but at least 8 pixels. A range of 0 to 99
        // with page 20 on a shaft of 150 gives 30. A page of 0 has no share and keeps a thumb as
        // long as an arrow.
        thumb = std::max(8, SkinBarRound(static_cast<double>(m_si.nPage) / span * shaft));
    }
    if (shaft < thumb) {
        // When the thumb does not fit it is left out, and the first shaft covers the whole gap.
        // OnLButtonDown therefore checks the thumb's length before it lets a shaft scroll.
        m_nParts[PART_SHAFT1] = shaft;
        return;
    }
    m_nParts[PART_THUMB] = thumb;
    if (shaft == thumb)
        return;
    const int rest = shaft - thumb;
    const int page_less = std::max(static_cast<int>(m_si.nPage) - 1, 0);
    const long long g = static_cast<long long>(m_si.nPos) - m_si.nMin;
    // g is the distance from the start and h the distance to the last reachable position, nMax -
    // (nPage - 1). For 0 to 99, page 20 and position 40 both are 40, so a rest of 120 is split
    // into 60 and 60.
    const long long h = static_cast<long long>(m_si.nMax) - m_si.nPos - page_less;
    // There is nothing to scroll, and the division below would be zero by zero.
    if (g == 0 && h == 0) {
        m_nParts[PART_SHAFT2] = rest;
        return;
    }
    m_nParts[PART_SHAFT1] = SkinBarRound(static_cast<double>(g) / static_cast<double>(g + h) * rest);
    // Taken as the remainder and not rounded on its own, so that the parts add up to exactly the
    // bar's length.
    m_nParts[PART_SHAFT2] = rest - m_nParts[PART_SHAFT1];
}

// Finds the start by adding up the parts that come before this one on screen. The part must be 0
// to 4, as it indexes m_nParts; DrawComponent checks that before it calls.
CRect CSScrollBar::PartRect(int part) const {
    CRect client;
    GetClientRect(&client);
    const int inset = HasBorder() ? 1 : 0;
    int start = inset;
    // The second arrow comes after the thumb, which lies between the shafts.
    static constexpr int order[5] = {PART_ARROW1, PART_SHAFT1, PART_THUMB, PART_SHAFT2, PART_ARROW2};
    for (int p : order) {
        if (p == part)
            break;
        start += m_nParts[p];
    }
    const int length = m_nParts[part];
    if (IsVert())
        return {inset, start, client.right - inset, start + length};
    return {start, inset, start + length, client.bottom - inset};
}

int CSScrollBar::HitTestCtrl(CPoint point) const {
    CRect client;
    GetClientRect(&client);
    // The border belongs to no part, so a point on it gives PART_NONE.
    if (HasBorder())
        client.DeflateRect(1, 1);
    if (client.IsRectEmpty() || !client.PtInRect(point))
        return PART_NONE;
    int along = Along(point) - (HasBorder() ? 1 : 0);
    for (int part = 0; part < 5; ++part) {
        if (m_nParts[part] == 0)
            continue;
        if (along < m_nParts[part])
            return part;
        along -= m_nParts[part];
    }
    return PART_NONE;
}

// Only invalidates the part; the drawing follows with the next WM_PAINT. Numbers outside 0 to 4
// are dropped, as the two setters below pass on PART_NONE as well.
void CSScrollBar::DrawComponent(int part) {
    if (part < 0 || part > 4 || !m_hWnd)
        return;
    CRect r = PartRect(part);
    if (!r.IsRectEmpty())
        InvalidateRect(&r, FALSE);
}

void CSScrollBar::SetHotIndex(int part) {
    if (m_nHot == part)
        return;
    const int old = m_nHot;
    // The new value is stored before both parts are invalidated, because SkinRow picks the picture
    // from it when they are painted.
    m_nHot = part;
    DrawComponent(old);
    DrawComponent(part);
}

void CSScrollBar::SetDownIndex(int part) {
    if (m_nDown == part)
        return;
    const int old = m_nDown;
    m_nDown = part;
    DrawComponent(old);
    DrawComponent(part);
}

void CSScrollBar::SendScrollMessage(UINT code, int position) {
    HWND parent = ::GetParent(m_hWnd);
    if (!parent)
        return;
    // The position travels in the upper 16 bits of wParam, so 70000 arrives as 4464. A parent with
    // a larger range can ask for nTrackPos with SBM_GETSCROLLINFO, which has all 32 bits.
    const bool with_pos = code == SB_THUMBPOSITION || code == SB_THUMBTRACK;
    ::SendMessage(parent, IsVert() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, with_pos ? position : 0),
                  reinterpret_cast<LPARAM>(m_hWnd));
}

// The reverse of the layout: the first shaft's share of the free length at the press, applied to
// the reachable range. With shafts of 60 and 60 at the press and a range of 80 from 0, a first
// shaft of 60 gives 40. With no free length the result is nMin.
int CSScrollBar::CalculateTrackPos() const {
    const int sum = m_nDragShaft1 + m_nDragShaft2;
    const double ratio = sum == 0 ? 0.0 : static_cast<double>(m_nParts[PART_SHAFT1]) / sum;
    const int range = m_si.nMax - m_si.nMin - std::max(static_cast<int>(m_si.nPage) - 1, 0);
    return static_cast<int>(ratio * range + m_si.nMin + 0.5);
}

// The order matters: the page is limited by the corrected range, and the position by both. For 0
// to 99 with page 20, a position of 95 becomes 80, the last one that still shows a full page.
void CSScrollBar::ValidateScrollInfo(SCROLLINFO& si) const {
    if (si.nMax < si.nMin)
        si.nMax = si.nMin;
    // The range is capped so that nMax - nMin fits in an int, and the difference is taken in 64
    // bits because it could overflow before the cap.
    if (static_cast<long long>(si.nMax) - si.nMin > 0x7FFFFFFFLL)
        si.nMax = static_cast<int>(static_cast<long long>(si.nMin) + 0x7FFFFFFF);
    const auto span = static_cast<UINT>(static_cast<long long>(si.nMax) - si.nMin + 1);
    if (si.nPage > span)
        si.nPage = span;
    if (si.nPos < si.nMin)
        si.nPos = si.nMin;
    const int top = si.nMax - std::max(static_cast<int>(si.nPage) - 1, 0);
    if (si.nPos > top)
        si.nPos = top;
}

LRESULT CSScrollBar::OnSetScrollInfo(BOOL redraw, const SCROLLINFO* info) {
    if (!info)
        return m_si.nPos;
    // The changes go into a copy that starts from the current values, so fields not named in fMask
    // stay as they are and the result can be compared with m_si.
    SCROLLINFO si = m_si;
    if (info->fMask & SIF_POS)
        si.nPos = info->nPos;
    if (info->fMask & SIF_PAGE)
        si.nPage = info->nPage;
    if (info->fMask & SIF_RANGE)
        si.nMin = info->nMin, si.nMax = info->nMax;
    ValidateScrollInfo(si);
    const bool changed =
        si.nMin != m_si.nMin || si.nMax != m_si.nMax || si.nPage != m_si.nPage || si.nPos != m_si.nPos;
    if (changed) {
        m_si.nMin = si.nMin, m_si.nMax = si.nMax, m_si.nPage = si.nPage, m_si.nPos = si.nPos;
        RecalcPosition();
    }
    // The bar can scroll when the range is larger than one page: 0 to 99 with page 100 cannot,
    // with page 99 it can. The window is enabled as soon as this holds, but disabled only when the
    // caller passes SIF_DISABLENOSCROLL.
    const bool scrollable = m_si.nMax - m_si.nMin > std::max(static_cast<int>(m_si.nPage) - 1, 0);
    bool enable_changed = false;
    if (!IsWindowEnabled() && scrollable) {
        EnableWindow(TRUE);
        enable_changed = true;
    } else if ((info->fMask & SIF_DISABLENOSCROLL) && IsWindowEnabled() && !scrollable) {
        EnableWindow(FALSE);
        enable_changed = true;
    }
    // During a drag the mouse decides where the thumb stands, so the redraw is left out. Otherwise
    // a change between enabled and disabled alters the picture of all parts, while new values move
    // only those between the arrows.
    if (redraw && !Dragging()) {
        if (enable_changed) {
            Invalidate(FALSE);
        } else if (changed) {
            DrawComponent(PART_SHAFT1);
            DrawComponent(PART_THUMB);
            DrawComponent(PART_SHAFT2);
        }
    }
    return m_si.nPos;
}

LRESULT CSScrollBar::OnGetScrollInfo(SCROLLINFO* info) const {
    if (!info)
        return FALSE;
    // Fields that were not asked for come back as 0, and the return value is FALSE when fMask
    // names none of the four.
    info->nMin = info->nMax = 0;
    info->nPage = 0;
    info->nPos = info->nTrackPos = 0;
    if (info->fMask & SIF_POS)
        info->nPos = m_si.nPos;
    if (info->fMask & SIF_RANGE)
        info->nMin = m_si.nMin, info->nMax = m_si.nMax;
    if (info->fMask & SIF_PAGE)
        info->nPage = m_si.nPage;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = m_si.nTrackPos;
    return (info->fMask & (SIF_POS | SIF_RANGE | SIF_PAGE | SIF_TRACKPOS)) != 0;
}

LRESULT CSScrollBar::OnEnableArrows(UINT arrows) {
    BOOL first = m_bArrow1Enabled, second = m_bArrow2Enabled;
    switch (arrows) {
        case ESB_ENABLE_BOTH:
            first = second = TRUE;
            break;
        // Disabling one arrow leaves the other as it was, so two such calls in a row disable both;
        // ESB_ENABLE_BOTH turns them on again.
        case ESB_DISABLE_LTUP:
            first = FALSE;
            break;
        case ESB_DISABLE_RTDN:
            second = FALSE;
            break;
        case ESB_DISABLE_BOTH:
            first = second = FALSE;
            break;
        default:
            return 0;
    }
    // While the whole bar is disabled the arrows are drawn from the disabled row anyway, so their
    // own change would not show.
    const bool redraw = m_hWnd && IsWindowEnabled();
    if (first != m_bArrow1Enabled) {
        m_bArrow1Enabled = first;
        if (redraw)
            DrawComponent(PART_ARROW1);
    }
    if (second != m_bArrow2Enabled) {
        m_bArrow2Enabled = second;
        if (redraw)
            DrawComponent(PART_ARROW2);
    }
    return 1;
}

LRESULT CSScrollBar::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    auto set_pos_or_range = [this](UINT mask, int a, int b, BOOL redraw) -> LRESULT {
        SCROLLINFO si;
        si.fMask = mask;
        // The first value fills both nPos and nMin; the mask decides which of them OnSetScrollInfo
        // reads.
        si.nPos = a;
        si.nMin = a, si.nMax = b;
        const int before = m_si.nPos;
        OnSetScrollInfo(redraw, &si);
        // Returns the old position if it changed, otherwise 0. With position 40 and page 0, a new
        // range of 0 to 30 moves the position to 30 and returns 40.
        return m_si.nPos != before ? before : 0;
    };
    switch (message) {
        case SBM_SETSCROLLINFO:
            return OnSetScrollInfo(static_cast<BOOL>(wparam), reinterpret_cast<const SCROLLINFO*>(lparam));
        case SBM_GETSCROLLINFO:
            return OnGetScrollInfo(reinterpret_cast<SCROLLINFO*>(lparam));
        case SBM_SETPOS:
            return set_pos_or_range(SIF_POS, static_cast<int>(wparam), 0, static_cast<BOOL>(lparam));
        case SBM_GETPOS:
            return m_si.nPos;
        case SBM_SETRANGE:
        case SBM_SETRANGEREDRAW:
            return set_pos_or_range(SIF_RANGE, static_cast<int>(wparam), static_cast<int>(lparam),
                                    message == SBM_SETRANGEREDRAW);
        case SBM_GETRANGE:
            if (wparam)
                *reinterpret_cast<int*>(wparam) = m_si.nMin;
            if (lparam)
                *reinterpret_cast<int*>(lparam) = m_si.nMax;
            return 0;
        case SBM_ENABLE_ARROWS:
            return OnEnableArrows(static_cast<UINT>(wparam));
        default:
            return CScrollBar::WindowProc(message, wparam, lparam);
    }
}

BOOL CSScrollBar::OnEraseBkgnd(CDC*) {
    // OnDraw covers the whole client area from a memory bitmap, so erasing first would only add
    // flicker.
    return TRUE;
}

void CSScrollBar::OnPaint() {
    CPaintDC dc(this);
    OnDraw(&dc);
}

void CSScrollBar::OnSize(UINT, int cx, int cy) {
    // A size of zero keeps the last layout.
    if (cx > 0 && cy > 0)
        RecalcPosition();
}

// The order of the tests is the priority: disabled before pressed, pressed before hot. Nothing is
// shown as hot while the button is down.
int CSScrollBar::SkinRow(int part) const {
    if (!IsWindowEnabled())
        return 3;
    if ((part == PART_ARROW1 && !m_bArrow1Enabled) || (part == PART_ARROW2 && !m_bArrow2Enabled))
        return 3;
    if (part == m_nDown)
        return 2;
    if (part == m_nHot && !m_bButtonDown)
        return 1;
    return 0;
}

// Copies a stretch of one skin cell. Both from and length run along the bar, while across it the
// full cell is used, which lets the same code serve both directions.
void CSScrollBar::CopySkinAlong(CDC* dc, CDC* skin, int at, int column, int row, int from, int length) {
    if (length <= 0)
        return;
    const int inset = HasBorder() ? 1 : 0;
    const int sx = column * m_nCellWidth, sy = row * m_nCellHeight;
    if (IsVert())
        dc->BitBlt(inset, at, m_nCellWidth, length, skin, sx, sy + from, SRCCOPY);
    else
        dc->BitBlt(at, inset, length, m_nCellHeight, skin, sx + from, sy, SRCCOPY);
}

void CSScrollBar::DrawFrame(CDC* dc) {
    if (!HasBorder())
        return;
    CRect client;
    GetClientRect(&client);
    CBrush brush(m_crBorder);
    dc->FrameRect(&client, &brush);
}

void CSScrollBar::DrawArrow(CDC* dc, CDC* skin, int part) {
    const int length = m_nParts[part];
    const int at = IsVert() ? PartRect(part).top : PartRect(part).left;
    const int column = part == PART_ARROW1 ? 0 : 1;
    const int row = SkinRow(part);
    const int a = ArrowLength();
    if (length >= a) {
        CopySkinAlong(dc, skin, at, column, row, 0, a);
        return;
    }
    // Too short for the whole cell: keep both ends of the arrow, drop its middle.
    const int head = length / 2;
    CopySkinAlong(dc, skin, at, column, row, 0, head);
    // With a cell of 16 and a length of 11, the first 5 pixels come from the start of the cell and
    // the last 6 from offset 10.
    CopySkinAlong(dc, skin, at + head, column, row, a - (length - head), length - head);
}

void CSScrollBar::DrawShaft(CDC* dc, CDC* skin, int part) {
    const int length = m_nParts[part];
    const CRect r = PartRect(part);
    const int at = IsVert() ? r.top : r.left;
    const int a = ArrowLength();
    const int row = SkinRow(part);
    // The cell is repeated and the last copy cut: a length of 40 with cells of 16 is drawn as 16,
    // 16 and 8. Without the test of a, a cell size of 0 would never advance the loop.
    for (int done = 0; done < length && a > 0; done += a)
        CopySkinAlong(dc, skin, at + done, 3, row, 0, std::min(a, length - done));
}

void CSScrollBar::DrawThumb(CDC* dc, CDC* skin) {
    const int length = m_nParts[PART_THUMB];
    if (length <= 0)
        return;
    const CRect r = PartRect(PART_THUMB);
    const int at = IsVert() ? r.top : r.left;
    const int a = ArrowLength();
    const int row = SkinRow(PART_THUMB);
    // The layout allows thumbs down to 8 pixels, shorter than a cell may be; such a thumb keeps
    // its two ends, as the arrows do.
    if (length < a) {
        const int head = length / 2;
        CopySkinAlong(dc, skin, at, 2, row, 0, head);
        CopySkinAlong(dc, skin, at + head, 2, row, a - (length - head), length - head);
        return;
    }
    // A longer thumb is stretched by repeating the one pixel line at offset head. With a cell of
    // 16 and a length of 30, 8 pixels of head are followed by 14 copies of that line and 8 pixels
    // of tail.
    const int head = a / 2, tail = a - head;
    CopySkinAlong(dc, skin, at, 2, row, 0, head);
    for (int y = head; y < length - tail; ++y)
        CopySkinAlong(dc, skin, at + y, 2, row, head, 1);
    CopySkinAlong(dc, skin, at + length - tail, 2, row, head, tail);
    if ((m_wStyle & SSBS_GRIPPER) && IsWindowEnabled()) {
        const int inset = HasBorder() ? 1 : 0;
        // The gripper cell is centred on the thumb, and its white pixels let the thumb show
        // through. Thumbs shorter than a cell have returned above and get none.
        const int centre = at + (length - a) / 2;
        DrawTransparentBitmap(dc, skin, IsVert() ? inset : centre, IsVert() ? centre : inset,
                              4 * m_nCellWidth, row * m_nCellHeight, m_nCellWidth, m_nCellHeight, 0xFFFFFF);
    }
}

void CSScrollBar::DrawTransparentBitmap(CDC* dc, CDC* skin, int x, int y, int src_x, int src_y, int w, int h,
                                        COLORREF transparent) {
    // The gripper is one small cell: copying its non-transparent pixels directly has the same
    // result as the mask and the three raster operations.
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const COLORREF c = skin->GetPixel(src_x + i, src_y + j);
            if (c != transparent && c != CLR_INVALID)
                dc->SetPixelV(x + i, y + j, c);
        }
}

void CSScrollBar::OnDraw(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty())
        return;
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(dc, client.Width(), client.Height());
    // Declared after the DC and the bitmap, so its destructor runs before theirs; GDI does not
    // delete a bitmap that is still selected into a DC.
    ScopedSelectObject keep_bitmap(mem, bitmap);
    mem.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    DrawFrame(&mem);
    // Without a skin the bar shows just its background and frame.
    if (m_pSkin) {
        CDC skin;
        skin.CreateCompatibleDC(dc);
        ScopedSelectObject keep_skin(skin, *m_pSkin);
        DrawArrow(&mem, &skin, PART_ARROW1);
        DrawArrow(&mem, &skin, PART_ARROW2);
        DrawShaft(&mem, &skin, PART_SHAFT1);
        DrawShaft(&mem, &skin, PART_SHAFT2);
        DrawThumb(&mem, &skin);
    }
    dc->BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
}

void CSScrollBar::StopRepeat() {
    if (m_nRepeatTimer) {
        KillTimer(m_nRepeatTimer);
        m_nRepeatTimer = 0;
    }
}

void CSScrollBar::StartRepeat(UINT_PTR id, UINT delay) {
    // One timer runs at a time, so moving from the first delay to the next one cannot leave the
    // old timer going.
    StopRepeat();
    m_nRepeatTimer = SetTimer(id, delay);
}

void CSScrollBar::OnLButtonDown(UINT, CPoint point) {
    m_bButtonDown = TRUE;
    SetCapture();
    m_nHot = PART_NONE;
    StopRepeat();
    m_nCaptured = PART_NONE;
    const int part = HitTestCtrl(point);
    // A disabled arrow, or a shaft without a thumb, captures nothing: m_nCaptured stays PART_NONE,
    // and the moves and the release that follow send no scroll codes.
    const bool repeats = (part == PART_ARROW1 && m_bArrow1Enabled) ||
                         (part == PART_ARROW2 && m_bArrow2Enabled) ||
                         ((part == PART_SHAFT1 || part == PART_SHAFT2) && m_nParts[PART_THUMB] > 0);
    if (repeats) {
        m_nCaptured = part;
        SendScrollMessage(SkinBarCodeOf(part));
        StartRepeat(kFirstRepeatTimer, kFirstRepeatDelay);
    } else if (part == PART_THUMB && m_nParts[PART_SHAFT1] + m_nParts[PART_SHAFT2] > 0) {
        m_nCaptured = part;
        m_nDragShaft1 = m_nParts[PART_SHAFT1];
        m_nDragShaft2 = m_nParts[PART_SHAFT2];
        m_ptDrag = point;
        m_nDragOffset = 0;
        m_si.nTrackPos = CalculateTrackPos();
        SendScrollMessage(SB_THUMBTRACK, m_si.nTrackPos);
    }
    SetDownIndex(m_nCaptured);
}

void CSScrollBar::OnLButtonDblClk(UINT flags, CPoint point) {
    // Windows reports the second of two quick presses as a double click; without this it would
    // scroll nothing.
    OnLButtonDown(flags, point);
}

void CSScrollBar::OnTimer(UINT_PTR id) {
    if (id != kFirstRepeatTimer && id != kNextRepeatTimer) {
        CScrollBar::OnTimer(id);
        return;
    }
    POINT cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    // The part is tested again at each tick because the thumb moves under a resting mouse. Paging
    // stops once the thumb reaches the cursor, since the point is then no longer on the captured
    // shaft.
    if (m_bButtonDown && m_nCaptured != PART_NONE && m_nCaptured != PART_THUMB &&
        HitTestCtrl(cursor) == m_nCaptured) {
        SendScrollMessage(SkinBarCodeOf(m_nCaptured));
        if (id == kFirstRepeatTimer)
            StartRepeat(kNextRepeatTimer, kNextRepeatDelay);
        return;
    }
    StopRepeat();
}

void CSScrollBar::OnMouseMove(UINT, CPoint point) {
    // A leave request is good for one WM_MOUSELEAVE, so it is made again on the first move after
    // the mouse has left.
    if (!m_bTrackingLeave)
        m_bTrackingLeave = QvControlsTrackMouseLeave(m_hWnd);
    if (!m_bButtonDown) {
        SetHotIndex(HitTestCtrl(point));
        return;
    }
    if (m_nCaptured == PART_NONE)
        return;
    if (m_nCaptured != PART_THUMB) {
        const bool over = HitTestCtrl(point) == m_nCaptured;
        // Sliding off the held part shows it released and stops the repeat; sliding back presses
        // it again and goes on at the repeat delay, without the first wait.
        if (!over && m_nDown == m_nCaptured) {
            SetDownIndex(PART_NONE);
            StopRepeat();
        } else if (over && m_nDown != m_nCaptured) {
            SetDownIndex(m_nCaptured);
            StartRepeat(kNextRepeatTimer, kNextRepeatDelay);
        }
        return;
    }
    CRect near_bar;
    GetClientRect(&near_bar);
    near_bar.InflateRect(kThumbSnapDistance, kThumbSnapDistance);
    // Too far from the bar the press point stands in for the mouse, so the offset is 0 and the
    // thumb goes back to where the drag began.
    const CPoint at = near_bar.PtInRect(point) ? point : CPoint(m_ptDrag);
    // The offset is measured from the press, not from the last move, and limited to the free
    // length: with shafts of 60 and 60, a pull of 75 counts as 60. What one shaft gains the other
    // loses, so their sum stays fixed.
    const int offset = std::clamp(Along(at) - Along(CPoint(m_ptDrag)), -m_nDragShaft1, m_nDragShaft2);
    if (offset == m_nDragOffset)
        return;
    m_nDragOffset = offset;
    m_nParts[PART_SHAFT1] = m_nDragShaft1 + offset;
    m_nParts[PART_SHAFT2] = m_nDragShaft2 - offset;
    // The thumb moved: everything between the arrows is drawn again.
    CRect between = PartRect(PART_SHAFT1);
    between.UnionRect(between, PartRect(PART_SHAFT2));
    between.UnionRect(between, PartRect(PART_THUMB));
    InvalidateRect(&between, FALSE);
    const int track = CalculateTrackPos();
    // Several pixels can stand for the same position, so the parent is told only when the position
    // changes.
    if (track != m_si.nTrackPos) {
        m_si.nTrackPos = track;
        SendScrollMessage(SB_THUMBTRACK, track);
    }
}

void CSScrollBar::OnMouseLeave() {
    m_bTrackingLeave = FALSE;
    SetHotIndex(PART_NONE);
}

void CSScrollBar::OnLButtonUp(UINT, CPoint) {
    StopRepeat();
    if (!m_bButtonDown)
        return;
    // Read before the button and capture state are cleared below, so that it still tells of the
    // drag that is ending.
    const bool dragged = Dragging();
    m_bButtonDown = FALSE;
    if (dragged) {
        m_si.nTrackPos = CalculateTrackPos();
        SendScrollMessage(SB_THUMBPOSITION, m_si.nTrackPos);
        // Goes back to the layout for m_si.nPos. If the parent did not set a new position on
        // SB_THUMBPOSITION, the thumb returns to its old place.
        RecalcPosition();
        DrawComponent(PART_SHAFT1);
        DrawComponent(PART_THUMB);
        DrawComponent(PART_SHAFT2);
        // Cleared only after the message, as the parent may ask for nTrackPos while it handles
        // SB_THUMBPOSITION.
        m_si.nTrackPos = 0;
    }
    if (m_nCaptured != PART_NONE) {
        // Ends arrow, shaft and thumb actions alike, and comes after the final thumb position.
        SendScrollMessage(SB_ENDSCROLL);
        m_nCaptured = PART_NONE;
    }
    SetDownIndex(PART_NONE);
    // The parent's handlers may have moved the capture elsewhere; then it is not ours to release.
    if (::GetCapture() == m_hWnd)
        ReleaseCapture();
}
