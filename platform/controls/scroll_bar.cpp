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

namespace qvp {

namespace {

constexpr UINT_PTR kRepeatTimer = 1;

enum class Part { None, LineUp, PageUp, Thumb, PageDown, LineDown };

struct BarState {
    SCROLLINFO info;
    UINT disabled_arrows = ESB_ENABLE_BOTH;
    bool tracking = false;
    Part pressed = Part::None;
    int grab_offset = 0;
};

struct OwnBars {
    BarState bars[2];
};

// The own bars of this thread's windows; entries of destroyed windows are dropped whenever
// another window gets its first bar state.
thread_local std::map<HWND, OwnBars> t_own_bars;

bool IsScrollBarControl(HWND hwnd) {
    char cls[16];
    return GetClassName(hwnd, cls, sizeof cls) > 0 && strcasecmp(cls, WC_SCROLLBAR) == 0;
}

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
        std::erase_if(t_own_bars, [](const auto& entry) { return !IsWindow(entry.first); });
        it = t_own_bars.emplace(hwnd, OwnBars{}).first;
    }
    return &it->second.bars[bar];
}

int MaxPos(const SCROLLINFO& i) {
    int page = static_cast<int>(i.nPage);
    return std::max(i.nMin, i.nMax - std::max(page - 1, 0));
}

bool Vertical(HWND hwnd) {
    return (GetWindowLongPtr(hwnd, GWL_STYLE) & SBS_VERT) != 0;
}

// Geometry along the bar: arrow size, thumb start and length, in pixels of the long side.
struct Geometry {
    int length, arrow, thumb_start, thumb_length;
};

Geometry Measure(HWND hwnd, const BarState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    bool vertical = Vertical(hwnd);
    Geometry g;
    g.length = vertical ? r.bottom : r.right;
    int thickness = vertical ? r.right : r.bottom;
    g.arrow = std::min(thickness, g.length / 2);
    int track = std::max(0, g.length - 2 * g.arrow);
    int range = s.info.nMax - s.info.nMin + 1;
    int page = static_cast<int>(s.info.nPage);
    g.thumb_length = range <= 0 ? 0 : page > 0 ? std::max(8, track * page / range) : std::min(track, thickness);
    g.thumb_length = std::min(g.thumb_length, track);
    int span = MaxPos(s.info) - s.info.nMin;
    int pos = s.tracking ? s.info.nTrackPos : s.info.nPos;
    g.thumb_start = g.arrow + (span > 0 ? (track - g.thumb_length) * (pos - s.info.nMin) / span : 0);
    return g;
}

