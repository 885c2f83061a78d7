// The bitmap scroll bar: drawing from the library's bitmaps, the position <-> thumb mappings,
// the mouse and its timers, and the owner and listener messages.
#include "controls/layout/xscroll_bar.h"

#include <algorithm>
#include <cmath>

#include "controls/layout/library_module.h"
#include "platform/afx/resource_scope.h"
#include "platform/afx/wnd_dc.h"
#include "util/auto_dll_resource.h"

namespace {

// Draws a scroll bar from bitmaps and keeps two views of its state in step: the logical position
// and the thumb's pixel offset. UpdateThumbPosition turns position into pixels, and
// PositionFromThumb turns pixels from a drag or a click on the channel back into a position.
// Drawing also records the arrow and thumb rectangles that hit-testing and the horizontal mapping
// read, so those depend on an earlier draw. User actions send scroll messages to the owner and
// then the listeners, while setting the range or position from code notifies the listeners alone.
constexpr COLORREF kXsbFrameColour = 0x76554C;

// A failed load leaves the sizes at 0 and the bitmap without a handle; XsbStretch skips such a
// bitmap, so a missing picture leaves its piece unpainted instead of stopping the drawing.
struct XsbBitmap {
    CBitmap bitmap;
    int width = 0, height = 0;
    bool Load(UINT id) {
        if (!bitmap.LoadBitmap(id))
            return false;
        BITMAP info{};
        bitmap.GetBitmap(&info);
        width = info.bmWidth, height = info.bmHeight;
        return true;
    }
    // The same picture turned a quarter clockwise: the left edge becomes the top.
    bool LoadTurned(UINT id, CDC* like) {
        XsbBitmap flat;
        if (!flat.Load(id))
            return false;
        CDC src, dst;
        src.CreateCompatibleDC(like);
        dst.CreateCompatibleDC(like);
        bitmap.CreateCompatibleBitmap(like, flat.height, flat.width);
        CBitmap* old_src = src.SelectObject(&flat.bitmap);
        CBitmap* old_dst = dst.SelectObject(&bitmap);
        // Each target pixel fetches its source pixel. A flat picture 10 wide and 4 high becomes 4
        // wide and 10 high: target (0, 0) reads source (0, 3), the bottom left, and target (3, 0)
        // reads source (0, 0), the top left.
        for (int y = 0; y < flat.width; ++y)
            for (int x = 0; x < flat.height; ++x)
                dst.SetPixelV(x, y, src.GetPixel(y, flat.height - 1 - x));
        // GDI allows a bitmap in one DC at a time, so it must be deselected here before XsbStretch
        // can select it into its own.
        src.SelectObject(old_src);
        dst.SelectObject(old_dst);
        width = flat.height, height = flat.width;
        return true;
    }
};

// Stretches a bitmap, or a part of it, into a rectangle of dc.
void XsbStretch(CDC* dc, const CRect& r, XsbBitmap& bm, const CRect& part) {
    // A negative extent would make StretchBlt mirror the picture. It can arise on a bar narrower
    // than its two arrows: 20 wide with arrows of 17, the channel would run from 17 to 3.
    if (!bm.bitmap.m_hObject || r.Width() <= 0 || r.Height() <= 0)
        return;
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(&bm.bitmap);
    dc->StretchBlt(r.left, r.top, r.Width(), r.Height(), &mem, part.left, part.top, part.Width(), part.Height(),
                   SRCCOPY);
    mem.SelectObject(old);
}

void XsbStretch(CDC* dc, const CRect& r, XsbBitmap& bm) {
    XsbStretch(dc, r, bm, CRect(0, 0, bm.width, bm.height));
}

}  // namespace

// A left edge of -1 marks "no thumb on screen"; the tests for left >= 0 elsewhere rely on it.
CXScrollBar::CXScrollBar() : m_rectThumb(-1, -1, -1, -1) {}

CXScrollBar::~CXScrollBar() {
    if (m_hWnd)
        DestroyWindow();
    m_listeners.clear();
}

