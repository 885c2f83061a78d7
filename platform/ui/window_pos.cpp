// Window geometry and state: coordinate mapping, SetWindowPos, ShowWindow with minimize and
// maximize, placement and the one monitor. Runs on the thread that owns the window.
#include <algorithm>

#include "platform/ui/internal/backend.h"
#include "platform/ui/internal/modal_order.h"
#include "platform/ui/internal/window_impl.h"

using namespace qvp::ui;

namespace {

// Passed for both x and y, so a minimized window keeps its visible bit but sits far off the
// screen, spanning x from -32000 to -31840.
constexpr int kMinimizedX = -32000;
constexpr int kMinimizedWidth = 160;

// The front of the list is the top of the z-order. With {A, B, C}, placing B after C first leaves
// {A, C} and then gives {A, C, B}. A window missing from the list is not added.
void Reorder(std::vector<HWND>& list, HWND hwnd, HWND after) {
    auto it = std::find(list.begin(), list.end(), hwnd);
    if (it == list.end())
        return;
    list.erase(it);
    // The topmost and non-topmost requests are treated as a plain move to the front; no separate
    // topmost band is kept here.
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        list.insert(list.begin(), hwnd);
    } else if (after == HWND_BOTTOM) {
        list.push_back(hwnd);
    } else {
        // The window itself is already erased, so an `after` equal to it, or one from another
        // list, is not found and the window lands at the bottom.
        auto at = std::find(list.begin(), list.end(), after);
        list.insert(at == list.end() ? list.end() : at + 1, hwnd);
    }
}

// Children are ordered in their parent's list and top-level windows in their thread's queue. The
// modal rule is applied after each top-level reorder, because the requested place may break it.
void ChangeZOrder(Window& w, HWND after) {
    if (w.parent) {
        if (Window* p = FindWindowRecord(w.parent))
            Reorder(p->children, w.handle, after);
    } else {
        Reorder(w.queue->top_levels, w.handle, after);
        KeepModalOnTop(*w.queue);
    }
}

// Area of the parent (client coordinates) that a child covered; the parent repaints it.
void InvalidateUnder(Window& w, const CRect& rect_in_parent) {
    if (!w.parent)
        return;
    if (Window* p = FindWindowRecord(w.parent))
        InvalidateArea(*p, rect_in_parent, true, false, ChildInvalidation::All);
}

// Offers defaults and lets the window procedure change them through WM_GETMINMAXINFO. With a
// 1000x700 work area at (0,0) and a 4 pixel sizing frame, the default is 1008x708 at (-4,-4),
// which pushes the frame just outside the work area. The message runs window code, so callers must
// look the handle up again afterwards.
MINMAXINFO QueryMinMax(Window& w) {
    MINMAXINFO mmi{};
    int fx = (w.style & WS_THICKFRAME) ? GetSystemMetrics(SM_CXFRAME) : 0;
    int fy = (w.style & WS_THICKFRAME) ? GetSystemMetrics(SM_CYFRAME) : 0;
    MONITORINFO mi;
    GetMonitorInfo(MonitorFromWindow(w.handle, MONITOR_DEFAULTTONEAREST), &mi);
    CRect work(mi.rcWork);
    mmi.ptMaxSize = {work.Width() + 2 * fx, work.Height() + 2 * fy};
    mmi.ptMaxPosition = {work.left - fx, work.top - fy};
    mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXSCREEN) + 2 * fx, GetSystemMetrics(SM_CYSCREEN) + 2 * fy};
    CallProc(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    return mmi;
}

// True means a WH_CBT hook answered nonzero and the state change must not happen.
bool RunMinMaxHook(Window& w, int command) {
    return HasHook(*w.queue, WH_CBT) &&
           RunHooks(*w.queue, WH_CBT, HCBT_MINMAX, reinterpret_cast<WPARAM>(w.handle), command) != 0;
}

void Minimize(HWND hwnd, bool activate) {
    Window* w = Own(hwnd);
    if (!w || (w->style & WS_MINIMIZE))
        return;
    // A maximized window keeps the normal rectangle saved when it was maximized and only gets the
    // flag, which sends Restore back to maximized. Otherwise the current rectangle is the one to
    // come back to, and the flag is cleared so that an older minimize leaves no trace.
    if (w->style & WS_MAXIMIZE) {
        w->placement.flags |= WPF_RESTORETOMAXIMIZED;
    } else {
        w->placement.flags &= ~WPF_RESTORETOMAXIMIZED;
        w->placement.rcNormalPosition = w->rect;
    }
    // The style bits change before SetWindowPos, so the frame calculation and the position
    // messages already see the new state.
    w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
    // Height of a bare caption with its frame: a caption of 20 and a frame of 4 give 28.
    int cy = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
    UINT flags = SWP_SHOWWINDOW | SWP_FRAMECHANGED | (activate ? 0 : SWP_NOACTIVATE);
    SetWindowPos(hwnd, HWND_TOP, kMinimizedX, kMinimizedX, kMinimizedWidth, cy, flags);
}

