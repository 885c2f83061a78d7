// The spin control. A press on an arrow steps at once, then repeats on a timer while held, the
// step growing by the acceleration table with the seconds held; every step asks the parent
// first (UDN_DELTAPOS) and reports after (SB_THUMBPOSITION), the release ends with SB_ENDSCROLL.
#include "platform/controls/spin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/controls/control_base.h"
#include "platform/controls/scroll_bar.h"
#include "platform/sys/tick.h"

namespace qvp {

namespace {

// Implements the spin control as a window procedure over a per-window SpinState. HandleSpinMessage
// dispatches; mouse presses, timer ticks and the buddy's arrow keys all end in StepSpin, which is
// the one path that asks and tells the parent about a step. Position and range messages go through
// SetSpinPos instead and send the parent no scroll message. With UDS_SETBUDDYINT the buddy's text
// counts as the newer value, so it is read back before a step or a position query and rewritten
// after a change. With UDS_ARROWKEYS the buddy's window procedure is replaced by SpinBuddyProc,
// and two window properties on the buddy carry what is needed to forward messages and to undo
// that.
constexpr UINT_PTR kSpinRepeatTimer = 1;
constexpr UINT kSpinFirstRepeatMs = 400, kSpinRepeatMs = 100;
// The buddy's own procedure while the spin takes its arrow keys (UDS_ARROWKEYS).
constexpr const char* kSpinBuddyProcProp = "QvSpinBuddyProc";
constexpr const char* kSpinOfBuddyProp = "QvSpinOfBuddy";

enum class SpinArrow { None, Up, Down };

// State of one spin window. The position is kept between the smaller and the larger of the two
// ends by every clamp, whichever of them is called lower.
struct SpinState {
    // The original's default range runs from 100 down to 0, so the up arrow lowers it.
    int lower = 100, upper = 0, pos = 0;
    // Either 10 or 16; UDM_SETBASE refuses other values, and both formatting and parsing rely on
    // that.
    int base = 10;
    HWND buddy = nullptr;
    // Pairs of seconds held and step size, kept in rising order of seconds because
    // CurrentSpinIncrement takes the last one that applies. UDM_SETACCEL refuses an empty table.
    std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {5, 20}};
    SpinArrow pressed = SpinArrow::None;
    uint32_t pressed_since = 0;
    SpinArrow hot = SpinArrow::None;  // UDS_HOTTRACK: the arrow under the pointer
};

DWORD SpinStyle(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}

bool SpinVertical(HWND hwnd) {
    return !(SpinStyle(hwnd) & UDS_HORZ);
}

// Formats the position for the buddy in a form ParseSpinText can read back. With base 16, 255
// becomes "0x00FF"; with base 10, 1234567 becomes "1,234,567" unless UDS_NOTHOUSANDS is set.
std::string SpinText(HWND hwnd, const SpinState& s) {
    char buffer[32];
    if (s.base == 16) {
        std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(s.pos) & 0xFFFFFFFFu);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%d", s.pos);
    if (SpinStyle(hwnd) & UDS_NOTHOUSANDS)
        return buffer;
    std::string grouped;
    // The sign is set apart so that it does not count as a digit; otherwise -123 would come out as
    // "-,123".
    const char* digits = buffer[0] == '-' ? buffer + 1 : buffer;
    size_t n = std::strlen(digits);
    if (digits != buffer)
        grouped.push_back('-');
    for (size_t i = 0; i < n; ++i) {
        // A comma goes in wherever a multiple of three digits remains. For "12345", n is 5 and the
        // only match is i = 2, which gives "12,345".
        if (i > 0 && (n - i) % 3 == 0)
            grouped.push_back(',');
        grouped.push_back(digits[i]);
    }
    return grouped;
}

// The buddy's text as a position: decimal with thousands separators, or hex with the base 16.
bool ParseSpinText(const std::string& text, int base, int& out) {
    std::string clean;
    for (char c : text) {
        if (c != ',' && c != ' ')
            clean.push_back(c);
    }
    // Text that is empty or only separators is no number, and `out` stays untouched, as on every
    // other failure.
    if (clean.empty())
        return false;
    char* end = nullptr;
    long value = std::strtol(clean.c_str(), &end, base == 16 ? 16 : 10);
    // Characters left after the number reject the whole text, so "12px" does not count as 12.
    if (!end || *end)
        return false;
    out = static_cast<int>(value);
    return true;
}

// The ends may be stored in either order, so range checks go through SpinLow and SpinHigh.
// std::clamp needs its bounds in order, and the default 100 to 0 would break that rule if passed
// directly.
int SpinLow(const SpinState& s) {
    return std::min(s.lower, s.upper);
}

int SpinHigh(const SpinState& s) {
    return std::max(s.lower, s.upper);
}

void ShowSpinInBuddy(HWND hwnd, const SpinState& s) {
    if (s.buddy && IsWindow(s.buddy) && (SpinStyle(hwnd) & UDS_SETBUDDYINT))
        SetWindowText(s.buddy, SpinText(hwnd, s).c_str());
}

// Takes the position from the buddy's text when it holds a number in range.
void ReadSpinBuddy(HWND hwnd, SpinState& s) {
    if (!s.buddy || !IsWindow(s.buddy) || !(SpinStyle(hwnd) & UDS_SETBUDDYINT))
        return;
    int value = 0;
    // A number outside the range is clamped, not ignored: "250" in a range of 0 to 100 gives 100.
    // Text that does not parse leaves the position as it was.
    if (ParseSpinText(WindowTextOf(s.buddy), s.base, value))
        s.pos = std::clamp(value, SpinLow(s), SpinHigh(s));
}

// Picks the step size for the time the arrow has been held. With the default table, 3400 ms counts
// as 3 whole seconds, so the entry {2, 5} is the last that applies and the step is 5. Before the
// first entry applies the step is 1.
int CurrentSpinIncrement(const SpinState& s) {
    uint32_t held_s = TickElapsed(s.pressed_since, GetTickCount()) / 1000;
    int inc = 1;
    for (const UDACCEL& a : s.accel) {
        if (a.nSec <= held_s)
            inc = static_cast<int>(a.nInc);
    }
    return inc;
}

// One step toward the upper end (`up`) or the lower end. The parent may refuse or change it.
void StepSpin(HWND hwnd, SpinState& s, bool up, int increment) {
    // The user may have typed into the buddy since the last step, so the step starts from that
    // text.
    ReadSpinBuddy(hwnd, s);
    NMUPDOWN nm;
    nm.hdr.hwndFrom = hwnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = s.pos;
    // Up moves toward `upper`, which is not always the larger number. With the default range of
    // 100 down to 0, up is true and upper >= lower is false, so the delta is -1 and 50 becomes 49.
    // With 0 to 100 the same press gives 51.
    nm.iDelta = (up == (s.upper >= s.lower)) ? increment : -increment;
    HWND parent = GetParent(hwnd);
    if (parent && SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)))
        return;
    // The parent's handler can do anything, including destroying this window, so the state is
    // looked up again and `s` is not used past this point. The position may also have changed in
    // the meantime, so the step is added to the current one.
    SpinState* now = ControlStateOf<SpinState>(hwnd);
    if (!now)
        return;
    // The sum is made in 64 bits because a position near the int limits plus a delta set by the
    // parent could overflow an int.
    long long next = static_cast<long long>(now->pos) + nm.iDelta;
    int low = SpinLow(*now), high = SpinHigh(*now);
    // Wrapping lands exactly on the other end and carries nothing over: in a range of 0 to 100, 95
    // plus 20 gives 0, not 14. Without UDS_WRAP it stops at 100.
    if (next > high)
        next = (SpinStyle(hwnd) & UDS_WRAP) ? low : high;
    else if (next < low)
        next = (SpinStyle(hwnd) & UDS_WRAP) ? high : low;
    // At an end without wrapping, or with a delta of zero, nothing changes and the parent gets no
    // scroll message.
    if (next == now->pos)
        return;
    now->pos = static_cast<int>(next);
    ShowSpinInBuddy(hwnd, *now);
    // Only the low 16 bits of the position fit in the message, so 70000 arrives as 4464. A parent
    // with a larger range has to ask with UDM_GETPOS32.
    if (parent)
        SendMessage(parent, SpinVertical(hwnd) ? WM_VSCROLL : WM_HSCROLL,
                    MAKEWPARAM(SB_THUMBPOSITION, static_cast<unsigned>(now->pos) & 0xFFFF),
                    reinterpret_cast<LPARAM>(hwnd));
}