BOOL CXScrollBar::Create(DWORD style, CWnd* parent, RECT* rect, UINT id) {
    if (!parent || !rect)
        return FALSE;
    // The rectangle arrives in screen co-ordinates, as CreateFromStatic gets it from
    // GetWindowRect. Converting a copy leaves the caller's untouched.
    CRect r(*rect);
    parent->ScreenToClient(&r);
    m_pParent = parent;
    // The platform's hand cursor: shared, not destroyed with the bar.
    m_hCursor = LoadCursor(nullptr, IDC_HAND);
    m_bHorizontal = (style & SBS_VERT) == 0;
    if (!CStatic::Create("", style, r, parent, id))
        return FALSE;
    CQVAutoDllResource scope(AfxGetResourceHandle(), QVControlsGetModuleHandle());
    XsbBitmap measure;
    // The thickness is also the length of a vertical bar's arrows and thumb, so that layout
    // depends on it. If the bitmap cannot be loaded, the member keeps the value it had.
    if (measure.Load(m_bHorizontal ? IDB_QVC_XSB_THUMB_COLOR : IDB_QVC_XSB_VERT))
        m_nThickness = measure.height;
    // Drawing and mapping work from this cached rectangle; SetSBRect takes it again after a
    // resize.
    GetClientRect(&m_rectClient);
    return TRUE;
}

BOOL CXScrollBar::CreateFromStatic(DWORD style, CWnd* parent, UINT static_id, UINT id) {
    if (!parent)
        return FALSE;
    CWnd* item = parent->GetDlgItem(static_cast<int>(static_id));
    if (!item)
        return FALSE;
    CRect r;
    item->GetWindowRect(&r);
    // The placeholder is hidden, not destroyed; the bar takes over its place and gets its own id.
    item->ShowWindow(SW_HIDE);
    CQVAutoDllResource scope(AfxGetResourceHandle(), QVControlsGetModuleHandle());
    return Create(style, parent, &r, id);
}

// ---------------------------------------------------------------------------------------------
// Range, position and the mappings
// ---------------------------------------------------------------------------------------------

void CXScrollBar::SetScrollRange(int min_pos, int max_pos, BOOL redraw) {
    m_nMinPos = min_pos;
    m_nMaxPos = max_pos;
    m_nRange = std::abs(max_pos - min_pos);
    if (redraw && m_hWnd)
        Invalidate(TRUE);
    // The last argument tells listeners what changed: 1 for the range, 0 for the position. This
    // one goes out even if the limits are the same as before, whereas SetScrollPos reports only a
    // real change.
    FireListener(SWM_XSCROLLBARCHANGE, reinterpret_cast<WPARAM>(m_hWnd), 1);
}

int CXScrollBar::SetScrollPos(int pos, BOOL redraw) {
    const int previous = m_nPos;
    // Stored as given, without clamping; only the thumb is kept between the arrows.
    m_nPos = pos;
    if (m_hWnd) {
        UpdateThumbPosition();
        Draw();
        if (redraw)
            Invalidate(TRUE);
    }
    if (previous != pos)
        FireListener(SWM_XSCROLLBARCHANGE, reinterpret_cast<WPARAM>(m_hWnd), 0);
    return previous;
}

void CXScrollBar::SetSBRect(RECT* rect, BOOL redraw) {
    if (!m_hWnd || !rect)
        return;
    MoveWindow(*rect, redraw);
    GetClientRect(&m_rectClient);
    // The horizontal mapping takes its track from the arrow rectangles, which drawing sets. This
    // draw must therefore come before SetScrollPos, or the thumb would be placed by the old size.
    Draw();
    SetScrollPos(m_nPos, redraw);
}

void CXScrollBar::UpdateThumbPosition() {
    const int t = m_nThickness;
    if (!m_bHorizontal) {
        if (!m_bVertDrawn)
            return;
        // What is left after two arrows and the thumb, each one thickness long. With a height of
        // 200, a thickness of 16 and a range of 100, the track is 152 and position 50 puts the
        // thumb at 76 + 16 = 92.
        const int track = m_rectClient.Height() - 3 * t;
        if (m_nRange == 0 || track <= 0)  // nothing to map onto: the top
            m_nThumbTop = t;
        else
            m_nThumbTop = static_cast<int>(std::lround(static_cast<double>(m_nPos) * track / m_nRange)) + t;
        LimitThumbPosition();
        return;
    }
    if (m_nThumbLeft == -1)
        return;  // the arrows and the thumb have not been drawn yet
    const int w = m_rectThumb.left >= 0 ? m_rectThumb.Width() : 0;
    const int track = m_rectClient.Width() - m_rectLeftArrow.Width() - m_rectRightArrow.Width();
    // The ends are handled apart so that the thumb rests flush against an arrow. In between it is
    // shifted back by half its width: with a range of 0 to 100, a track of 160 and a thumb of 20,
    // position 50 gives 80 - 10 = 70.
    if (m_nPos <= m_nMinPos)
        m_nThumbLeft = m_rectLeftArrow.right;
    else if (m_nPos >= m_nMaxPos)
        m_nThumbLeft = m_rectRightArrow.left - w;
    else
        m_nThumbLeft = static_cast<int>(static_cast<double>(m_nPos - m_nMinPos) * track / (m_nMaxPos - m_nMinPos) -
                                        w / 2.0);
    LimitThumbPosition();
}