void Maximize(HWND hwnd) {
    Window* w = Own(hwnd);
    if (!w)
        return;
    // Saved only from the normal state; otherwise the maximized or off-screen rectangle would
    // replace the one to restore.
    if (!(w->style & (WS_MAXIMIZE | WS_MINIMIZE)))
        w->placement.rcNormalPosition = w->rect;
    MINMAXINFO mmi = QueryMinMax(*w);
    // WM_GETMINMAXINFO may have destroyed the window, so the old pointer cannot be reused.
    if (!(w = Own(hwnd)))
        return;
    w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
    SetWindowPos(hwnd, HWND_TOP, mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxSize.x, mmi.ptMaxSize.y,
                 SWP_SHOWWINDOW | SWP_FRAMECHANGED);
}

void Restore(HWND hwnd, bool activate) {
    Window* w = Own(hwnd);
    if (!w)
        return;
    // Maximize runs while WS_MINIMIZE is still set, so it leaves the saved normal rectangle alone
    // and a second restore can still reach it.
    if ((w->style & WS_MINIMIZE) && (w->placement.flags & WPF_RESTORETOMAXIMIZED)) {
        Maximize(hwnd);
        return;
    }
    CRect r(w->placement.rcNormalPosition);
    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    SetWindowPos(hwnd, HWND_TOP, r.left, r.top, r.Width(), r.Height(),
                 SWP_SHOWWINDOW | SWP_FRAMECHANGED | (activate ? 0 : SWP_NOACTIVATE));
}

}  // namespace

namespace qvp::ui {

// Called by SetWindowPos once WS_VISIBLE is cleared. A top-level window hands on its activation; a
// child has its area repainted by the parent and gives up the focus. Both can run window code, so
// the caller looks its handle up again.
void OnWindowHidden(Window& w) {
    HWND hwnd = w.handle;
    ThreadQueue& q = *w.queue;
    if (IsTopLevel(w)) {
        CurrentBackend().WindowShown(hwnd, false, false);
        if (q.active == hwnd) {
            // The owner while it shows, else the topmost shown window that takes the activation:
            // never a hidden owner, nor a window that takes none (a floating palette), which
            // would hold the keys with no use for them.
            auto takes = [&](HWND t) {
                const Window* tw = FindWindowRecord(t);
                return t != hwnd && tw && (tw->style & WS_VISIBLE) && !tw->destroying &&
                       !(tw->ex_style & WS_EX_NOACTIVATE);
            };
            HWND next = w.owner && takes(w.owner) ? w.owner : nullptr;
            // The list runs from the top down, so the first match is the topmost one. The loop
            // ends at once when the owner was already chosen.
            for (HWND t : q.top_levels) {
                if (next)
                    break;
                if (takes(t))
                    next = t;
            }
            if (next) {
                ActivateTop(next, WA_ACTIVE);
            } else {
                ActivateTop(nullptr, WA_INACTIVE);
            }
        }
    } else {
        InvalidateUnder(w, w.rect);
        // Focus held within the hidden subtree moves to the parent, so keys do not keep going to a
        // window that no longer shows.
        std::vector<HWND> sub;
        CollectSubtree(hwnd, sub);
        if (q.focus && std::find(sub.begin(), sub.end(), q.focus) != sub.end())
            SetFocus(GetParent(hwnd));
    }
}

}  // namespace qvp::ui

// The stored rectangle of a child is relative to its parent's client area, so only its size is
// used and the origin is worked out in screen coordinates. A child at (10,20) in a client area
// starting at (200,100) answers (210,120).
BOOL GetWindowRect(HWND hwnd, RECT* out) {
    Window* w = FindWindowRecord(hwnd);
    if (!w || !out)
        return 0;
    *out = CRect(WindowOrigin(*w), w->rect.Size());
    return 1;
}

BOOL GetClientRect(HWND hwnd, RECT* out) {
    Window* w = FindWindowRecord(hwnd);
    if (!w || !out)
        return 0;
    *out = CRect(0, 0, w->client.Width(), w->client.Height());
    return 1;
}

