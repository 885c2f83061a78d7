// The floating window a pinned-away bar slides out in, and the library's mouse hook that tells
// the floating windows where the pointer is, wherever it moves in the thread's windows.
#include <algorithm>
#include <vector>

#include "controls/layout/autohide_bar_internal.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/tooltip.h"
#include "platform/sys/thread.h"

// ---- The mouse hook ----

namespace {

// One hook for the library, on the UI thread that registers the floating windows.
struct AutoHideHookState {
    HHOOK hook = nullptr;
    std::vector<HWND> windows;  // one entry a registration

    // Runs for the static instance when the program ends; the hook is still set then only if some
    // window never unregistered.
    ~AutoHideHookState() {
        if (hook)
            UnhookWindowsHookEx(hook);
    }
};

AutoHideHookState& AutoHideHook() {
    static AutoHideHookState state;
    return state;
}

// Relays client-area moves only: moves over a frame arrive as WM_NCMOUSEMOVE, and a message merely
// peeked at comes with HC_NOREMOVE instead of HC_ACTION, so neither is posted on. The position
// goes out in screen co-ordinates, unlike that of an ordinary WM_MOUSEMOVE, and the receiver has
// to read it that way.
LRESULT AutoHideMouseProc(int code, WPARAM wparam, LPARAM lparam) {
    AutoHideHookState& state = AutoHideHook();
    if (code == HC_ACTION && wparam == WM_MOUSEMOVE) {
        const auto* info = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lparam);
        // The moves relayed below come back through the hook: they are not relayed again.
        const bool relayed =
            std::find(state.windows.begin(), state.windows.end(), info->hwnd) != state.windows.end();
        if (!relayed) {
            const std::vector<HWND> windows = state.windows;
            for (HWND w : windows)
                if (::IsWindow(w) && ::IsWindowVisible(w))
                    ::PostMessage(w, WM_MOUSEMOVE, 1, MAKELPARAM(info->pt.x, info->pt.y));
        }
    }
    return CallNextHookEx(state.hook, code, wparam, lparam);
}

}  // namespace

void AutoHideHookRegister(HWND hwnd) {
    AutoHideHookState& state = AutoHideHook();
    // The hook covers only the thread that installs it, so the first registration must come from
    // the thread whose pointer moves are wanted.
    if (state.windows.empty() && !state.hook)
        state.hook = SetWindowsHookEx(WH_MOUSE, AutoHideMouseProc, nullptr, GetCurrentThreadId());
    state.windows.push_back(hwnd);
}

// Removes one entry, so a handle registered twice needs two calls. An unknown handle is ignored,
// which lets OnDestroy call this even when OnCreate failed before registering.
void AutoHideHookUnregister(HWND hwnd) {
    AutoHideHookState& state = AutoHideHook();
    auto it = std::find(state.windows.begin(), state.windows.end(), hwnd);
    if (it == state.windows.end())
        return;
    state.windows.erase(it);
    if (state.windows.empty() && state.hook) {
        UnhookWindowsHookEx(state.hook);
        state.hook = nullptr;
    }
}

// ---- The floating window ----

CSAutoHideFloatWnd::CSAutoHideFloatWnd() = default;

// The window has to end here and not in a base destructor: only while this class is still alive
// does WM_DESTROY reach its OnDestroy, which takes the handle out of the hook's list and destroys
// the tooltip.
CSAutoHideFloatWnd::~CSAutoHideFloatWnd() {
    if (m_hWnd)
        DestroyWindow();
}

int CSAutoHideFloatWnd::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    AutoHideHookRegister(m_hWnd);
    m_font.CreatePointFont(85, "Tahoma");
    m_pCloseBtn = std::make_unique<CSIconCloseDrawButton>();
    m_pStudBtn = std::make_unique<CSIconHStudDrawButton>();
    m_hToolTip = MakeCaptionButtonTips(this, *m_pCloseBtn, *m_pStudBtn);
    return 0;
}

void CSAutoHideFloatWnd::OnDestroy() {
    AutoHideHookUnregister(m_hWnd);
    KillTimer(kLeaveTimer);
    if (m_hToolTip && ::IsWindow(m_hToolTip))
        ::DestroyWindow(m_hToolTip);
    m_hToolTip = nullptr;
    CWnd::OnDestroy();
}