Part HitPart(HWND hwnd, const BarState& s, POINT p) {
    Geometry g = Measure(hwnd, s);
    int at = Vertical(hwnd) ? p.y : p.x;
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

void Send(HWND hwnd, UINT code, int pos = 0) {
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    UINT message = Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL;
    SendMessage(parent, message, MAKEWPARAM(static_cast<int>(code), pos & 0xFFFF), reinterpret_cast<LPARAM>(hwnd));
}

UINT CodeOf(Part part) {
    switch (part) {
        case Part::LineUp: return SB_LINEUP;
        case Part::PageUp: return SB_PAGEUP;
        case Part::PageDown: return SB_PAGEDOWN;
        case Part::LineDown: return SB_LINEDOWN;
        default: return SB_ENDSCROLL;
    }
}

void Paint(HWND hwnd, const BarState& s, HDC dc) {
    RECT r;
    GetClientRect(hwnd, &r);
    bool vertical = Vertical(hwnd);
    bool enabled = IsWindowEnabled(hwnd) && s.info.nMax > s.info.nMin;
    // The track lighter than the face, so that the thumb stands out.
    COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    HBRUSH track = CreateSolidBrush(RGB((GetRValue(face) + GetRValue(light)) / 2, (GetGValue(face) + GetGValue(light)) / 2,
                                        (GetBValue(face) + GetBValue(light)) / 2));
    FillRect(dc, &r, track);
    DeleteObject(track);
    Geometry g = Measure(hwnd, s);
    auto along = [&](int from, int to) {
        return vertical ? RECT{0, from, r.right, to} : RECT{from, 0, to, r.bottom};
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

int Clamp(const SCROLLINFO& i, int pos) {
    return std::clamp(pos, i.nMin, MaxPos(i));
}

void Track(HWND hwnd, BarState& s, POINT p) {
    Geometry g = Measure(hwnd, s);
    int at = (Vertical(hwnd) ? p.y : p.x) - s.grab_offset;
    int track = std::max(1, g.length - 2 * g.arrow - g.thumb_length);
    int span = MaxPos(s.info) - s.info.nMin;
    int pos = s.info.nMin + (span * (at - g.arrow) + track / 2) / track;
    pos = Clamp(s.info, pos);
    if (pos != s.info.nTrackPos) {
        s.info.nTrackPos = pos;
        InvalidateRect(hwnd, nullptr, TRUE);
        Send(hwnd, SB_THUMBTRACK, pos);
    }
}

LRESULT HandleScrollBarMessage(HWND hwnd, BarState& state, UINT message, WPARAM wparam, LPARAM lparam) {
    BarState* s = &state;
    switch (message) {
        case WM_NCCREATE:
            s->info.nMax = 100;
            return DefWindowProc(hwnd, message, wparam, lparam);
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            Paint(hwnd, *s, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (s->info.nMax <= s->info.nMin)
                return 0;
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            Part part = HitPart(hwnd, *s, p);
            if ((part == Part::LineUp && (s->disabled_arrows & ESB_DISABLE_LTUP)) ||
                (part == Part::LineDown && (s->disabled_arrows & ESB_DISABLE_RTDN)))
                return 0;
            SetCapture(hwnd);
            s->pressed = part;
            if (part == Part::Thumb) {
                Geometry g = Measure(hwnd, *s);
                s->grab_offset = (Vertical(hwnd) ? p.y : p.x) - g.thumb_start;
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
            if (wparam == kRepeatTimer && s->pressed != Part::None && s->pressed != Part::Thumb) {
                SetTimer(hwnd, kRepeatTimer, 50, nullptr);
                POINT p;
                GetCursorPos(&p);
                ScreenToClient(hwnd, &p);
                // The track repeats only while the pointer stays on the pressed side of the thumb.
                if (HitPart(hwnd, *s, p) == s->pressed)
                    Send(hwnd, CodeOf(s->pressed));
            }
            return 0;
        case WM_MOUSEMOVE:
            if (s->tracking && GetCapture() == hwnd)
                Track(hwnd, *s, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            return 0;
        case WM_LBUTTONUP:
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

LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return ControlProcWithState<BarState, HandleScrollBarMessage>(hwnd, message, wparam, lparam);
}

}  // namespace qvp

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
    qvp::BarState* s = qvp::StateFor(hwnd, bar, true);
    if (!s || !info)
        return 0;
    SCROLLINFO& i = s->info;
    if (info->fMask & SIF_RANGE) {
        i.nMin = info->nMin;
        i.nMax = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE)
        i.nPage = std::min<UINT>(info->nPage, static_cast<UINT>(i.nMax - i.nMin + 1));
    if (info->fMask & SIF_POS)
        i.nPos = info->nPos;
    i.nPos = qvp::Clamp(i, i.nPos);
    if (redraw && bar == SB_CTL)
        InvalidateRect(hwnd, nullptr, TRUE);
    return i.nPos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
    qvp::BarState* s = qvp::StateFor(hwnd, bar, false);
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
    qvp::BarState* s = qvp::StateFor(hwnd, bar, true);
    if (!s)
        return 0;
    int old = s->info.nPos;
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = pos;
    SetScrollInfo(hwnd, bar, &info, redraw);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    qvp::BarState* s = qvp::StateFor(hwnd, bar, false);
    return s ? s->info.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min_pos, int max_pos, BOOL redraw) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    info.nMin = min_pos;
    info.nMax = max_pos;
    return qvp::StateFor(hwnd, bar, true) ? (SetScrollInfo(hwnd, bar, &info, redraw), TRUE) : FALSE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min_pos, int* max_pos) {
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
    DWORD flags = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL | WS_VSCROLL;
    LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
    LONG_PTR next = show ? (style | flags) : (style & ~static_cast<LONG_PTR>(flags));
    if (next != style) {
        SetWindowLongPtr(hwnd, GWL_STYLE, next);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    qvp::BarState* s = qvp::StateFor(hwnd, static_cast<int>(bar), true);
    if (!s)
        return FALSE;
    s->disabled_arrows = arrows & ESB_DISABLE_BOTH;
    if (bar == SB_CTL)
        InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}