void CXScrollBar::LimitThumbPosition() {
    const int t = m_nThickness;
    if (!m_bHorizontal) {
        // The lower bound is applied last and so wins on a bar too short for both: a height of 40
        // with a thickness of 16 gives an upper bound of 8, and the thumb still ends at 16, below
        // the top arrow.
        m_nThumbTop = std::min(m_nThumbTop, m_rectClient.Height() - 2 * t);
        m_nThumbTop = std::max(m_nThumbTop, m_rectClient.top + t);
        return;
    }
    const int w = m_rectThumb.left >= 0 ? m_rectThumb.Width() : 0;
    m_nThumbLeft = std::min(m_nThumbLeft, m_rectClient.right - w - m_rectRightArrow.Width());
    m_nThumbLeft = std::max(m_nThumbLeft, m_rectClient.left + m_rectLeftArrow.Width());
}

void CXScrollBar::PositionFromThumb() {
    const int t = m_nThickness;
    LimitThumbPosition();
    if (!m_bHorizontal) {
        const int track = m_rectClient.Height() - 3 * t;
        if (track <= 0) {  // a bar no taller than its arrows and thumb
            m_nPos = m_nMinPos;
            return;
        }
        // The reverse of the vertical mapping, with the fraction cut off: a height of 200, a
        // thickness of 16 and a range of 100 turn a thumb at 80 into 64 * 100 / 152, which is
        // position 42.
        const int pos = static_cast<int>(static_cast<double>(m_nThumbTop - t) * m_nRange / track);
        m_nPos = std::clamp(pos, 0, m_nRange);
        return;
    }
    const int w = m_rectThumb.left >= 0 ? m_rectThumb.Width() : 0;
    const int track = m_rectClient.Width() - m_rectLeftArrow.Width() - m_rectRightArrow.Width();
    // Touching an arrow snaps to the exact limit, so both ends can be reached whatever the
    // rounding. Otherwise the thumb's middle decides: a left edge of 70, a thumb of 20, a track of
    // 160 and a range of 0 to 100 give position 50.
    if (track <= 0)  // a bar no wider than its arrows
        m_nPos = m_nMinPos;
    else if (m_nThumbLeft >= m_rectRightArrow.left - w)
        m_nPos = m_nMaxPos;
    else if (m_nThumbLeft <= m_rectLeftArrow.right)
        m_nPos = m_nMinPos;
    else
        m_nPos = m_nMinPos + static_cast<int>((m_nThumbLeft + w / 2.0) *
                                              (static_cast<double>(m_nMaxPos - m_nMinPos) / track));
}

// ---------------------------------------------------------------------------------------------
// Steps and messages
// ---------------------------------------------------------------------------------------------

void CXScrollBar::ScrollLeft() {
    if (m_nPos > 0)
        --m_nPos;
    // The position changes before the message, and the thumb is placed after it. A handler that
    // calls SetScrollPos therefore has its own value shown. The message goes out even when the
    // position was already at its end; the other three step methods follow the same order.
    FireMsg(WM_HSCROLL, SB_LINELEFT, reinterpret_cast<LPARAM>(m_hWnd));
    UpdateThumbPosition();
    Draw();
}

void CXScrollBar::ScrollRight() {
    if (m_nPos < m_nRange)
        ++m_nPos;
    FireMsg(WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(m_hWnd));
    UpdateThumbPosition();
    Draw();
}

