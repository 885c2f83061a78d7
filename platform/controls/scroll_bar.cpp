// The scroll-bar control and the scroll state of windows' own bars. A drag of the thumb sends
// SB_THUMBTRACK with the track position readable through SIF_TRACKPOS, then SB_THUMBPOSITION and
// SB_ENDSCROLL; arrows and the track repeat on a timer while held.
#include "platform/controls/scroll_bar.h"

#include <algorithm>
#include <map>
#include <memory>
#include <strings.h>

#include "platform/controls/control_base.h"
#include "platform/controls/list_box_internal.h"
#include "platform/ui/own_scroll_bars_internal.h"

namespace qvp {

namespace {

// Draws and tracks scroll bars of two kinds with one set of measuring, hit-testing and painting
// code: the stand-alone control and the bars in a window's own frame. Both keep a BarState, the
// control's from ControlStateOf and a window's pair in a per-thread map. A press finds the part
// under the pointer, sends scroll messages to the parent or the window itself, and ends with
// SB_ENDSCROLL. Input does not move the stored position: the receiver has to answer by calling
// SetScrollPos or SetScrollInfo, or the thumb returns to its old place after a drag. SetScrollInfo
// is where range, page and position are stored and clamped.
constexpr UINT_PTR kRepeatTimer = 1;
// The repeat timer of a window's own bar; taken by the bar's tracking loop, never dispatched.
constexpr UINT_PTR kOwnBarRepeatTimer = 0xFFB0;

// Listed in the order the parts lie along the bar from its top or left end. For a horizontal bar
// LineUp is the left arrow and LineDown the right one.
enum class Part { None, LineUp, PageUp, Thumb, PageDown, LineDown };

// A new bar runs from 0 to 100, so it can scroll before anyone sets a range.
struct BarState {
    BarState() { info.nMax = 100; }
    SCROLLINFO info;
    // Bit flags of the arrows that are off. With both bits set the whole bar counts as disabled:
    // PaintBar leaves out the thumb and PressOwnBar ignores the press.
    UINT disabled_arrows = ESB_ENABLE_BOTH;
    bool disabled_for_no_scroll = false;  // SIF_DISABLENOSCROLL greyed the bar, not EnableScrollBar
    // True during a thumb drag. Measure then places the thumb by nTrackPos instead of nPos, and
    // GetScrollInfo reports nTrackPos as the track position.
    bool tracking = false;
    Part pressed = Part::None;
    // Distance in pixels from the thumb's start to the point where it was grabbed. Subtracting it
    // on each move keeps the thumb from jumping so that its start sits under the pointer.
    int grab_offset = 0;
};

// Indexed directly by SB_HORZ and SB_VERT, so StateFor has to turn away other bar values before it
// indexes.
struct OwnBars {
    BarState bars[2];
};

// The own bars of this thread's windows, from their first use until the window is gone.
thread_local std::map<HWND, OwnBars> t_own_bars;

// Compares without regard to case. A class name too long for the buffer is cut to 15 characters,
// still longer than the name looked for, so it cannot match by accident.
bool IsScrollBarControl(HWND hwnd) {
    char cls[16];
    return GetClassName(hwnd, cls, sizeof cls) > 0 && strcasecmp(cls, WC_SCROLLBAR) == 0;
}

bool HasOwnBarStyle(HWND hwnd, int bar) {
    return (GetWindowLongPtr(hwnd, GWL_STYLE) & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
}

// Returns null for a dead window, for SB_CTL on a window of another class, and for values such as
// SB_BOTH. The create flag matters only for own bars: without it a window that has no entry yet
// gives null. The pointer stays good while other windows are added to the map, but ForgetOwnBars
// ends it, so look it up again after sending a message. The map is per thread, so a call from
// another thread would not find the same state.
BarState* StateFor(HWND hwnd, int bar, bool create) {
    if (!IsWindow(hwnd))
        return nullptr;
    if (bar == SB_CTL)
        return IsScrollBarControl(hwnd) ? ControlStateOf<BarState>(hwnd) : nullptr;
    if (bar != SB_HORZ && bar != SB_VERT)
        return nullptr;
    auto it = t_own_bars.find(hwnd);
    if (it == t_own_bars.end()) {
        if (!create)
            return nullptr;
        it = t_own_bars.emplace(hwnd, OwnBars{}).first;
    }
    return &it->second.bars[bar];
}

// The highest position that still shows a full last page. With a range of 0 to 100 and a page of
// 10 it is 100 - 9 = 91; with a page of 0 or 1 it is 100. It is kept from falling below nMin,
// which std::clamp in Clamp needs, as its lower bound may not exceed the upper.
int MaxPos(const SCROLLINFO& i) {
    int page = static_cast<int>(i.nPage);
    return std::max(i.nMin, i.nMax - std::max(page - 1, 0));
}

int Clamp(const SCROLLINFO& i, int pos) {
    return std::clamp(pos, i.nMin, MaxPos(i));
}

bool ControlVertical(HWND hwnd) {
    return (GetWindowLongPtr(hwnd, GWL_STYLE) & SBS_VERT) != 0;
}

// Where a bar is drawn and hit: the control's client area, or a window's own bar in window
// coordinates.
struct BarPlace {
    RECT rect;
    bool vertical;
};

BarPlace ControlPlace(HWND hwnd) {
    BarPlace place{RECT{}, ControlVertical(hwnd)};
    GetClientRect(hwnd, &place.rect);
    return place;
}

// The rectangle is in window coordinates, so a screen point has to have the window's top left
// corner subtracted before it is compared with it.
BarPlace OwnPlace(HWND hwnd, int bar) {
    CRect r = ui::OwnScrollBarRect(hwnd, bar == SB_VERT ? ui::kOwnBarVert : ui::kOwnBarHorz);
    return BarPlace{RECT{r.left, r.top, r.right, r.bottom}, bar == SB_VERT};
}

// Geometry along the bar: arrow size, thumb start and length, in pixels of the long side from
// the bar's start.
struct Geometry {
    int length, arrow, thumb_start, thumb_length;
};

// Example: a vertical bar 16 wide and 200 long, range 0 to 99, page 25, position 30. The arrows
// take 16 each and leave a track of 168. The thumb is 168 * 25 / 100 = 42 long, the position can
// run from 0 to 75, and the thumb starts at 16 + (168 - 42) * 30 / 75 = 66.
Geometry Measure(const BarPlace& place, const BarState& s) {
    const RECT& r = place.rect;
    Geometry g;
    g.length = place.vertical ? r.bottom - r.top : r.right - r.left;
    int thickness = place.vertical ? r.right - r.left : r.bottom - r.top;
    // On a bar shorter than two full arrows, each arrow takes half the length and the track
    // shrinks to nothing or to one odd pixel.
    g.arrow = std::min(thickness, g.length / 2);
    int track = std::max(0, g.length - 2 * g.arrow);
    int range = s.info.nMax - s.info.nMin + 1;
    int page = static_cast<int>(s.info.nPage);
    // Without a page size the thumb is as long as the bar is thick. With one it is proportional
    // but at least 8 pixels, so that it can still be grabbed in a long range; the next line then
    // holds it to the track.
    g.thumb_length = range <= 0 ? 0 : page > 0 ? std::max(8, track * page / range) : std::min(track, thickness);
    g.thumb_length = std::min(g.thumb_length, track);
    int span = MaxPos(s.info) - s.info.nMin;
    int pos = s.tracking ? s.info.nTrackPos : s.info.nPos;
    // When the page covers the whole range there is no span, and the test avoids a division by
    // zero by leaving the thumb at the start of the track.
    g.thumb_start = g.arrow + (span > 0 ? (track - g.thumb_length) * (pos - s.info.nMin) / span : 0);
    return g;
}

int Along(const BarPlace& place, POINT p) {
    return place.vertical ? p.y - place.rect.top : p.x - place.rect.left;
}

// The parts are tested from the start of the bar, with both arrows before the track, so each later
// test can rely on the earlier ones having failed. When the thumb has no length, a hit on the
// track is PageUp or PageDown.
Part HitPart(const BarPlace& place, const BarState& s, POINT p) {
    if (!CRect(place.rect).PtInRect(p))
        return Part::None;
    Geometry g = Measure(place, s);
    int at = Along(place, p);
    if (at < g.arrow)
        return Part::LineUp;
    if (at >= g.length - g.arrow)
        return Part::LineDown;
    if (at < g.thumb_start)
        return Part::PageUp;
    if (at < g.thumb_start + g.thumb_length)
        return Part::Thumb;
    return Part::PageDown;
}

// The message carries only the low 16 bits of the position: 70000 arrives as 4464. A receiver with
// a larger range has to read the full value through SIF_TRACKPOS, which is why tracking stays on
// until SB_THUMBPOSITION has been handled.
void Send(HWND hwnd, UINT code, int pos = 0) {
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    UINT message = ControlVertical(hwnd) ? WM_VSCROLL : WM_HSCROLL;
    SendMessage(parent, message, MAKEWPARAM(static_cast<int>(code), pos & 0xFFFF), reinterpret_cast<LPARAM>(hwnd));
}

// A window's own bar reports to the window itself, with no control in lParam.
void SendOwn(HWND hwnd, int bar, UINT code, int pos = 0) {
    SendMessage(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(static_cast<int>(code), pos & 0xFFFF), 0);
}

// Meant for the arrows and the two track sides. The thumb has no code here, since its messages
// carry a position and are sent by the drag code.
UINT CodeOf(Part part) {
    switch (part) {
        case Part::LineUp: return SB_LINEUP;
        case Part::PageUp: return SB_PAGEUP;
        case Part::PageDown: return SB_PAGEDOWN;
        case Part::LineDown: return SB_LINEDOWN;
        default: return SB_ENDSCROLL;
    }
}

bool ArrowDisabled(const BarState& s, Part part) {
    return (part == Part::LineUp && (s.disabled_arrows & ESB_DISABLE_LTUP)) ||
           (part == Part::LineDown && (s.disabled_arrows & ESB_DISABLE_RTDN));
}

void PaintBar(HDC dc, const BarPlace& place, const BarState& s, bool window_enabled) {
    const RECT& r = place.rect;
    bool vertical = place.vertical;
    // An empty range greys both arrows and hides the thumb, even when the window itself is
    // enabled.
    bool enabled = window_enabled && s.info.nMax > s.info.nMin && s.disabled_arrows != ESB_DISABLE_BOTH;
    // The track lighter than the face, so that the thumb stands out.
    COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    HBRUSH track = CreateSolidBrush(RGB((GetRValue(face) + GetRValue(light)) / 2, (GetGValue(face) + GetGValue(light)) / 2,
                                        (GetBValue(face) + GetBValue(light)) / 2));
    FillRect(dc, &r, track);
    DeleteObject(track);
    Geometry g = Measure(place, s);
    // Turns a stretch along the bar into a rectangle across its full thickness, so the drawing
    // below needs no separate paths for the two directions.
    auto along = [&](int from, int to) {
        return vertical ? RECT{r.left, r.top + from, r.right, r.top + to} : RECT{r.left + from, r.top, r.left + to, r.bottom};
    };
    RECT up = along(0, g.arrow), down = along(g.length - g.arrow, g.length);
    UINT up_state = (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) |
                    (!enabled || (s.disabled_arrows & ESB_DISABLE_LTUP) ? DFCS_INACTIVE : 0) |
                    (s.pressed == Part::LineUp ? DFCS_PUSHED : 0);
    UINT down_state = (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) |
                      (!enabled || (s.disabled_arrows & ESB_DISABLE_RTDN) ? DFCS_INACTIVE : 0) |
                      (s.pressed == Part::LineDown ? DFCS_PUSHED : 0);
    DrawFrameControl(dc, &up, DFC_SCROLL, up_state);
    DrawFrameControl(dc, &down, DFC_SCROLL, down_state);
    if (enabled && g.thumb_length > 0) {
        RECT thumb = along(g.thumb_start, g.thumb_start + g.thumb_length);
        FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
    }
}

// The track position under the pointer during a thumb drag.
int TrackPosition(const BarPlace& place, const BarState& s, POINT p) {
    Geometry g = Measure(place, s);
    int at = Along(place, p) - s.grab_offset;
    // The pixels the thumb can travel, held to at least 1 because the value is a divisor and a
    // thumb may fill its track.
    int track = std::max(1, g.length - 2 * g.arrow - g.thumb_length);
    int span = MaxPos(s.info) - s.info.nMin;
    return Clamp(s.info, s.info.nMin + (span * (at - g.arrow) + track / 2) / track);
}

void Track(HWND hwnd, BarState& s, POINT p) {
    int pos = TrackPosition(ControlPlace(hwnd), s, p);
    // Moves too small to change the position send nothing. The new value is stored before the
    // parent is told, so a handler that asks for SIF_TRACKPOS already gets it.
    if (pos != s.info.nTrackPos) {
        s.info.nTrackPos = pos;
        InvalidateRect(hwnd, nullptr, TRUE);
        Send(hwnd, SB_THUMBTRACK, pos);
    }
}

// Repaints one own bar: its rectangle lies in the frame, reached through client coordinates.
void RedrawOwnBar(HWND hwnd, int bar) {
    BarPlace place = OwnPlace(hwnd, bar);
    if (CRect(place.rect).IsRectEmpty())
        return;
    RECT window;
    GetWindowRect(hwnd, &window);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    CRect r(place.rect);
    // Shifts from window to client coordinates. With the window at (100, 100) and its client
    // origin at (104, 123) on screen the shift is (-4, -23), so parts of the frame above or left
    // of the client area get negative coordinates.
    r.OffsetRect(window.left - origin.x, window.top - origin.y);
    RedrawWindow(hwnd, &r, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
}

// Shows a window's own bar while it can scroll and hides it otherwise, or greys it with
// SIF_DISABLENOSCROLL, as the range and page set through SetScrollInfo ask.
void FitOwnBarToRange(HWND hwnd, int bar, BarState& s, bool disable_no_scroll) {
    const SCROLLINFO& i = s.info;
    // A page as long as the whole range leaves nothing to scroll: for 0 to 100, a page of 100
    // still scrolls by one and a page of 101 does not. The sum is done in long long because nMax -
    // nMin can exceed an int.
    bool can_scroll = i.nMax > i.nMin && static_cast<long long>(i.nPage) <= static_cast<long long>(i.nMax) - i.nMin;
    if (can_scroll) {
        // Only greying done here for lack of range is undone; arrows switched off through
        // EnableScrollBar stay off. The state is changed before ShowScrollBar, which can resize
        // the window and lead back into SetScrollInfo.
        if (s.disabled_for_no_scroll)
            s.disabled_arrows = ESB_ENABLE_BOTH, s.disabled_for_no_scroll = false;
        ShowScrollBar(hwnd, bar, TRUE);
    } else if (disable_no_scroll) {
        s.disabled_arrows = ESB_DISABLE_BOTH;
        s.disabled_for_no_scroll = true;
        ShowScrollBar(hwnd, bar, TRUE);
    } else {
        ShowScrollBar(hwnd, bar, FALSE);
    }
}

void PaintOwnBar(HWND hwnd, HDC dc, const RECT& rect, int which) {
    int bar = which == ui::kOwnBarVert ? SB_VERT : SB_HORZ;
    if (BarState* s = StateFor(hwnd, bar, true))
        PaintBar(dc, BarPlace{rect, bar == SB_VERT}, *s, IsWindowEnabled(hwnd) != 0);
}

// Repeats the pressed arrow or page while the pointer stays on it.
void RepeatOwnBar(HWND hwnd, int bar, BarState& s) {
    POINT p;
    GetCursorPos(&p);
    RECT window;
    GetWindowRect(hwnd, &window);
    p.x -= window.left, p.y -= window.top;
    if (HitPart(OwnPlace(hwnd, bar), s, p) == s.pressed)
        SendOwn(hwnd, bar, CodeOf(s.pressed));
}

// The tracking of a press on a window's own bar: a modal loop until the button is released, as
// the control does with its capture. The state is looked up again after every message sent,
// since the window may go away meanwhile.
void PressOwnBar(HWND hwnd, int which, POINT screen) {
    int bar = which == ui::kOwnBarVert ? SB_VERT : SB_HORZ;
    BarState* s = StateFor(hwnd, bar, true);
    // Conditions for a press to count at all: something to scroll, at least one arrow enabled and
    // an enabled window.
    if (!s || s->info.nMax <= s->info.nMin || s->disabled_arrows == ESB_DISABLE_BOTH || !IsWindowEnabled(hwnd))
        return;
    RECT window;
    GetWindowRect(hwnd, &window);
    POINT p{screen.x - window.left, screen.y - window.top};
    BarPlace place = OwnPlace(hwnd, bar);
    Part part = HitPart(place, *s, p);
    if (part == Part::None || ArrowDisabled(*s, part))
        return;
    s->pressed = part;
    SetCapture(hwnd);
    if (part == Part::Thumb) {
        // Measured before tracking is switched on, while the thumb still stands at nPos. Starting
        // nTrackPos from nPos then keeps it there until the pointer moves, instead of showing the
        // value left by an earlier drag.
        s->grab_offset = Along(place, p) - Measure(place, *s).thumb_start;
        s->tracking = true;
        s->info.nTrackPos = s->info.nPos;
    } else {
        // The first step goes out at once. Repeating starts after 400 ms and then runs every 50
        // ms, as the timer branch below sets the same timer again with the shorter interval.
        SendOwn(hwnd, bar, CodeOf(part));
        SetTimer(hwnd, kOwnBarRepeatTimer, 400, nullptr);
    }
    RedrawOwnBar(hwnd, bar);
    bool released = false;
    // Sees each message of the modal loop and returns true for those it keeps from the window.
    // Once the state is gone it keeps nothing.
    auto take = [&](MSG& m) {
        BarState* now = StateFor(hwnd, bar, false);
        if (!now)
            return false;
        if (m.hwnd == hwnd && m.message == WM_TIMER && m.wParam == kOwnBarRepeatTimer) {
            SetTimer(hwnd, kOwnBarRepeatTimer, 50, nullptr);
            RepeatOwnBar(hwnd, bar, *now);
            return true;
        }
        if (m.message == WM_MOUSEMOVE && part == Part::Thumb) {
            // Read again on each move, because the window's handler for SB_THUMBTRACK may have
            // moved or resized the window.
            GetWindowRect(hwnd, &window);
            POINT at{m.pt.x - window.left, m.pt.y - window.top};
            int pos = TrackPosition(OwnPlace(hwnd, bar), *now, at);
            if (pos != now->info.nTrackPos) {
                now->info.nTrackPos = pos;
                RedrawOwnBar(hwnd, bar);
                SendOwn(hwnd, bar, SB_THUMBTRACK, pos);
            }
            return true;
        }
        if (m.message == WM_LBUTTONUP) {
            released = true;
            return true;
        }
        // Other mouse and key input belongs to the press; everything else keeps flowing.
        return (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
               (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST);
    };
    // Besides the button's release, the loop ends when the window is destroyed or another window
    // takes the capture. All three ways lead into the same clean-up, so a drag that loses the
    // capture also reports its last track position as the drop.
    RunModalLoop([&] { return !released && IsWindow(hwnd) && GetCapture() == hwnd; }, take);
    if (!IsWindow(hwnd))
        return;
    KillTimer(hwnd, kOwnBarRepeatTimer);
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if ((s = StateFor(hwnd, bar, false)))
        s->pressed = Part::None;
    if (part == Part::Thumb && s) {
        // The window may still read the track position while it takes the drop.
        SendOwn(hwnd, bar, SB_THUMBPOSITION, s->info.nTrackPos);
        // The handler of SB_THUMBPOSITION may have destroyed the window, so the old pointer cannot
        // be used here. Once tracking is off the thumb is drawn at nPos, which is the dropped
        // position only if the handler stored it.
        if ((s = StateFor(hwnd, bar, false)))
            s->tracking = false;
    }
    if (IsWindow(hwnd))
        SendOwn(hwnd, bar, SB_ENDSCROLL);
    if (IsWindow(hwnd))
        RedrawOwnBar(hwnd, bar);
}

// Drops both bars' state, which ends every BarState pointer taken for this window. A later window
// with the same handle then starts from the defaults.
void ForgetOwnBars(HWND hwnd) {
    t_own_bars.erase(hwnd);
}

// The window layer is given the address of this table, so it has to have static storage.
const ui::OwnScrollBarHooks kOwnScrollBarHooks{PaintOwnBar, PressOwnBar, ForgetOwnBars};
// The window layer finds the bars' drawing and tracking once this library is loaded.
const bool kOwnScrollBarHooksSet = (ui::SetOwnScrollBarHooks(&kOwnScrollBarHooks), true);

LRESULT HandleScrollBarMessage(HWND hwnd, BarState& state, UINT message, WPARAM wparam, LPARAM lparam) {
    BarState* s = &state;
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            PaintBar(dc, ControlPlace(hwnd), *s, IsWindowEnabled(hwnd) != 0);
            EndPaint(hwnd, &ps);
            return 0;
        }
        // Reports the background as erased: PaintBar fills the whole client area itself, and
        // erasing first would only make it flicker.
        case WM_ERASEBKGND:
            return 1;
        // Keeps a dialog from using the arrow keys to move the focus, so that they reach
        // WM_KEYDOWN below.
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (s->info.nMax <= s->info.nMin)
                return 0;
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            Part part = HitPart(ControlPlace(hwnd), *s, p);
            if ((part == Part::LineUp && (s->disabled_arrows & ESB_DISABLE_LTUP)) ||
                (part == Part::LineDown && (s->disabled_arrows & ESB_DISABLE_RTDN)))
                return 0;
            SetCapture(hwnd);
            s->pressed = part;
            if (part == Part::Thumb) {
                BarPlace place = ControlPlace(hwnd);
                s->grab_offset = Along(place, p) - Measure(place, *s).thumb_start;
                s->tracking = true;
                s->info.nTrackPos = s->info.nPos;
            } else {
                Send(hwnd, CodeOf(part));
                SetTimer(hwnd, kRepeatTimer, 400, nullptr);
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case WM_TIMER:
            // A tick still in the queue after the release finds pressed at None and does nothing.
            if (wparam == kRepeatTimer && s->pressed != Part::None && s->pressed != Part::Thumb) {
                SetTimer(hwnd, kRepeatTimer, 50, nullptr);
                POINT p;
                GetCursorPos(&p);
                ScreenToClient(hwnd, &p);
                // The track repeats only while the pointer stays on the pressed side of the thumb.
                if (HitPart(ControlPlace(hwnd), *s, p) == s->pressed)
                    Send(hwnd, CodeOf(s->pressed));
            }
            return 0;
        case WM_MOUSEMOVE:
            if (s->tracking && GetCapture() == hwnd)
                Track(hwnd, *s, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            return 0;
        case WM_LBUTTONUP:
        // Losing the capture ends a press in the same way as releasing the button. Clearing
        // pressed first makes this run once per press: ReleaseCapture below brings another
        // WM_CAPTURECHANGED, which returns at the check.
        case WM_CAPTURECHANGED: {
            if (s->pressed == Part::None)
                return 0;
            Part part = s->pressed;
            s->pressed = Part::None;
            KillTimer(hwnd, kRepeatTimer);
            if (part == Part::Thumb) {
                // The parent may still read the track position while it takes the drop.
                Send(hwnd, SB_THUMBPOSITION, s->info.nTrackPos);
                s->tracking = false;
            }
            Send(hwnd, SB_ENDSCROLL);
            if (message == WM_LBUTTONUP && GetCapture() == hwnd)
                ReleaseCapture();
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case WM_KEYDOWN: {
            UINT code;
            switch (static_cast<int>(wparam)) {
                // The keys of both directions work whichever way the bar lies, and the parent gets
                // the message that fits the bar's own direction.
                case VK_UP:
                case VK_LEFT: code = SB_LINEUP; break;
                case VK_DOWN:
                case VK_RIGHT: code = SB_LINEDOWN; break;
                case VK_PRIOR: code = SB_PAGEUP; break;
                case VK_NEXT: code = SB_PAGEDOWN; break;
                case VK_HOME: code = SB_TOP; break;
                case VK_END: code = SB_BOTTOM; break;
                default: return 0;
            }
            Send(hwnd, code);
            return 0;
        }
        case WM_KEYUP:
            if (wparam == VK_UP || wparam == VK_DOWN || wparam == VK_LEFT || wparam == VK_RIGHT || wparam == VK_PRIOR ||
                wparam == VK_NEXT || wparam == VK_HOME || wparam == VK_END)
                Send(hwnd, SB_ENDSCROLL);
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        // The setters called here and below do not send the message back to this control, since
        // ScrollBarProc has marked it as being served; they go straight to its state.
        case SBM_SETPOS:
            return SetScrollPos(hwnd, SB_CTL, static_cast<int>(wparam), static_cast<BOOL>(lparam));
        case SBM_GETPOS:
            return s->info.nPos;
        case SBM_SETRANGE:
        case SBM_SETRANGEREDRAW:
            SetScrollRange(hwnd, SB_CTL, static_cast<int>(wparam), static_cast<int>(lparam), message == SBM_SETRANGEREDRAW);
            return s->info.nPos;
        case SBM_GETRANGE:
            if (wparam)
                *reinterpret_cast<int*>(wparam) = s->info.nMin;
            if (lparam)
                *reinterpret_cast<int*>(lparam) = s->info.nMax;
            return 0;
        case SBM_ENABLE_ARROWS:
            s->disabled_arrows = static_cast<UINT>(wparam) & ESB_DISABLE_BOTH;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case SBM_SETSCROLLINFO:
            return SetScrollInfo(hwnd, SB_CTL, reinterpret_cast<const SCROLLINFO*>(lparam), static_cast<BOOL>(wparam));
        case SBM_GETSCROLLINFO:
            return GetScrollInfo(hwnd, SB_CTL, reinterpret_cast<SCROLLINFO*>(lparam));
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

}  // namespace

// The scroll-bar control the stock procedure is serving on this thread: the bar functions called
// for it act on its state directly, while for any other control they send the SBM_ message, so a
// control that subclasses the stock one answers them from its own state.
thread_local HWND g_stock_bar_serving = nullptr;

// Calls can nest: a message to the parent may make it set another scroll bar, whose procedure then
// runs inside this one. Putting back the outer handle, rather than null, lets the first control go
// on reaching its own state directly.
LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    HWND outer = g_stock_bar_serving;
    g_stock_bar_serving = hwnd;
    LRESULT result = ControlProcWithState<BarState, HandleScrollBarMessage>(hwnd, message, wparam, lparam);
    g_stock_bar_serving = outer;
    return result;
}

bool SendsToScrollBarControl(HWND hwnd, int bar) {
    return bar == SB_CTL && g_stock_bar_serving != hwnd;
}

}  // namespace qvp

// Returns the position after clamping, or 0 without a state or info. Range, page and position are
// taken in that order because each is limited by the ones before it.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
    if (qvp::SendsToScrollBarControl(hwnd, bar))
        return static_cast<int>(SendMessage(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
    qvp::BarState* s = qvp::StateFor(hwnd, bar, true);
    if (!s || !info)
        return 0;
    SCROLLINFO& i = s->info;
    if (info->fMask & SIF_RANGE) {
        i.nMin = info->nMin;
        // A maximum below the minimum becomes an empty range at the minimum.
        i.nMax = std::max(info->nMin, info->nMax);
    }
    // The page can at most cover the range, counting both ends: for 0 to 100 that is 101.
    if (info->fMask & SIF_PAGE)
        i.nPage = std::min<UINT>(info->nPage, static_cast<UINT>(i.nMax - i.nMin + 1));
    if (info->fMask & SIF_POS)
        i.nPos = info->nPos;
    // Done even when no position was given, since a smaller range or a larger page can leave the
    // old one out of bounds. With 0 to 100 and position 95, setting a page of 10 moves it to 91.
    i.nPos = qvp::Clamp(i, i.nPos);
    // Copied now because the steps below can run window code that changes the state or destroys
    // the window.
    const int pos = i.nPos;
    if (bar == SB_CTL) {
        if (redraw)
            InvalidateRect(hwnd, nullptr, TRUE);
        return pos;
    }
    // Showing or hiding the bar resizes the client area, and WM_SIZE may set the bar again.
    if (info->fMask & (SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL))
        qvp::FitOwnBarToRange(hwnd, bar, *s, (info->fMask & SIF_DISABLENOSCROLL) != 0);
    if (redraw && IsWindow(hwnd))
        qvp::RedrawOwnBar(hwnd, bar);
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
    if (qvp::SendsToScrollBarControl(hwnd, bar))
        return static_cast<BOOL>(SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
    // A window made with a bar style has the bar's default state from the start.
    bool own_with_style = (bar == SB_HORZ || bar == SB_VERT) && qvp::HasOwnBarStyle(hwnd, bar);
    qvp::BarState* s = qvp::StateFor(hwnd, bar, own_with_style);
    // An own bar without state goes on, so the requested fields are filled with zeros even though
    // the result is FALSE. For a control without state they are left untouched.
    if (!info || (!s && bar == SB_CTL))
        return FALSE;
    SCROLLINFO zero;
    const SCROLLINFO& i = s ? s->info : zero;
    if (info->fMask & SIF_RANGE) {
        info->nMin = i.nMin;
        info->nMax = i.nMax;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = i.nPage;
    if (info->fMask & SIF_POS)
        info->nPos = i.nPos;
    // Outside a drag the track position is the position.
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = s && s->tracking ? i.nTrackPos : i.nPos;
    return s != nullptr;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    if (qvp::SendsToScrollBarControl(hwnd, bar))
        return static_cast<int>(SendMessage(hwnd, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
    qvp::BarState* s = qvp::StateFor(hwnd, bar, true);
    if (!s)
        return 0;
    // Read before the change, since this function returns the previous position while
    // SetScrollInfo returns the new one.
    int old = s->info.nPos;
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = pos;
    SetScrollInfo(hwnd, bar, &info, redraw);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    if (qvp::SendsToScrollBarControl(hwnd, bar))
        return static_cast<int>(SendMessage(hwnd, SBM_GETPOS, 0, 0));
    qvp::BarState* s = qvp::StateFor(hwnd, bar, false);
    return s ? s->info.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min_pos, int max_pos, BOOL redraw) {
    if (qvp::SendsToScrollBarControl(hwnd, bar)) {
        if (!IsWindow(hwnd))
            return FALSE;
        SendMessage(hwnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(min_pos), max_pos);
        return TRUE;
    }
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    info.nMin = min_pos;
    info.nMax = max_pos;
    // For an own bar, setting the range can also show or hide it, because SetScrollInfo fits the
    // bar whenever SIF_RANGE is given.
    return qvp::StateFor(hwnd, bar, true) ? (SetScrollInfo(hwnd, bar, &info, redraw), TRUE) : FALSE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min_pos, int* max_pos) {
    if (qvp::SendsToScrollBarControl(hwnd, bar)) {
        // Zeroed before the message goes out, so both results are defined even if the window is
        // gone or the control does not fill them. Either pointer may be null.
        if (min_pos)
            *min_pos = 0;
        if (max_pos)
            *max_pos = 0;
        if (!IsWindow(hwnd))
            return FALSE;
        SendMessage(hwnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(min_pos), reinterpret_cast<LPARAM>(max_pos));
        return TRUE;
    }
    // Looks without creating, so an own bar not used before gives 0 to 0 and FALSE.
    qvp::BarState* s = qvp::StateFor(hwnd, bar, false);
    if (min_pos)
        *min_pos = s ? s->info.nMin : 0;
    if (max_pos)
        *max_pos = s ? s->info.nMax : 0;
    return s != nullptr;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    if (!IsWindow(hwnd))
        return FALSE;
    if (bar == SB_CTL)
        return ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE), TRUE;
    // Any value other than SB_HORZ and SB_VERT, such as SB_BOTH, means both bars.
    DWORD flags = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL | WS_VSCROLL;
    LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
    LONG_PTR next = show ? (style | flags) : (style & ~static_cast<LONG_PTR>(flags));
    // Skipping an unchanged style matters for more than speed. The frame change can send WM_SIZE,
    // whose handler may set the bar again; with the same outcome that second call stops here
    // instead of resizing once more.
    if (next != style) {
        SetWindowLongPtr(hwnd, GWL_STYLE, next);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    // If the horizontal bar fails, the vertical one is not tried.
    if (bar == SB_BOTH)
        return EnableScrollBar(hwnd, SB_HORZ, arrows) && EnableScrollBar(hwnd, SB_VERT, arrows);
    qvp::BarState* s = qvp::StateFor(hwnd, static_cast<int>(bar), true);
    if (!s)
        return FALSE;
    s->disabled_arrows = arrows & ESB_DISABLE_BOTH;
    // Marks the arrows as the caller's choice, so that a later range that can scroll does not
    // switch them back on in FitOwnBarToRange.
    s->disabled_for_no_scroll = false;
    if (bar == SB_CTL)
        InvalidateRect(hwnd, nullptr, TRUE);
    else
        qvp::RedrawOwnBar(hwnd, static_cast<int>(bar));
    return TRUE;
}