BOOL CSAutoHideFloatWnd::PreTranslateMessage(MSG* msg) {
    if (m_hToolTip && ::IsWindow(m_hToolTip))
        ::SendMessage(m_hToolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
    return CWnd::PreTranslateMessage(msg);
}

void CSAutoHideFloatWnd::OnNcCalcSize(BOOL valid, NCCALCSIZE_PARAMS* params) {
    CWnd::OnNcCalcSize(valid, params);
    // rgrc[0] is the first member of the structure, so this also works when valid is FALSE and the
    // message carries a plain RECT. The base call has already taken off the frame. The clamp keeps
    // a very low window from turning inside out: with top 4 and bottom 15 the client starts at 15,
    // empty, and not at 22.
    RECT& client = params->rgrc[0];
    client.top = std::min<LONG>(client.top + kCaptionHeight, client.bottom);
}

void CSAutoHideFloatWnd::OnNcPaint() {
    CWindowDC dc(this);
    CRect window;
    GetWindowRect(&window);
    // Moved to origin 0,0 because a window DC draws relative to the window's corner; the hit test
    // and hover code convert the pointer to the same system.
    window.OffsetRect(-window.left, -window.top);
    const int frame = GetSystemMetrics(SM_CXFRAME);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    dc.FillSolidRect(0, 0, frame, window.Height(), face);
    dc.FillSolidRect(window.right - frame, 0, frame, window.Height(), face);
    dc.FillSolidRect(0, window.bottom - frame, window.Width(), frame, face);
    dc.FillSolidRect(0, 0, window.Width(), frame + kCaptionHeight, face);
    CRect caption(0, 0, window.Width(), kCaptionHeight);
    caption.InflateRect(2, 2);
    DrawBarCaption(&dc, m_strCaption, &m_font, m_pStudBtn.get(), m_pCloseBtn.get(), m_bActive, m_bActive, caption);
}

// Answers with private codes and never with HTCLIENT or a border code. The system therefore offers
// no resizing or dragging, and without mouse capture it sends this window WM_NCMOUSEMOVE, which
// leaves WM_MOUSEMOVE to the hook's relayed moves.
LRESULT CSAutoHideFloatWnd::OnNcHitTest(CPoint pt) {
    CRect window;
    GetWindowRect(&window);
    const CPoint at(pt.x - window.left, pt.y - window.top);
    if (m_pCloseBtn && m_pCloseBtn->m_rect.PtInRect(at))
        return kHitClose;
    if (m_pStudBtn && m_pStudBtn->m_rect.PtInRect(at))
        return kHitPin;
    return kHitNothing;
}

void CSAutoHideFloatWnd::OnNcMouseMove(UINT hit, CPoint pt) {
    CRect window;
    GetWindowRect(&window);
    if (m_pCloseBtn && m_pStudBtn) {
        m_pCloseBtn->UpdateHover(pt.x - window.left, pt.y - window.top);
        m_pStudBtn->UpdateHover(pt.x - window.left, pt.y - window.top);
    }
    CWnd::OnNcMouseMove(hit, pt);
}

void CSAutoHideFloatWnd::SetActive(BOOL active) {
    if (m_bActive == active)
        return;
    m_bActive = active;
    // Sent, not posted, so the caption shows its new state before the caller goes on.
    SendMessage(WM_NCPAINT);
}

void CSAutoHideFloatWnd::OnNcLButtonDown(UINT hit, CPoint pt) {
    SetActive(TRUE);
    CWnd::OnNcLButtonDown(hit, pt);
}

int CSAutoHideFloatWnd::OnMouseActivate(CWnd* top, UINT hit, UINT message) {
    SetActive(TRUE);
    SetFocus();
    return CWnd::OnMouseActivate(top, hit, message);
}

// Losing activation puts the window away at once, without waiting for the leave timer.
BOOL CSAutoHideFloatWnd::OnNcActivate(BOOL active) {
    if (!active) {
        if (IsWindowVisible())
            ShowWindow(SW_HIDE);
        // Also when already hidden: the next opening must show an inactive caption.
        m_bActive = FALSE;
    }
    return CWnd::OnNcActivate(active);
}

void CSAutoHideFloatWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (HWND child = ::GetWindow(m_hWnd, GW_CHILD)) {
        CRect client;
        GetClientRect(&client);
        ::MoveWindow(child, client.left, client.top, client.Width(), client.Height(), TRUE);
    }
}