void CXScrollBar::ScrollUp() {
    if (m_nPos > 0)
        --m_nPos;
    FireMsg(WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(m_hWnd));
    UpdateThumbPosition();
    Draw();
}

void CXScrollBar::ScrollDown() {
    if (m_nPos < m_nRange)
        ++m_nPos;
    FireMsg(WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(m_hWnd));
    UpdateThumbPosition();
    Draw();
}

void CXScrollBar::FireThumbTrack() {
    // The position travels in the high word, as with the system's scroll bars, so only 16 bits
    // fit: 70000 would arrive as 4464. A receiver with longer ranges has to ask the bar itself.
    FireMsg(ScrollMessage(), MAKEWPARAM(SB_THUMBTRACK, static_cast<WORD>(m_nPos)), reinterpret_cast<LPARAM>(m_hWnd));
}

void CXScrollBar::AddMsgListener(HWND hwnd) {
    if (!::IsWindow(hwnd) || std::find(m_listeners.begin(), m_listeners.end(), hwnd) != m_listeners.end())
        return;
    m_listeners.push_back(hwnd);
}

void CXScrollBar::RemoveMsgListener(HWND hwnd) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), hwnd), m_listeners.end());
}

void CXScrollBar::FireMsg(UINT msg, WPARAM wparam, LPARAM lparam) {
    if (m_hWnd) {
        CWnd* owner = GetOwner();
        if (owner && ::IsWindow(owner->m_hWnd))
            owner->SendMessage(msg, wparam, lparam);
    }
    FireListener(msg, wparam, lparam);
}

void CXScrollBar::FireListener(UINT msg, WPARAM wparam, LPARAM lparam) {
    HWND owner = nullptr;
    if (m_hWnd) {
        CWnd* o = GetOwner();
        owner = o ? o->m_hWnd : nullptr;
    }
    // A listener's handler may add or remove listeners: walk a copy, prune the original.
    const std::vector<HWND> listeners = m_listeners;
    for (HWND listener : listeners) {
        // Dead windows are dropped here, and so is the owner: FireMsg already sends to it
        // directly, and a place in the list would deliver each scroll message twice.
        if (!::IsWindow(listener) || listener == owner) {
            RemoveMsgListener(listener);
            continue;
        }
        // Change notices are posted, so the setters do not wait for a listener and the position
        // may have moved on when one is read. Scroll messages are sent and thus finish before the
        // thumb is redrawn.
        if (msg == SWM_XSCROLLBARCHANGE)
            ::PostMessage(listener, msg, wparam, lparam);
        else
            ::SendMessage(listener, msg, wparam, lparam);
    }
}

