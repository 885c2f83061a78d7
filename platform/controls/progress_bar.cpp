// The progress bar: a range, a position kept inside it, a step, and a bar drawn in blocks (or
// smooth). Worker threads drive it through SendMessage.
#include <algorithm>
#include <memory>

#include "platform/controls/control_base.h"

namespace qvp {

namespace {

// Stores a progress bar's range, position, step and colour, and turns window messages into changes
// of that state and into painting. Each position change goes through MoveTo, which clamps it and
// asks for a repaint, so Paint can rely on a position that fits the range. ProgressProc passes the
// state type and the message handler to the shared control procedure.
struct ProgressState {
    int low = 0, high = 100, pos = 0, step = 10;
    COLORREF bar = CLR_DEFAULT;
};

// Moves to `pos` within the range; answers the previous position.
LRESULT MoveTo(HWND hwnd, ProgressState& s, int pos) {
    int old = s.pos;
    // The upper bound is never below the lower one, because std::clamp is undefined for reversed
    // bounds. With low 50 and high 10 the position stays at 50.
    s.pos = std::clamp(pos, s.low, std::max(s.low, s.high));
    if (s.pos != old)
        InvalidateRect(hwnd, nullptr, FALSE);
    return old;
}

void Paint(HWND hwnd, const ProgressState& s, HDC dc) {
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    // Leaves one pixel on each side for the sunken edge.
    RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    int span = s.high - s.low;
    if (span <= 0 || s.pos <= s.low)
        return;
    bool vertical = (GetWindowLongPtr(hwnd, GWL_STYLE) & PBS_VERTICAL) != 0;
    int extent = vertical ? inner.bottom - inner.top : inner.right - inner.left;
    // Widened so that a large range cannot overflow the product. An extent of 200 pixels at
    // position 30 of 0 to 100 fills 60.
    int filled = static_cast<int>(static_cast<long long>(extent) * (s.pos - s.low) / span);
    HBRUSH brush = s.bar == CLR_DEFAULT ? GetSysColorBrush(COLOR_HIGHLIGHT) : CreateSolidBrush(s.bar);
    bool smooth = (GetWindowLongPtr(hwnd, GWL_STYLE) & PBS_SMOOTH) != 0;
    // A block is two thirds of the bar's thickness, so 20 pixels give 13. The minimum of 4 keeps
    // the loop advancing on very thin bars.
    int block = smooth ? filled : std::max(4, (vertical ? inner.right - inner.left : inner.bottom - inner.top) * 2 / 3);
    for (int at = 0; at < filled; at += block + (smooth ? 0 : 2)) {
        int end = std::min(filled, at + block);
        // A vertical bar grows upwards from the bottom; the last piece is cut off at `filled`.
        RECT piece = vertical ? RECT{inner.left, inner.bottom - end, inner.right, inner.bottom - at}
                              : RECT{inner.left + at, inner.top, inner.left + end, inner.bottom};
        FillRect(dc, &piece, brush);
        if (smooth)
            break;
    }
    // Only a brush created here is deleted; the system colour brush is not ours.
    if (s.bar != CLR_DEFAULT)
        DeleteObject(brush);
}

LRESULT HandleProgressMessage(HWND hwnd, ProgressState& state, UINT message, WPARAM wparam, LPARAM lparam) {
    ProgressState* s = &state;
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            Paint(hwnd, *s, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // Paint covers the whole client area, so erasing first would only cause flicker.
            return 1;
        case PBM_SETRANGE: {
            // The 16-bit form: both ends unsigned 16-bit.
            LRESULT old = MAKELONG(static_cast<uintptr_t>(s->low), static_cast<uintptr_t>(s->high));
            s->low = LOWORD(static_cast<uintptr_t>(lparam));
            s->high = HIWORD(static_cast<uintptr_t>(lparam));
            // Moving to the current position clamps it into the new range. The explicit repaint is
            // still needed, as the same position fills a different share.
            MoveTo(hwnd, *s, s->pos);
            InvalidateRect(hwnd, nullptr, FALSE);
            return old;
        }
        case PBM_SETRANGE32: {
            LRESULT old = MAKELONG(static_cast<uintptr_t>(s->low), static_cast<uintptr_t>(s->high));
            s->low = static_cast<int>(wparam);
            s->high = static_cast<int>(lparam);
            MoveTo(hwnd, *s, s->pos);
            InvalidateRect(hwnd, nullptr, FALSE);
            return old;
        }
        case PBM_GETRANGE:
            if (lparam) {
                reinterpret_cast<PBRANGE*>(lparam)->iLow = s->low;
                reinterpret_cast<PBRANGE*>(lparam)->iHigh = s->high;
            }
            // A non-zero wparam asks for the low end, zero for the high end.
            return wparam ? s->low : s->high;
        case PBM_SETPOS:
            return MoveTo(hwnd, *s, static_cast<int>(wparam));
        case PBM_DELTAPOS:
            // The cast to int lets a negative delta move the bar back.
            return MoveTo(hwnd, *s, s->pos + static_cast<int>(wparam));
        case PBM_SETSTEP: {
            int old = s->step;
            s->step = static_cast<int>(wparam);
            return old;
        }
        case PBM_STEPIT: {
            // Stepping past the end starts again from the low end, as the original bar does.
            int next = s->pos + s->step;
            // With range 0 to 100, position 95 and step 10, 105 wraps to 5.
            if (next > s->high)
                next = s->low + (next - s->high);
            return MoveTo(hwnd, *s, next);
        }
        case PBM_GETPOS:
            return s->pos;
        case PBM_SETBARCOLOR: {
            // The first answer is CLR_DEFAULT, which stands for the system highlight colour.
            COLORREF old = s->bar;
            s->bar = static_cast<COLORREF>(lparam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return static_cast<LRESULT>(old);
        }
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

}  // namespace

LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return ControlProcWithState<ProgressState, HandleProgressMessage>(hwnd, message, wparam, lparam);
}

}  // namespace qvp