BOOL ClientToScreen(HWND hwnd, POINT* p) {
    Window* w = FindWindowRecord(hwnd);
    if (!w || !p)
        return 0;
    CPoint o = ClientOrigin(*w);
    p->x += o.x, p->y += o.y;
    return 1;
}

BOOL ScreenToClient(HWND hwnd, POINT* p) {
    Window* w = FindWindowRecord(hwnd);
    if (!w || !p)
        return 0;
    CPoint o = ClientOrigin(*w);
    p->x -= o.x, p->y -= o.y;
    return 1;
}

// A window that is not found, null included, counts as the screen with origin (0,0). From a client
// origin of (300,200) to one of (100,50) the shift is (200,150), so (5,5) becomes (205,155). The
// shift is returned packed, dx in the low word and dy in the high word; zero can simply mean equal
// origins.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    CPoint a, b;
    if (Window* w = FindWindowRecord(from))
        a = ClientOrigin(*w);
    if (Window* w = FindWindowRecord(to))
        b = ClientOrigin(*w);
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; i < count; ++i)
        points[i].x += dx, points[i].y += dy;
    return MAKELPARAM(dx, dy);
}

// The common path for moving, sizing, showing, hiding and reordering; minimize, maximize and
// restore end here too. Steps that can run window code are followed by a fresh Own lookup, because
// a handler may destroy the window.
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
    Window* w = Own(hwnd);
    if (!w)
        return 0;
    WINDOWPOS wp{hwnd, insert_after, x, y, cx, cy, flags};
    // Real values replace the ignored arguments, since both the handler and the code below read
    // `wp` without looking at these two flags again.
    if (flags & SWP_NOMOVE)
        wp.x = w->rect.left, wp.y = w->rect.top;
    if (flags & SWP_NOSIZE)
        wp.cx = w->rect.Width(), wp.cy = w->rect.Height();
    // The handler may edit position, size, order and flags, so from here on `wp.flags` counts and
    // the `flags` argument does not.
    if (!(flags & SWP_NOSENDCHANGING)) {
        CallProc(*w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        if (!(w = Own(hwnd)))
            return 0;
    }
    CRect old_rect = w->rect;
    CRect old_client = w->client;
    // Negative sizes collapse to zero: x 10 with cx -5 gives left and right both 10.
    CRect new_rect(wp.x, wp.y, wp.x + std::max(wp.cx, 0), wp.y + std::max(wp.cy, 0));
    bool moved = !(new_rect.TopLeft() == old_rect.TopLeft());
    bool sized = !(new_rect.Size() == old_rect.Size());
    bool was_visible = (w->style & WS_VISIBLE) != 0;

    if (!(wp.flags & SWP_NOZORDER))
        ChangeZOrder(*w, wp.hwndInsertAfter);
    w->rect = new_rect;
    // A plain move keeps the frame as it is; a size change or SWP_FRAMECHANGED recalculates the
    // client area.
    if (sized || (wp.flags & SWP_FRAMECHANGED)) {
        RecalcFrame(*w);
        if (!(w = Own(hwnd)))
            return 0;
    }
    // When both flags are given, hiding wins because it is applied last.
    if (wp.flags & SWP_SHOWWINDOW)
        w->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW)
        w->style &= ~WS_VISIBLE;
    bool visible = (w->style & WS_VISIBLE) != 0;

    if (IsTopLevel(*w)) {
        if (sized)
            EnsureStore(*w);
        if (moved || sized)
            qvp::CurrentBackend().WindowMoved(hwnd);
        if (visible != was_visible)
            qvp::CurrentBackend().WindowShown(hwnd, visible, !(wp.flags & SWP_NOACTIVATE));
    }
    if (!(wp.flags & SWP_NOREDRAW)) {
        // A change of z-order alone invalidates nothing here. A moved or resized child also
        // exposes its old place, which the parent must repaint.
        if (visible && (sized || moved || (wp.flags & SWP_FRAMECHANGED) || !was_visible)) {
            if (!IsTopLevel(*w) && (moved || sized))
                InvalidateUnder(*w, old_rect);
            InvalidateArea(*w, nullptr, true, true, ChildInvalidation::All);
        }
    }
    if (was_visible && !visible)
        OnWindowHidden(*w);
    if (!(w = Own(hwnd)))
        return 0;

    // The handler hears which client changes did not happen. Moving a window at an unchanged size
    // adds SWP_NOCLIENTSIZE but not SWP_NOCLIENTMOVE.
    WINDOWPOS done = wp;
    done.flags = wp.flags;
    if (w->client.Size() == old_client.Size())
        done.flags |= SWP_NOCLIENTSIZE;
    if (!moved && w->client.TopLeft() == old_client.TopLeft())
        done.flags |= SWP_NOCLIENTMOVE;
    CallProc(*w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
    // The change is complete and reported by now, so a window destroyed in this last message still
    // counts as success.
    if (!(w = Own(hwnd)))
        return 1;
    // Activation comes last, after the position is reported, and only for a top-level window that
    // has just become visible.
    if (IsTopLevel(*w) && visible && !was_visible && !(wp.flags & SWP_NOACTIVATE))
        ActivateTop(hwnd, WA_ACTIVE);
    return 1;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Answers whether the window was visible before, not whether the command worked.
BOOL ShowWindow(HWND hwnd, int command) {
    Window* w = Own(hwnd);
    if (!w)
        return 0;
    BOOL was_visible = (w->style & WS_VISIBLE) ? 1 : 0;
    bool min_or_max = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0;
    bool top = IsTopLevel(*w);
    // Restoring counts as a size command only when the window is minimized or maximized, so an
    // ordinary show does not reach the CBT hook.
    bool size_command = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED ||
                        command == SW_SHOWMINNOACTIVE || command == SW_MAXIMIZE ||
                        ((command == SW_RESTORE || command == SW_SHOWNORMAL) && min_or_max);
    if (top && size_command && RunMinMaxHook(*w, command))
        return was_visible;
    if (!(w = Own(hwnd)))
        return 0;

    switch (command) {
        case SW_HIDE:
            if (!was_visible)
                return 0;
            CallProc(*w, WM_SHOWWINDOW, 0, 0);
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return was_visible;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            // WM_SHOWWINDOW goes out only when visibility is about to change. Its handler may
            // destroy the window, which is why the helpers take the handle and look it up
            // themselves.
            if (!was_visible)
                CallProc(*w, WM_SHOWWINDOW, 1, 0);
            Minimize(hwnd, command == SW_SHOWMINIMIZED);
            return was_visible;
        case SW_MAXIMIZE:
            if (!was_visible)
                CallProc(*w, WM_SHOWWINDOW, 1, 0);
            Maximize(hwnd);
            return was_visible;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
            if (!was_visible)
                CallProc(*w, WM_SHOWWINDOW, 1, 0);
            // A window in the normal state goes on to the common show below; its saved rectangle
            // may be out of date and would move it.
            if (min_or_max) {
                Restore(hwnd, true);
                return was_visible;
            }
            break;
        default:
            if (!was_visible)
                CallProc(*w, WM_SHOWWINDOW, 1, 0);
            break;
    }
    if (!(w = Own(hwnd)))
        return 0;
    // Children are not activated, and when shown they keep their z-order, while a top-level window
    // is raised.
    bool activate = top && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
    if (!was_visible) {
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | (top ? 0 : SWP_NOZORDER) |
                         (activate ? 0 : SWP_NOACTIVATE));
    } else if (activate) {
        ActivateTop(hwnd, WA_ACTIVE);
    }
    return was_visible;
}