void EndSpinSteps(HWND hwnd) {
    if (HWND parent = GetParent(hwnd))
        SendMessage(parent, SpinVertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0),
                    reinterpret_cast<LPARAM>(hwnd));
}

// Hit test in client coordinates. The split at half the size must match the one in PaintSpin, or
// clicks near the middle would go to the wrong arrow. At a height of 21, rows 0 to 9 are up and
// rows 10 to 20 are down.
SpinArrow SpinArrowAt(HWND hwnd, POINT p) {
    RECT r;
    GetClientRect(hwnd, &r);
    if (p.x < 0 || p.y < 0 || p.x >= r.right || p.y >= r.bottom)
        return SpinArrow::None;
    // Vertically the upper half raises; horizontally the right half does.
    if (SpinVertical(hwnd))
        return p.y < r.bottom / 2 ? SpinArrow::Up : SpinArrow::Down;
    return p.x >= r.right / 2 ? SpinArrow::Up : SpinArrow::Down;
}

void PaintSpin(HWND hwnd, const SpinState& s, HDC dc) {
    RECT r;
    GetClientRect(hwnd, &r);
    bool vertical = SpinVertical(hwnd);
    RECT first = vertical ? RECT{0, 0, r.right, r.bottom / 2} : RECT{0, 0, r.right / 2, r.bottom};
    RECT second = vertical ? RECT{0, r.bottom / 2, r.right, r.bottom} : RECT{r.right / 2, 0, r.right, r.bottom};
    UINT inactive = IsWindowEnabled(hwnd) ? 0 : DFCS_INACTIVE;
    // The first half is the up arrow vertically and the left (lowering) arrow horizontally.
    UINT first_kind = vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT;
    UINT second_kind = vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT;
    SpinArrow first_arrow = vertical ? SpinArrow::Up : SpinArrow::Down;
    SpinArrow second_arrow = vertical ? SpinArrow::Down : SpinArrow::Up;
    DrawFrameControl(dc, &first, DFC_SCROLL,
                     first_kind | inactive | (s.pressed == first_arrow ? DFCS_PUSHED : 0));
    DrawFrameControl(dc, &second, DFC_SCROLL,
                     second_kind | inactive | (s.pressed == second_arrow ? DFCS_PUSHED : 0));
    // The hot arrow is framed in the hot-light colour.
    if (s.hot != SpinArrow::None && !inactive) {
        RECT hot = s.hot == first_arrow ? first : second;
        FrameRect(dc, &hot, GetSysColorBrush(COLOR_HOTLIGHT));
    }
}