BOOL CSAutoHideFloatWnd::OnEraseBkgnd(CDC* dc) {
    // A page without a window of its own shows the dialog face.
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    return TRUE;
}

CRect CSAutoHideFloatWnd::KeepOpenArea() const {
    CRect area;
    GetClientRect(&area);
    ClientToScreen(&area);
    area.top -= kCaptionHeight;
    area.InflateRect(4, 4);
    CRect window;
    GetWindowRect(&window);
    // Worked on as a copy, so m_rcTab stays in strip co-ordinates. For a top strip, a tab 22 high
    // and a window 200 high give a band 222 high. Only one dimension grows, so a tab that was
    // never set stays empty and is left out of the result below.
    CRect tab = m_rcTab;
    if (m_pItem && m_pItem->m_pStrip && m_pItem->m_pStrip->m_hWnd)
        m_pItem->m_pStrip->ClientToScreen(&tab);
    // The tab reaches over to the window, so that the pointer may cross from one to the other.
    if (m_dwAlign & CBRS_ALIGN_TOP)
        tab.bottom += window.Height();
    else if (m_dwAlign & CBRS_ALIGN_BOTTOM)
        tab.top -= window.Height();
    else if (m_dwAlign & CBRS_ALIGN_LEFT)
        tab.right += window.Width();
    else if (m_dwAlign & CBRS_ALIGN_RIGHT)
        tab.left -= window.Width();
    CRect both;
    both.UnionRect(area, tab);
    return tab.IsRectEmpty() ? area : both;
}

// Each move outside the area restarts the one-second wait, because SetTimer with the same id
// replaces the running timer. Coming back inside does not stop it; OnTimer decides by where the
// cursor is then.
void CSAutoHideFloatWnd::OnRelayedMouseMove(CPoint screen) {
    if (m_bTimerCheck)
        return;
    if (KeepOpenArea().PtInRect(screen))
        return;
    SetTimer(kLeaveTimer, 1000, nullptr);
}

void CSAutoHideFloatWnd::OnTimer(UINT_PTR id) {
    if (id != kLeaveTimer) {
        CWnd::OnTimer(id);
        return;
    }
    // Makes OnRelayedMouseMove ignore moves that arrive while the window is being hidden, so that
    // they cannot restart the timer.
    m_bTimerCheck = TRUE;
    POINT cursor;
    ::GetCursorPos(&cursor);
    if (!KeepOpenArea().PtInRect(cursor))
        ShowWindow(SW_HIDE);
    m_bTimerCheck = FALSE;
    // One check per wait: if the pointer had returned, the next move outside starts a new one.
    KillTimer(kLeaveTimer);
}

LRESULT CSAutoHideFloatWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_MOUSEMOVE:
            // The GET_ macros read signed 16-bit values, so positions left of or above the primary
            // monitor survive the packing: -5 travels as 0xFFFB and comes out as -5.
            OnRelayedMouseMove(CPoint(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)));
            return CWnd::WindowProc(message, wparam, lparam);
        case WM_NCLBUTTONUP: {
            LRESULT result = CWnd::WindowProc(message, wparam, lparam);
            SetActive(TRUE);
            SetFocus();
            if (static_cast<LRESULT>(wparam) == kHitClose) {
                // Closing only hides the window; the item is untouched, so the bar stays pinned
                // away.
                ShowWindow(SW_HIDE);
            } else if (static_cast<LRESULT>(wparam) == kHitPin && m_pItem && m_pItem->m_pStrip) {
                // Docking back ends this window: the strip does it once this handler has returned.
                m_pItem->m_pStrip->PostMessage(kAutoHideDockBackMessage, reinterpret_cast<WPARAM>(m_pItem), 0);
            }
            return result;
        }
        default:
            return CWnd::WindowProc(message, wparam, lparam);
    }
}