BOOL ShowOwnedPopups(HWND owner, BOOL show) {
    Window* o = Own(owner);
    if (!o)
        return 0;
    // A copy, because hiding and showing can activate, reorder or destroy windows and so change
    // the queue's own list.
    std::vector<HWND> tops = o->queue->top_levels;
    for (HWND t : tops) {
        Window* w = FindWindowRecord(t);
        if (!w || w->owner != owner || !(w->style & WS_POPUP))
            continue;
        if (!show && (w->style & WS_VISIBLE)) {
            // The mark separates popups hidden here from those already hidden. Showing brings back
            // only marked ones and removes the mark, so a popup closed earlier stays closed.
            SetProp(t, "qv.hidden-by-owner", reinterpret_cast<HANDLE>(1));
            ShowWindow(t, SW_HIDE);
        } else if (show && RemoveProp(t, "qv.hidden-by-owner")) {
            ShowWindow(t, SW_SHOWNA);
        }
    }
    return 1;
}

BOOL IsWindowVisible(HWND hwnd) {
    Window* w = FindWindowRecord(hwnd);
    return w && IsVisibleChain(*w) ? 1 : 0;
}

BOOL IsIconic(HWND hwnd) {
    Window* w = FindWindowRecord(hwnd);
    return w && (w->style & WS_MINIMIZE) ? 1 : 0;
}

BOOL IsZoomed(HWND hwnd) {
    Window* w = FindWindowRecord(hwnd);
    return w && (w->style & WS_MAXIMIZE) ? 1 : 0;
}