// UDS_HOTTRACK: the arrow under the pointer lights up until the pointer leaves it.
void SpinTrackHot(HWND hwnd, SpinState& s, SpinArrow at) {
    if (!(SpinStyle(hwnd) & UDS_HOTTRACK) || at == s.hot)
        return;
    // Leave tracking is asked for only when the pointer comes onto the control. Moving from one
    // arrow to the other needs no new request, as the first stays in force until WM_MOUSELEAVE
    // arrives.
    if (s.hot == SpinArrow::None) {
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = hwnd;
        TrackMouseEvent(&tme);
    }
    s.hot = at;
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Stands in front of the buddy's own procedure. Up and down keys step the spin by a fixed 1,
// without acceleration, and are swallowed so that the buddy does not act on them too; everything
// else is forwarded.
LRESULT SpinBuddyProc(HWND buddy, UINT message, WPARAM wparam, LPARAM lparam) {
    // Both properties are read before anything is handled, because the WM_NCDESTROY branch removes
    // them and the last line still needs the procedure.
    auto own = reinterpret_cast<WNDPROC>(GetProp(buddy, kSpinBuddyProcProp));
    auto spin = reinterpret_cast<HWND>(GetProp(buddy, kSpinOfBuddyProp));
    if (message == WM_KEYDOWN && (wparam == VK_UP || wparam == VK_DOWN) && spin && IsWindow(spin)) {
        if (SpinState* s = ControlStateOf<SpinState>(spin)) {
            StepSpin(spin, *s, wparam == VK_UP, 1);
            return 0;
        }
    }
    if (message == WM_KEYUP && (wparam == VK_UP || wparam == VK_DOWN) && spin && IsWindow(spin)) {
        // Key release ends the stepping for the parent just as a mouse release does.
        EndSpinSteps(spin);
        return 0;
    }
    if (message == WM_NCDESTROY) {
        RemoveProp(buddy, kSpinBuddyProcProp);
        RemoveProp(buddy, kSpinOfBuddyProp);
        if (own)
            SetWindowLongPtr(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
    }
    return own ? CallWindowProc(own, buddy, message, wparam, lparam) : DefWindowProc(buddy, message, wparam, lparam);
}

// Gives the buddy back its own procedure, if it still runs ours.
void ReleaseSpinBuddy(HWND buddy) {
    if (!buddy || !IsWindow(buddy) || !GetProp(buddy, kSpinBuddyProcProp))
        return;
    // RemoveProp returns the stored value, so this fetches the old procedure and clears the
    // property in one call.
    auto own = reinterpret_cast<WNDPROC>(RemoveProp(buddy, kSpinBuddyProcProp));
    RemoveProp(buddy, kSpinOfBuddyProp);
    if (GetWindowLongPtr(buddy, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(SpinBuddyProc))
        SetWindowLongPtr(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
}

// Places the spin beside the buddy, which gives up the room (UDS_ALIGNRIGHT / UDS_ALIGNLEFT).
void AlignSpinToBuddy(HWND hwnd, HWND buddy) {
    DWORD style = SpinStyle(hwnd);
    // Both windows need the same parent because the buddy's position, converted to its parent's
    // client coordinates, is also used to move the spin.
    if (!(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) || GetParent(buddy) != GetParent(hwnd))
        return;
    RECT b, me;
    GetWindowRect(buddy, &b);
    GetWindowRect(hwnd, &me);
    POINT tl{b.left, b.top};
    ScreenToClient(GetParent(buddy), &tl);
    int bw = b.right - b.left, bh = b.bottom - b.top, w = me.right - me.left;
    // The spin is never wider than the buddy, so the buddy's remaining width cannot go negative.
    w = std::min(w, bw);
    if (style & UDS_ALIGNRIGHT) {
        // For a buddy 100 wide at x = 10 and a spin 16 wide, the buddy shrinks to 84 and the spin
        // goes to x = 94. With both alignment styles set, the right side wins.
        MoveWindow(buddy, tl.x, tl.y, bw - w, bh, TRUE);
        MoveWindow(hwnd, tl.x + bw - w, tl.y, w, bh, TRUE);
    } else {
        MoveWindow(buddy, tl.x + w, tl.y, bw - w, bh, TRUE);
        MoveWindow(hwnd, tl.x, tl.y, w, bh, TRUE);
    }
}

// Swaps the buddy and returns the previous one. The old buddy is released first, so that its keys
// stop driving this spin. A null or dead handle leaves the spin without a buddy.
HWND SetSpinBuddy(HWND hwnd, SpinState& s, HWND buddy) {
    HWND old = s.buddy;
    ReleaseSpinBuddy(old);
    s.buddy = buddy && IsWindow(buddy) ? buddy : nullptr;
    if (!s.buddy)
        return old;
    AlignSpinToBuddy(hwnd, s.buddy);
    // A buddy that already carries the property is not hooked again. Otherwise SpinBuddyProc could
    // be saved as its own predecessor and forward to itself without end.
    if ((SpinStyle(hwnd) & UDS_ARROWKEYS) && !GetProp(s.buddy, kSpinBuddyProcProp)) {
        LONG_PTR own = SetWindowLongPtr(s.buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SpinBuddyProc));
        SetProp(s.buddy, kSpinBuddyProcProp, reinterpret_cast<HANDLE>(own));
        SetProp(s.buddy, kSpinOfBuddyProp, reinterpret_cast<HANDLE>(hwnd));
    }
    ShowSpinInBuddy(hwnd, s);
    return old;
}

void SetSpinPos(HWND hwnd, SpinState& s, int pos) {
    s.pos = std::clamp(pos, SpinLow(s), SpinHigh(s));
    ShowSpinInBuddy(hwnd, s);
}

LRESULT HandleSpinMessage(HWND hwnd, SpinState& s, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE:
            // The window made just before the spin is its buddy.
            if (SpinStyle(hwnd) & UDS_AUTOBUDDY)
                SetSpinBuddy(hwnd, s, GetWindow(hwnd, GW_HWNDPREV));
            return 0;
        case WM_DESTROY:
            // The buddy can outlive the spin, so it gets its procedure back before this window
            // handle goes stale.
            ReleaseSpinBuddy(s.buddy);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            PaintSpin(hwnd, s, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // Erasing is skipped because PaintSpin draws both halves, which together cover the
            // client area.
            return 1;
        case WM_LBUTTONDOWN:
        // The second of two quick clicks can arrive as a double click, so it has to step like a
        // plain press.
        case WM_LBUTTONDBLCLK: {
            SpinArrow arrow = SpinArrowAt(hwnd, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            if (arrow == SpinArrow::None || !IsWindowEnabled(hwnd))
                return 0;
            // Capture makes the button release arrive here even when the pointer has left the
            // control.
            SetCapture(hwnd);
            s.pressed = arrow;
            s.pressed_since = GetTickCount();
            InvalidateRect(hwnd, nullptr, FALSE);
            StepSpin(hwnd, s, arrow == SpinArrow::Up, CurrentSpinIncrement(s));
            SetTimer(hwnd, kSpinRepeatTimer, kSpinFirstRepeatMs, nullptr);
            return 0;
        }
        case WM_TIMER:
            if (wparam == kSpinRepeatTimer && s.pressed != SpinArrow::None) {
                // Setting the same timer again replaces its 400 ms first delay with the 100 ms
                // repeat.
                SetTimer(hwnd, kSpinRepeatTimer, kSpinRepeatMs, nullptr);
                POINT p;
                GetCursorPos(&p);
                ScreenToClient(hwnd, &p);
                // Steps pause while the pointer is off the pressed arrow.
                if (SpinArrowAt(hwnd, p) == s.pressed)
                    StepSpin(hwnd, s, s.pressed == SpinArrow::Up, CurrentSpinIncrement(s));
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            if (s.pressed == SpinArrow::None)
                return 0;
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this handler.
            // That nested call then finds no pressed arrow and returns, so the parent gets
            // SB_ENDSCROLL once.
            s.pressed = SpinArrow::None;
            KillTimer(hwnd, kSpinRepeatTimer);
            if (message == WM_LBUTTONUP && GetCapture() == hwnd)
                ReleaseCapture();
            InvalidateRect(hwnd, nullptr, FALSE);
            EndSpinSteps(hwnd);
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_MOUSEMOVE:
            SpinTrackHot(hwnd, s, SpinArrowAt(hwnd, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}));
            return 0;
        case WM_MOUSELEAVE:
            SpinTrackHot(hwnd, s, SpinArrow::None);
            return 0;
        case UDM_SETRANGE:
            // The low word is the upper end and the high word the lower one, both as signed 16-bit
            // values, so a word of 0xFFFF means -1.
            s.upper = static_cast<short>(LOWORD(static_cast<uintptr_t>(lparam)));
            s.lower = static_cast<short>(HIWORD(static_cast<uintptr_t>(lparam)));
            // Setting the position to itself clamps it into the new range and refreshes the buddy.
            SetSpinPos(hwnd, s, s.pos);
            return 0;
        case UDM_GETRANGE:
            // Each end is cut to 16 bits; ends set through UDM_SETRANGE32 that need more come back
            // whole only from UDM_GETRANGE32.
            return MAKELONG(static_cast<uintptr_t>(s.upper), static_cast<uintptr_t>(s.lower));
        case UDM_SETRANGE32:
            s.lower = static_cast<int>(wparam);
            s.upper = static_cast<int>(lparam);
            SetSpinPos(hwnd, s, s.pos);
            return 0;
        case UDM_GETRANGE32:
            if (wparam)
                *reinterpret_cast<int*>(wparam) = s.lower;
            if (lparam)
                *reinterpret_cast<int*>(lparam) = s.upper;
            return 0;
        case UDM_SETPOS:
        case UDM_SETPOS32: {
            // Makes the returned old position the one the buddy shows, including a value just
            // typed.
            ReadSpinBuddy(hwnd, s);
            int old = s.pos;
            int pos = message == UDM_SETPOS ? static_cast<short>(LOWORD(static_cast<uintptr_t>(lparam)))
                                            : static_cast<int>(lparam);
            SetSpinPos(hwnd, s, pos);
            return message == UDM_SETPOS ? MAKELONG(static_cast<uintptr_t>(old), 0) : old;
        }
        case UDM_GETPOS:
        case UDM_GETPOS32: {
            // With a number buddy its text is the position; text that is no number is an error.
            bool error = false;
            if (s.buddy && IsWindow(s.buddy) && (SpinStyle(hwnd) & UDS_SETBUDDYINT)) {
                int value = 0;
                error = !ParseSpinText(WindowTextOf(s.buddy), s.base, value);
                if (!error)
                    s.pos = std::clamp(value, SpinLow(s), SpinHigh(s));
            }
            if (message == UDM_GETPOS32) {
                if (lparam)
                    *reinterpret_cast<BOOL*>(lparam) = error ? TRUE : FALSE;
                return s.pos;
            }
            // The high word is the error flag: 0 for a good value, 1 when the buddy's text did not
            // parse. The low word then still holds the last known position.
            return MAKELONG(static_cast<uintptr_t>(s.pos), error ? 1 : 0);
        }
        case UDM_SETBUDDY:
            return reinterpret_cast<LRESULT>(SetSpinBuddy(hwnd, s, reinterpret_cast<HWND>(wparam)));
        case UDM_GETBUDDY:
            return reinterpret_cast<LRESULT>(s.buddy);
        case UDM_SETACCEL: {
            const auto* table = reinterpret_cast<const UDACCEL*>(lparam);
            if (!table || wparam == 0)
                return FALSE;
            s.accel.assign(table, table + wparam);
            // The sort gives CurrentSpinIncrement the order it needs. Being stable, it lets the
            // later of two entries with equal seconds win.
            std::stable_sort(s.accel.begin(), s.accel.end(),
                             [](const UDACCEL& a, const UDACCEL& b) { return a.nSec < b.nSec; });
            return TRUE;
        }
        case UDM_GETACCEL: {
            auto* out = reinterpret_cast<UDACCEL*>(lparam);
            size_t n = std::min(static_cast<size_t>(wparam), s.accel.size());
            if (out)
                std::copy_n(s.accel.begin(), n, out);
            // Returns the full table size, not the number copied, so a caller can pass a count of
            // 0 to learn how much room it needs.
            return static_cast<LRESULT>(s.accel.size());
        }
        case UDM_SETBASE: {
            if (wparam != 10 && wparam != 16)
                return 0;
            int old = s.base;
            s.base = static_cast<int>(wparam);
            // Rewrites the buddy's text in the new base; the text left from the old base could
            // otherwise be misread at the next step.
            ShowSpinInBuddy(hwnd, s);
            return old;
        }
        case UDM_GETBASE:
            return s.base;
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

}  // namespace

// Connects the window class to HandleSpinMessage. The template supplies the SpinState that
// StepSpin later finds again through ControlStateOf.
LRESULT SpinProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return ControlProcWithState<SpinState, HandleSpinMessage>(hwnd, message, wparam, lparam);
}

}  // namespace qvp