void CXScrollBar::SetThumbColor(COLORREF color) {
    m_crThumbColor = color;
    m_bThumbColor = true;
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

void CXScrollBar::Draw() {
    if (!m_hWnd)
        return;
    CClientDC dc(this);
    CMemDC mem(&dc, &m_rectClient);
    if (m_bHorizontal)
        DrawHorizontal(&mem);
    else
        DrawVertical(&mem);
}

void CXScrollBar::DrawHorizontal(CDC* dc) {
    CQVAutoDllResource scope(AfxGetResourceHandle(), QVControlsGetModuleHandle());
    CBrush frame(kXsbFrameColour);
    const CRect& c = m_rectClient;
    XsbBitmap left, channel, right, thumb;
    left.Load(IDB_QVC_XSB_LEFT);
    channel.Load(IDB_QVC_XSB_CHANNEL);
    right.Load(IDB_QVC_XSB_RIGHT);
    thumb.Load(m_bThumbColor ? IDB_QVC_XSB_THUMB_COLOR : IDB_QVC_XSB_THUMB);

    // The arrow rectangles are set as part of painting because their widths come from the bitmaps;
    // the mouse handlers test against them.
    m_rectLeftArrow = CRect(c.left, c.top, c.left + left.width, c.bottom);
    XsbStretch(dc, m_rectLeftArrow, left);
    dc->FrameRect(&m_rectLeftArrow, &frame);
    XsbStretch(dc, CRect(c.left + left.width, c.top, c.right - left.width, c.bottom), channel);
    m_rectRightArrow = CRect(c.right - right.width, c.top, c.right, c.bottom);
    XsbStretch(dc, m_rectRightArrow, right);
    dc->FrameRect(&m_rectRightArrow, &frame);
    if (m_nRange != 0) {
        // The "not drawn yet" mark ends at the first draw with a non-empty range; from then on
        // UpdateThumbPosition may move the thumb.
        if (m_nThumbLeft == -1)
            m_nThumbLeft = m_rectLeftArrow.right;
        m_rectThumb = CRect(c.left + m_nThumbLeft, c.top, c.left + m_nThumbLeft + thumb.width, c.bottom);
        XsbStretch(dc, m_rectThumb, thumb);
    } else {
        m_rectThumb = CRect(-1, -1, -1, -1);
    }
    dc->FrameRect(&c, &frame);
}

void CXScrollBar::DrawVertical(CDC* dc) {
    CQVAutoDllResource scope(AfxGetResourceHandle(), QVControlsGetModuleHandle());
    CBrush frame(kXsbFrameColour);
    const CRect& c = m_rectClient;
    const int t = m_nThickness;
    XsbBitmap up, channel, down, thumb;
    up.LoadTurned(IDB_QVC_XSB_LEFT, dc);
    channel.LoadTurned(IDB_QVC_XSB_CHANNEL, dc);
    down.LoadTurned(IDB_QVC_XSB_RIGHT, dc);
    thumb.LoadTurned(m_bThumbColor ? IDB_QVC_XSB_THUMB_COLOR : IDB_QVC_XSB_THUMB, dc);

    m_rectLeftArrow = CRect(c.left, c.top, c.right, c.top + t);
    XsbStretch(dc, m_rectLeftArrow, up);
    dc->FrameRect(&m_rectLeftArrow, &frame);
    XsbStretch(dc, CRect(c.left, c.top + t, c.right, c.bottom - t), channel);
    m_rectRightArrow = CRect(c.left, c.bottom - t, c.right, c.bottom);
    XsbStretch(dc, m_rectRightArrow, down);
    dc->FrameRect(&m_rectRightArrow, &frame);
    if (!m_bVertDrawn) {
        // Set before the call, since UpdateThumbPosition returns at once while the flag is false.
        // A position set before the first draw takes effect here.
        m_bVertDrawn = true;
        UpdateThumbPosition();
    }
    if (m_nRange != 0) {
        m_rectThumb = CRect(c.left, m_nThumbTop, c.right, m_nThumbTop + t);
        // The thumb is only as long as the bar is thick: its middle, where the gripper is, at its
        // own scale, so that the gripper's lines stay apart; then its frame.
        const int length = std::min(thumb.height, static_cast<int>(m_rectThumb.Height()));
        // For a turned thumb 40 high and a rectangle 16 high, the part taken runs from 12 to 28.
        XsbStretch(dc, m_rectThumb, thumb, CRect(0, (thumb.height - length) / 2, thumb.width,
                                                 (thumb.height - length) / 2 + length));
        dc->FrameRect(&m_rectThumb, &frame);
    } else {
        m_rectThumb = CRect(-1, -1, -1, -1);
    }
    dc->FrameRect(&c, &frame);
}

void CXScrollBar::OnPaint() {
    CPaintDC paint(this);
    CMemDC mem(&paint, &m_rectClient);
    if (m_bHorizontal)
        DrawHorizontal(&mem);
    else
        DrawVertical(&mem);
}

BOOL CXScrollBar::OnEraseBkgnd(CDC*) {
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Mouse and timers
// ---------------------------------------------------------------------------------------------

void CXScrollBar::OnLButtonDown(UINT flags, CPoint point) {
    // With the capture held, moves and the release still arrive when the pointer leaves the bar
    // during a drag.
    SetCapture();
    const int t = m_nThickness;
    if (m_rectThumb.left >= 0 && m_rectThumb.PtInRect(point)) {
        m_bMouseDown = true;
    } else if (m_rectRightArrow.PtInRect(point)) {
        (m_bHorizontal ? m_bMouseDownArrowRight : m_bMouseDownArrowDown) = true;
        // The press itself does not scroll. After 150 ms the delay timer starts the repeat timer,
        // which steps every 100 ms, and the release over the arrow adds the one step a short click
        // needs.
        SetTimer(kDelayTimer, 150);
    } else if (m_rectLeftArrow.PtInRect(point)) {
        (m_bHorizontal ? m_bMouseDownArrowLeft : m_bMouseDownArrowUp) = true;
        SetTimer(kDelayTimer, 150);
    } else {
        if (m_bHorizontal)
            m_nThumbLeft = point.x - (m_rectThumb.left >= 0 ? m_rectThumb.Width() : 0) / 2;
        else
            m_nThumbTop = point.y - t / 2;
        // A press on the channel centres the thumb on the pointer. Limiting happens inside this
        // call, so the draw and the message that follow use the corrected values.
        PositionFromThumb();
        Draw();
        FireThumbTrack();
    }
    CStatic::OnLButtonDown(flags, point);
}

void CXScrollBar::OnTimer(UINT_PTR id) {
    switch (id) {
        case kDelayTimer:
            KillTimer(kDelayTimer);
            // OnLButtonUp clears these flags but leaves the delay timer running; with none set, a
            // press released early starts no repeat.
            if (m_bMouseDownArrowLeft || m_bMouseDownArrowRight || m_bMouseDownArrowUp || m_bMouseDownArrowDown)
                SetTimer(kRepeatTimer, 100);
            return;
        case kRepeatTimer:
            if (m_bMouseDownArrowLeft)
                ScrollLeft();
            if (m_bMouseDownArrowRight)
                ScrollRight();
            if (m_bMouseDownArrowUp)
                ScrollUp();
            if (m_bMouseDownArrowDown)
                ScrollDown();
            return;
        case kHoverTimer: {
            CPoint p;
            ::GetCursorPos(&p);
            ScreenToClient(&p);
            // Move messages stop once the pointer is outside the window, so the cursor is polled
            // to notice that it has left the thumb.
            if (!(m_rectThumb.left >= 0 && m_rectThumb.PtInRect(p))) {
                m_bMouseOverThumb = false;
                KillTimer(kHoverTimer);
                ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
                Invalidate(FALSE);
            }
            return;
        }
        default:
            CStatic::OnTimer(id);
    }
}

void CXScrollBar::OnMouseMove(UINT flags, CPoint point) {
    const bool over = m_rectThumb.left >= 0 && m_rectThumb.PtInRect(point);
    // A press on the thumb becomes a drag only with the first move, so a plain click does not
    // shift it.
    if (m_bMouseDown)
        m_bDragging = true;
    if (m_bDragging) {
        if (m_bHorizontal)
            m_nThumbLeft = point.x - (m_rectThumb.left >= 0 ? m_rectThumb.Width() : 0) / 2;
        else
            m_nThumbTop = point.y - m_nThickness / 2;
        PositionFromThumb();
        FireThumbTrack();
        Draw();
    }
    if (over != m_bMouseOverThumb) {
        m_bMouseOverThumb = over;
        Invalidate(FALSE);
        SetTimer(kHoverTimer, 50);
    }
    CStatic::OnMouseMove(flags, point);
}

void CXScrollBar::OnLButtonUp(UINT flags, CPoint point) {
    // After a drag the thumb may lie between two positions; this snaps it back. With a height of
    // 200, a thickness of 16 and a range of 10, a release at 60 holds position 2, and the thumb
    // goes to 46.
    UpdateThumbPosition();
    KillTimer(kRepeatTimer);
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    if (m_rectLeftArrow.PtInRect(point)) {
        if (m_bHorizontal)
            ScrollLeft();
        else
            ScrollUp();
    } else if (m_rectRightArrow.PtInRect(point)) {
        if (m_bHorizontal)
            ScrollRight();
        else
            ScrollDown();
    } else if (m_rectThumb.left >= 0 && m_rectThumb.PtInRect(point)) {
        Invalidate(FALSE);
        SetTimer(kHoverTimer, 50);
    }
    if (m_bHorizontal)
        m_bMouseDownArrowLeft = m_bMouseDownArrowRight = false;
    else
        m_bMouseDownArrowUp = m_bMouseDownArrowDown = false;
    m_bMouseDown = false;
    m_bDragging = false;
    CStatic::OnLButtonUp(flags, point);
}

BOOL CXScrollBar::OnSetCursor(CWnd*, UINT, UINT) {
    ::SetCursor(m_bMouseOverThumb && m_hCursor ? m_hCursor : LoadCursor(nullptr, IDC_ARROW));
    // TRUE ends the handling of the message, so the default does not replace the cursor just set.
    return TRUE;
}