// Answers whether the window was disabled before. A request for the state it already has returns
// early without WM_ENABLE.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = Own(hwnd);
    if (!w)
        return 0;
    BOOL was_disabled = (w->style & WS_DISABLED) ? 1 : 0;
    if (was_disabled == !enable)
        return was_disabled;
    if (enable) {
        w->style &= ~WS_DISABLED;
    } else {
        w->style |= WS_DISABLED;
        ThreadQueue& q = *w->queue;
        // The disabled bit is set first; then focus and capture are taken from the window and its
        // descendants, so input does not stay with a disabled subtree.
        if (q.focus == hwnd || IsChild(hwnd, q.focus))
            SetFocus(nullptr);
        if (q.capture == hwnd || IsChild(hwnd, q.capture))
            ReleaseCapture();
    }
    if ((w = Own(hwnd)))
        CallProc(*w, WM_ENABLE, enable ? 1 : 0, 0);
    return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Window* w = FindWindowRecord(hwnd);
    return w && !(w->style & WS_DISABLED) ? 1 : 0;
}

// Takes the first visible top-level window of the calling thread that contains the point, then
// descends through the first visible child hit at each level until none matches. Lists run from
// the top down, so the uppermost window wins.
HWND WindowFromPoint(POINT screen) {
    for (HWND t : qvp::ui::CurrentQueue().top_levels) {
        Window* w = FindWindowRecord(t);
        if (!w || !(w->style & WS_VISIBLE) || !w->rect.PtInRect(screen))
            continue;
        HWND found = t;
        for (;;) {
            Window* fw = FindWindowRecord(found);
            HWND next = nullptr;
            for (HWND k : fw->children) {
                Window* kw = FindWindowRecord(k);
                if (kw && (kw->style & WS_VISIBLE) &&
                    CRect(WindowOrigin(*kw), kw->rect.Size()).PtInRect(screen)) {
                    next = k;
                    break;
                }
            }
            if (!next)
                return found;
            found = next;
        }
    }
    return nullptr;
}

// Looks one level down only and counts hidden children too. Child rectangles are already in the
// parent's client coordinates, so the point needs no conversion. Outside the client area the
// answer is null; inside it but over no child, the parent.
HWND ChildWindowFromPoint(HWND parent, POINT client) {
    Window* w = FindWindowRecord(parent);
    if (!w || !CRect(0, 0, w->client.Width(), w->client.Height()).PtInRect(client))
        return nullptr;
    for (HWND k : w->children) {
        Window* kw = FindWindowRecord(k);
        if (kw && kw->rect.PtInRect(client))
            return k;
    }
    return parent;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* out) {
    Window* w = FindWindowRecord(hwnd);
    if (!w || !out)
        return 0;
    *out = w->placement;
    // The saved rectangle is refreshed only on a state change, so a normal window reports its
    // current one instead.
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
        out->rcNormalPosition = w->rect;
    // Minimized and maximized are tested before visibility, so SW_HIDE is reported only for a
    // hidden window in the normal state.
    out->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                   : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                   : (w->style & WS_VISIBLE)  ? SW_SHOWNORMAL
                                              : SW_HIDE;
    return 1;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    Window* w = Own(hwnd);
    if (!w || !placement)
        return 0;
    // Stored before ShowWindow runs, because restoring a minimized or maximized window reads both
    // the flag and the rectangle from here.
    w->placement.flags = placement->flags;
    w->placement.rcNormalPosition = placement->rcNormalPosition;
    bool min_or_max = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0;
    int cmd = static_cast<int>(placement->showCmd);
    // A window already in the normal state is moved directly, since ShowWindow would show it
    // without applying the saved rectangle.
    if (!min_or_max && (cmd == SW_SHOWNORMAL || cmd == SW_RESTORE)) {
        CRect r(placement->rcNormalPosition);
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(hwnd, cmd);
    return 1;
}

// There is one monitor, so each window gets the same non-null handle, whatever the flags ask.
HMONITOR MonitorFromWindow(HWND, DWORD) {
    return reinterpret_cast<HMONITOR>(1);
}

BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* out) {
    if (!monitor || !out)
        return 0;
    RECT monitor_rect, work;
    // Without a display to ask, the work area equals the whole screen of the fixed metrics table,
    // so maximizing covers all of it.
    if (qvp::DisplayScreen(monitor_rect, work)) {
        out->rcMonitor = monitor_rect;
        out->rcWork = work;
    } else {
        out->rcMonitor = CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        out->rcWork = out->rcMonitor;
    }
    out->dwFlags = 1;
    return 1;
}

// Painting is deferred to the loop already, so there is nothing to hold back.
BOOL LockWindowUpdate(HWND) {
    return 1;
}
