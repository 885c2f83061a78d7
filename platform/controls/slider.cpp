// The slider control. Unlike a scroll bar it moves its own position and then reports the code;
// a press on the channel pages toward the pointer and repeats while held, a press on the thumb
// drags it (TB_THUMBTRACK on each move, TB_THUMBPOSITION on release), every action ends with
// TB_ENDTRACK.
#include "platform/controls/slider.h"

#include <algorithm>
#include <vector>

#include "platform/controls/control_base.h"

namespace qvp {

namespace {

// The id passed to SetTimer, matched against wparam in WM_TIMER and given to KillTimer on release.
// Setting it again with another interval replaces the running timer instead of adding one.
constexpr UINT_PTR kSliderRepeatTimer = 1;
constexpr int kSliderMargin = 8;      // from each end of the long side to the thumb's centre at the ends
constexpr int kSliderThumbAlong = 11;  // the thumb's size along the channel
constexpr int kSliderTickLength = 4;

// Per-control state. SliderRangeChanged restores min <= max and min <= pos <= max after a range
// change, and position changes are clamped, so the geometry below can rely on both. A press sets
// either dragging or paging, and releasing the button or losing the capture clears both.
struct SliderState {
    int min = 0, max = 100, pos = 0;
    int line = 1, page = 20;
    bool page_set = false;  // the page follows the range (a fifth) until set
    int freq = 1;
    std::vector<DWORD> ticks;  // interior ticks, sorted (TBM_GETPTICS hands out their address)
    int sel_start = 0, sel_end = 0;
    int thumb_length = 20;
    HWND buddy_first = nullptr, buddy_last = nullptr, tooltips = nullptr;
    bool dragging = false;
    int paging = 0;  // -1 paging toward the low end, +1 toward the high end
    POINT page_target{0, 0};
};

DWORD SliderStyle(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}

bool SliderVertical(HWND hwnd) {
    return (SliderStyle(hwnd) & TBS_VERT) != 0;
}

// The channel's extent along the long side, from the thumb centre at the low end to the high end.
void SliderChannelSpan(HWND hwnd, int& from, int& to) {
    RECT r;
    GetClientRect(hwnd, &r);
    int length = SliderVertical(hwnd) ? r.bottom : r.right;
    from = kSliderMargin;
    // A control shorter than both margins gets a channel of zero length instead of a reversed one:
    // a length of 12 gives 8 to 8. SliderPosAtPixel checks for this before it divides.
    to = std::max(from, length - kSliderMargin);
}

// Maps a position linearly to the pixel of the thumb's centre, rounding down. With a client length
// of 216 the channel runs from 8 to 208, so position 25 of 0..100 lands on 8 + 200 * 25 / 100 =
// 58. An empty range maps to the low end, which also avoids dividing by zero.
int SliderPixelOf(HWND hwnd, const SliderState& s, int pos) {
    int from, to;
    SliderChannelSpan(hwnd, from, to);
    if (s.max <= s.min)
        return from;
    return from + static_cast<int>(static_cast<long long>(to - from) * (pos - s.min) / (s.max - s.min));
}

// The inverse of SliderPixelOf, for dragging. Pixels beyond the channel count as its ends, so
// dragging past the control stops at min or max.
int SliderPosAtPixel(HWND hwnd, const SliderState& s, int pixel) {
    int from, to;
    SliderChannelSpan(hwnd, from, to);
    if (to <= from || s.max <= s.min)
        return s.min;
    long long span = s.max - s.min;
    long long rel = std::clamp(pixel - from, 0, to - from);
    // Adding half the divisor rounds to the nearest position. On a channel from 8 to 208 with
    // range 0..100, pixel 59 gives (51 * 100 + 100) / 200 = 26, while pixel 58 gives 25.
    return s.min + static_cast<int>((rel * span + (to - from) / 2) / (to - from));
}

// Where the thumb sits across the channel: ticks take the side (or both sides) they are on.
void SliderAcrossSpan(HWND hwnd, const SliderState& s, int& top, int& bottom) {
    RECT r;
    GetClientRect(hwnd, &r);
    DWORD style = SliderStyle(hwnd);
    int breadth = SliderVertical(hwnd) ? r.right : r.bottom;
    // The 3 extra pixels are the gap of 2 between thumb and ticks plus the 1 by which the end
    // ticks are longer, so the reserve of 7 fits what PaintSliderTicks draws. Change the two
    // together.
    int ticks = (style & TBS_NOTICKS) ? 0 : kSliderTickLength + 3;
    top = (style & (TBS_TOP | TBS_BOTH)) ? ticks : 2;
    // The far edge keeps the tick reserve unless the ticks are on the top side alone, when a
    // margin of 2 is enough. The thumb is cut to the room left, and the next line keeps it at
    // least 4 pixels long even in a very thin control.
    bottom = std::min(breadth - ((style & TBS_TOP) && !(style & TBS_BOTH) ? 2 : ticks), top + s.thumb_length);
    bottom = std::max(bottom, top + 4);
}

// Turns along/across coordinates into a RECT, swapping the axes for a vertical slider. The rest of
// the geometry can then be written once for both orientations.
RECT SliderOriented(HWND hwnd, int along_from, int along_to, int across_from, int across_to) {
    if (SliderVertical(hwnd))
        return RECT{across_from, along_from, across_to, along_to};
    return RECT{along_from, across_from, along_to, across_to};
}

RECT SliderThumbRect(HWND hwnd, const SliderState& s) {
    int top, bottom;
    SliderAcrossSpan(hwnd, s, top, bottom);
    int at = SliderPixelOf(hwnd, s, s.pos);
    // The end is computed from the start, not as the centre plus half, because 11 / 2 drops a
    // pixel. A centre at 58 gives 53 to 64, which is the full 11 pixels.
    return SliderOriented(hwnd, at - kSliderThumbAlong / 2, at - kSliderThumbAlong / 2 + kSliderThumbAlong, top, bottom);
}

RECT SliderChannelRect(HWND hwnd, const SliderState& s) {
    int top, bottom, from, to;
    SliderAcrossSpan(hwnd, s, top, bottom);
    SliderChannelSpan(hwnd, from, to);
    int mid = (top + bottom) / 2;
    // The channel is drawn 2 pixels past the thumb's centre at each end and is 4 pixels thick,
    // centred on the thumb's span.
    return SliderOriented(hwnd, from - 2, to + 2, mid - 2, mid + 2);
}

// Rebuilds the list from scratch, dropping ticks added by hand. A frequency of zero or less leaves
// it empty, since the loop would never advance. The ends are left out because the painter draws
// them itself: range 0..100 with frequency 30 gives 30, 60 and 90.
void SliderAutoTicks(SliderState& s) {
    s.ticks.clear();
    if (s.freq <= 0)
        return;
    // The counter is 64-bit so that stepping past a max close to the largest int ends the loop
    // instead of overflowing.
    for (long long p = static_cast<long long>(s.min) + s.freq; p < s.max; p += s.freq)
        s.ticks.push_back(static_cast<DWORD>(p));
}

// Must follow each write to min or max, since it repairs what depends on them. The low end wins a
// conflict: setting min to 150 on a range of 0..100 gives 150..150 with the position at 150. The
// parent isn't notified when the position is clamped here.
void SliderRangeChanged(HWND hwnd, SliderState& s, bool redraw) {
    if (s.max < s.min)
        s.max = s.min;
    if (!s.page_set)
        s.page = std::max(1, (s.max - s.min) / 5);
    s.pos = std::clamp(s.pos, s.min, s.max);
    if (SliderStyle(hwnd) & TBS_AUTOTICKS)
        SliderAutoTicks(s);
    else
        std::erase_if(s.ticks, [&](DWORD t) { return static_cast<int>(t) <= s.min || static_cast<int>(t) >= s.max; });
    if (redraw)
        InvalidateRect(hwnd, nullptr, TRUE);
}

// Sends synchronously, so the parent's handler runs before this returns. The position is cut to 16
// bits: 70000 arrives as 4464 and -1 as 65535. A parent with a wider or negative range should read
// TBM_GETPOS instead.
void NotifySliderParent(HWND hwnd, UINT code, int pos = 0) {
    HWND parent = GetParent(hwnd);
    if (parent)
        SendMessage(parent, SliderVertical(hwnd) ? WM_VSCROLL : WM_HSCROLL,
                    MAKEWPARAM(code, static_cast<unsigned>(pos) & 0xFFFF), reinterpret_cast<LPARAM>(hwnd));
}

// Moves to `pos` and reports `code` when the position changed.
void MoveSliderAndNotify(HWND hwnd, SliderState& s, int pos, UINT code) {
    pos = std::clamp(pos, s.min, s.max);
    if (pos == s.pos)
        return;
    // Stored before the parent is told, so a TBM_GETPOS sent from its handler already gives the
    // new position. Only the thumb codes carry the position in the message; the others carry 0.
    s.pos = pos;
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifySliderParent(hwnd, code, code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? pos : 0);
}

int SliderAlong(HWND hwnd, POINT p) {
    return SliderVertical(hwnd) ? p.y : p.x;
}

// One page toward the pointer, unless the thumb has reached it.
void PageSliderTowardTarget(HWND hwnd, SliderState& s) {
    RECT thumb = SliderThumbRect(hwnd, s);
    int at = SliderAlong(hwnd, s.page_target);
    int thumb_from = SliderVertical(hwnd) ? thumb.top : thumb.left;
    int thumb_to = SliderVertical(hwnd) ? thumb.bottom : thumb.right;
    if (s.paging < 0 && at < thumb_from)
        MoveSliderAndNotify(hwnd, s, s.pos - s.page, TB_PAGEUP);
    else if (s.paging > 0 && at >= thumb_to)
        MoveSliderAndNotify(hwnd, s, s.pos + s.page, TB_PAGEDOWN);
}

void PaintSliderTicks(HWND hwnd, HDC dc, const SliderState& s, int across_from, int across_to) {
    DWORD style = SliderStyle(hwnd);
    if (style & TBS_NOTICKS)
        return;
    HBRUSH pen = GetSysColorBrush(COLOR_BTNTEXT);
    auto tick = [&](int pos, int length) {
        int x = SliderPixelOf(hwnd, s, pos);
        // Ticks go below or to the right by default. TBS_TOP moves them to the other side, and
        // TBS_BOTH overrides it and draws both.
        bool before = (style & (TBS_TOP | TBS_BOTH)) != 0, after = !(style & TBS_TOP) || (style & TBS_BOTH);
        if (before) {
            RECT t = SliderOriented(hwnd, x, x + 1, across_from - 2 - length, across_from - 2);
            FillRect(dc, &t, pen);
        }
        if (after) {
            RECT t = SliderOriented(hwnd, x, x + 1, across_to + 2, across_to + 2 + length);
            FillRect(dc, &t, pen);
        }
    };
    // The two ends are not in s.ticks, so they are drawn separately and one pixel longer.
    // TBM_GETNUMTICS adds 2 for the same reason.
    tick(s.min, kSliderTickLength + 1);
    tick(s.max, kSliderTickLength + 1);
    for (DWORD t : s.ticks)
        tick(static_cast<int>(t), kSliderTickLength);
}

// Paints back to front: background, channel, selection, ticks, thumb, focus. The thumb must come
// after the channel it covers.
void PaintSlider(HWND hwnd, const SliderState& s, HDC dc) {
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH back = ControlColors(hwnd, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
    FillRect(dc, &r, back);
    RECT channel = SliderChannelRect(hwnd, s);
    FillRect(dc, &channel, GetSysColorBrush(COLOR_WINDOW));
    DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
    DWORD style = SliderStyle(hwnd);
    if ((style & TBS_ENABLESELRANGE) && s.sel_end > s.sel_start) {
        int a = SliderPixelOf(hwnd, s, s.sel_start), b = SliderPixelOf(hwnd, s, s.sel_end);
        RECT sel = SliderVertical(hwnd) ? RECT{channel.left + 2, a, channel.right - 2, b}
                                        : RECT{a, channel.top + 2, b, channel.bottom - 2};
        FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    int top, bottom;
    SliderAcrossSpan(hwnd, s, top, bottom);
    PaintSliderTicks(hwnd, dc, s, top, bottom);
    if (!(style & TBS_NOTHUMB)) {
        RECT thumb = SliderThumbRect(hwnd, s);
        FillRect(dc, &thumb, GetSysColorBrush(s.dragging ? COLOR_BTNHIGHLIGHT : COLOR_BTNFACE));
        DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
    }
    if (GetFocus() == hwnd) {
        RECT focus{r.left, r.top, r.right, r.bottom};
        DrawFocusRect(dc, &focus);
    }
}

// Centres each buddy across the slider and puts it against the low or high end, keeping its size.
// A slider of 216 by 30 at (50, 40) puts a first buddy of 40 by 20 at (10, 45).
void PlaceSliderBuddies(HWND hwnd, const SliderState& s) {
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    RECT me;
    GetWindowRect(hwnd, &me);
    POINT tl{me.left, me.top};
    // GetWindowRect answers in screen coordinates, while MoveWindow places a child in its parent's
    // client coordinates.
    ScreenToClient(parent, &tl);
    int w = me.right - me.left, h = me.bottom - me.top;
    auto place = [&](HWND buddy, bool first) {
        // A buddy with a different parent is skipped, because the coordinates computed here are
        // valid only within the slider's own parent.
        if (!buddy || !IsWindow(buddy) || GetParent(buddy) != parent)
            return;
        RECT b;
        GetWindowRect(buddy, &b);
        int bw = b.right - b.left, bh = b.bottom - b.top;
        if (SliderVertical(hwnd))
            MoveWindow(buddy, tl.x + (w - bw) / 2, first ? tl.y - bh : tl.y + h, bw, bh, TRUE);
        else
            MoveWindow(buddy, first ? tl.x - bw : tl.x + w, tl.y + (h - bh) / 2, bw, bh, TRUE);
    };
    place(s.buddy_first, true);
    place(s.buddy_last, false);
}

// Leaves code unset when it answers false, so callers must test the result first. Up and left both
// lower the position, which suits a vertical slider because its low end is at the top.
bool SliderKeyCode(int vk, UINT& code) {
    switch (vk) {
        case VK_LEFT:
        case VK_UP: code = TB_LINEUP; return true;
        case VK_RIGHT:
        case VK_DOWN: code = TB_LINEDOWN; return true;
        case VK_PRIOR: code = TB_PAGEUP; return true;
        case VK_NEXT: code = TB_PAGEDOWN; return true;
        case VK_HOME: code = TB_TOP; return true;
        case VK_END: code = TB_BOTTOM; return true;
        default: return false;
    }
}

LRESULT HandleSliderMessage(HWND hwnd, SliderState& s, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE: {
            RECT r;
            GetClientRect(hwnd, &r);
            int breadth = SliderVertical(hwnd) ? r.right : r.bottom;
            if (!(SliderStyle(hwnd) & TBS_FIXEDLENGTH))
                s.thumb_length = std::max(8, std::min(20, breadth - 2 * (kSliderTickLength + 3)));
            SliderRangeChanged(hwnd, s, false);
            return 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            PaintSlider(hwnd, s, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // PaintSlider fills the whole client area, so a separate erase would only add flicker.
            return 1;
        case WM_GETDLGCODE:
            // Without this a dialog would use the arrow keys to move between controls.
            return DLGC_WANTARROWS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_LBUTTONDOWN:
        // Treated as a plain press, so the second click of a quick pair pages or drags too.
        case WM_LBUTTONDBLCLK: {
            if (!IsWindowEnabled(hwnd))
                return 0;
            SetFocus(hwnd);
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // The capture keeps moves and the release coming while the pointer is outside the
            // control.
            SetCapture(hwnd);
            RECT thumb = SliderThumbRect(hwnd, s);
            if (!(SliderStyle(hwnd) & TBS_NOTHUMB) && CRect(thumb).PtInRect(p)) {
                s.dragging = true;
                InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            }
            int thumb_from = SliderVertical(hwnd) ? thumb.top : thumb.left;
            // With TBS_NOTHUMB a press inside the undrawn thumb's rectangle also comes here and
            // counts as the high side. PageSliderTowardTarget then moves nothing until the pointer
            // is past that rectangle.
            s.paging = SliderAlong(hwnd, p) < thumb_from ? -1 : 1;
            s.page_target = p;
            PageSliderTowardTarget(hwnd, s);
            // The first page is immediate, the next comes after 400 ms, and WM_TIMER then shortens
            // the interval to 100 ms.
            SetTimer(hwnd, kSliderRepeatTimer, 400, nullptr);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (GetCapture() != hwnd)
                return 0;
            if (s.dragging) {
                // The thumb's centre follows the pointer itself; the offset at which it was
                // grabbed is not kept. Moves that map to the current position send nothing.
                MoveSliderAndNotify(hwnd, s, SliderPosAtPixel(hwnd, s, SliderAlong(hwnd, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)})),
                              TB_THUMBTRACK);
            } else if (s.paging) {
                // Only the target changes here. The timer does the paging, so moving the mouse
                // doesn't speed it up.
                s.page_target = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            }
            return 0;
        case WM_TIMER:
            if (wparam == kSliderRepeatTimer && s.paging) {
                SetTimer(hwnd, kSliderRepeatTimer, 100, nullptr);
                PageSliderTowardTarget(hwnd, s);
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED: {
            // Also ends the nested call: ReleaseCapture below sends WM_CAPTURECHANGED back to this
            // handler. The flags are cleared before that, so the nested call returns here and the
            // closing codes are sent once.
            if (!s.dragging && !s.paging)
                return 0;
            bool dragged = s.dragging;
            s.dragging = false;
            s.paging = 0;
            KillTimer(hwnd, kSliderRepeatTimer);
            if (message == WM_LBUTTONUP && GetCapture() == hwnd)
                ReleaseCapture();
            InvalidateRect(hwnd, nullptr, TRUE);
            if (dragged)
                NotifySliderParent(hwnd, TB_THUMBPOSITION, s.pos);
            // The parent may destroy the control while handling the previous message.
            if (IsWindow(hwnd))
                NotifySliderParent(hwnd, TB_ENDTRACK);
            return 0;
        }
        case WM_KEYDOWN: {
            UINT code;
            if (!SliderKeyCode(static_cast<int>(wparam), code))
                return 0;
            int target = code == TB_LINEUP     ? s.pos - s.line
                         : code == TB_LINEDOWN ? s.pos + s.line
                         : code == TB_PAGEUP   ? s.pos - s.page
                         : code == TB_PAGEDOWN ? s.pos + s.page
                         : code == TB_TOP      ? s.min
                                               : s.max;
            // The target may lie outside the range and is clamped in the call. A key pressed at
            // the limit therefore sends no code, though its release still sends TB_ENDTRACK.
            MoveSliderAndNotify(hwnd, s, target, code);
            return 0;
        }
        case WM_KEYUP: {
            UINT code;
            if (SliderKeyCode(static_cast<int>(wparam), code))
                NotifySliderParent(hwnd, TB_ENDTRACK);
            return 0;
        }
        case TBM_GETPOS:
            return s.pos;
        case TBM_GETRANGEMIN:
            return s.min;
        case TBM_GETRANGEMAX:
            return s.max;
        case TBM_SETPOS:
            // A position set by message is not reported to the parent; only user input is.
            s.pos = std::clamp(static_cast<int>(lparam), s.min, s.max);
            if (wparam)
                InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TBM_SETRANGE:
            // Both ends are packed as 16-bit values, and the cast to short restores the sign:
            // 0xFFF6 becomes -10. Wider ranges need TBM_SETRANGEMIN and TBM_SETRANGEMAX.
            s.min = static_cast<short>(LOWORD(static_cast<uintptr_t>(lparam)));
            s.max = static_cast<short>(HIWORD(static_cast<uintptr_t>(lparam)));
            SliderRangeChanged(hwnd, s, wparam != 0);
            return 0;
        case TBM_SETRANGEMIN:
            s.min = static_cast<int>(lparam);
            SliderRangeChanged(hwnd, s, wparam != 0);
            return 0;
        case TBM_SETRANGEMAX:
            s.max = static_cast<int>(lparam);
            SliderRangeChanged(hwnd, s, wparam != 0);
            return 0;
        case TBM_SETTIC: {
            int at = static_cast<int>(lparam);
            if (at < s.min || at > s.max)
                return FALSE;
            // A tick at either end or one already present answers TRUE but is not stored, which
            // keeps the list interior and free of duplicates.
            if (at > s.min && at < s.max && std::find(s.ticks.begin(), s.ticks.end(), static_cast<DWORD>(at)) == s.ticks.end()) {
                s.ticks.push_back(static_cast<DWORD>(at));
                // Sorted as int, because as a DWORD -5 would be 4294967291 and come after 10.
                std::sort(s.ticks.begin(), s.ticks.end(), [](DWORD a, DWORD b) {
                    return static_cast<int>(a) < static_cast<int>(b);
                });
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case TBM_SETTICFREQ:
            s.freq = static_cast<int>(wparam);
            if (SliderStyle(hwnd) & TBS_AUTOTICKS)
                SliderAutoTicks(s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TBM_CLEARTICS:
            s.ticks.clear();
            if (wparam)
                InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TBM_GETTIC:
            // Indexes count interior ticks only, from 0, so the first tick after min is number 0.
            // TBM_GETTICPOS uses the same numbering.
            return wparam < s.ticks.size() ? static_cast<int>(s.ticks[wparam]) : -1;
        case TBM_GETPTICS:
            // The control keeps ownership of the array, and the pointer may dangle once ticks are
            // added or rebuilt.
            return s.ticks.empty() ? 0 : reinterpret_cast<LRESULT>(s.ticks.data());
        case TBM_GETNUMTICS:
            return (SliderStyle(hwnd) & TBS_NOTICKS) ? 0 : static_cast<LRESULT>(s.ticks.size() + 2);
        case TBM_GETTICPOS:
            return wparam < s.ticks.size() ? SliderPixelOf(hwnd, s, static_cast<int>(s.ticks[wparam])) : -1;
        case TBM_SETSEL:
            s.sel_start = static_cast<short>(LOWORD(static_cast<uintptr_t>(lparam)));
            s.sel_end = static_cast<short>(HIWORD(static_cast<uintptr_t>(lparam)));
            if (wparam)
                InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TBM_SETSELSTART:
        case TBM_SETSELEND:
            (message == TBM_SETSELSTART ? s.sel_start : s.sel_end) = static_cast<int>(lparam);
            if (wparam)
                InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TBM_GETSELSTART:
            return s.sel_start;
        case TBM_GETSELEND:
            return s.sel_end;
        case TBM_CLEARSEL:
            s.sel_start = s.sel_end = 0;
            if (wparam)
                InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TBM_SETPAGESIZE: {
            int old = s.page;
            s.page = static_cast<int>(lparam);
            // From now on range changes leave the page alone.
            s.page_set = true;
            return old;
        }
        case TBM_GETPAGESIZE:
            return s.page;
        case TBM_SETLINESIZE: {
            int old = s.line;
            s.line = static_cast<int>(lparam);
            return old;
        }
        case TBM_GETLINESIZE:
            return s.line;
        case TBM_GETTHUMBRECT:
            if (lparam)
                *reinterpret_cast<RECT*>(lparam) = SliderThumbRect(hwnd, s);
            return 0;
        case TBM_GETCHANNELRECT:
            if (lparam)
                *reinterpret_cast<RECT*>(lparam) = SliderChannelRect(hwnd, s);
            return 0;
        case TBM_SETTHUMBLENGTH:
            if (SliderStyle(hwnd) & TBS_FIXEDLENGTH) {
                s.thumb_length = std::max(4, static_cast<int>(wparam));
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case TBM_GETTHUMBLENGTH:
            return s.thumb_length;
        case TBM_SETTOOLTIPS:
            s.tooltips = reinterpret_cast<HWND>(wparam);
            return 0;
        case TBM_GETTOOLTIPS:
            return reinterpret_cast<LRESULT>(s.tooltips);
        case TBM_SETBUDDY: {
            // A nonzero wparam picks the buddy at the left or top end. A null lparam empties the
            // slot without moving the old buddy, whose handle is returned.
            HWND& slot = wparam ? s.buddy_first : s.buddy_last;
            HWND old = slot;
            slot = reinterpret_cast<HWND>(lparam);
            PlaceSliderBuddies(hwnd, s);
            return reinterpret_cast<LRESULT>(old);
        }
        case TBM_GETBUDDY:
            return reinterpret_cast<LRESULT>(wparam ? s.buddy_first : s.buddy_last);
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

}  // namespace

LRESULT SliderProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return ControlProcWithState<SliderState, HandleSliderMessage>(hwnd, message, wparam, lparam);
}

}  // namespace qvp
