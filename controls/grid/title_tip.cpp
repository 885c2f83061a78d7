// The title tip: its window class, and the passing on of mouse moves, clicks and keys that
// reach it while it is shown.
#include "controls/grid/title_tip.h"

#include "controls/layout/library_module.h"
#include "controls/layout/library_module_internal.h"
#include "platform/afx/exceptions.h"
#include "platform/sys/tick.h"

namespace {

// Keeps a pop-up window from swallowing the input that lands on it. The constructor registers the
// window class and Create makes the window; from then on OnMouseMove handles pointer moves, while
// PreTranslateMessage handles keys and button presses. Keys go to the parent given to Create,
// whereas moves and presses go to whatever WindowBeneath finds. Messages are posted, not sent, so
// the receiver handles them after the tip has hidden.
constexpr const char* kTitleTipClass = "ZTitleTip";

void TitleTipRegisterClass() {
    QvControlsRegisterClass(kTitleTipClass, CS_SAVEBITS, LoadCursor(nullptr, IDC_ARROW),
                            reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_INFOBK + 1)));
}

// The words are read as signed, because a point left of or above the client area is negative:
// 0xFFFB has to become -5, not 65531.
CPoint TitleTipPointOf(LPARAM lparam) {
    return CPoint(static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam)));
}

}  // namespace

CTitleTip::CTitleTip() : m_dwDblClickMsecs(GetDoubleClickTime()) {
    TitleTipRegisterClass();
}

CTitleTip::~CTitleTip() {
    if (m_hWnd)
        DestroyWindow();
}

BOOL CTitleTip::Create(CWnd* parent) {
    if (m_bCreated)
        return TRUE;
    m_pParentWnd = parent;
    m_bCreated = CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kTitleTipClass, nullptr, WS_POPUP | WS_BORDER,
                          CRect(CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT), nullptr, 0);
    return m_bCreated;
}

BOOL CTitleTip::DestroyWindow() {
    // Cleared first, so that a later Create makes a new window instead of returning early.
    m_bCreated = FALSE;
    return CWnd::DestroyWindow();
}

void CTitleTip::Hide() {
    if (!::IsWindow(m_hWnd))
        return;
    if (::GetCapture() == m_hWnd)
        ReleaseCapture();
    ShowWindow(SW_HIDE);
}

HWND CTitleTip::WindowBeneath(CPoint screen) const {
    HWND beneath = ::WindowFromPoint(screen);
    // A press is looked up while the tip is still visible, so the tip finds itself here and the
    // parent takes its place. A move is looked up after Hide, when WindowFromPoint no longer sees
    // the tip.
    if (beneath == m_hWnd)
        beneath = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    return beneath;
}

void CTitleTip::OnMouseMove(UINT flags, CPoint point) {
    // While the rectangle has its initial empty value no point lies in it, so the first move hides
    // the tip.
    if (m_rectHover.PtInRect(point)) {
        CWnd::OnMouseMove(flags, point);
        return;
    }
    Hide();
    CPoint screen = point;
    ClientToScreen(&screen);
    HWND beneath = WindowBeneath(screen);
    if (!beneath)
        return;
    const QvControlsMouseForward move = QvControlsMouseFor(beneath, WM_MOUSEMOVE, WM_NCMOUSEMOVE, flags, screen);
    ::PostMessage(beneath, move.message, move.wparam, move.lparam);
}

BOOL CTitleTip::PreTranslateMessage(MSG* msg) {
    if (!msg || !m_hWnd)
        return FALSE;
    switch (msg->message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            Hide();
            if (m_pParentWnd)
                m_pParentWnd->PostMessage(msg->message, msg->wParam, msg->lParam);
            return TRUE;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            CPoint screen = TitleTipPointOf(msg->lParam);
            ::ClientToScreen(msg->hwnd, &screen);
            HWND beneath = WindowBeneath(screen);
            if (!beneath)
                return CWnd::PreTranslateMessage(msg);
            QvControlsMouseForward press = QvControlsMouseFor(
                beneath, msg->message, QvControlsNonClientPress(msg->message), msg->wParam, screen);
            Hide();
            // Two presses on the tip close together are the double click the user meant for
            // the window beneath. No earlier press means no double click, whatever the tick.
            if (msg->message == WM_LBUTTONDOWN) {
                const DWORD now = GetTickCount();
                // Only a press on the client area of the window beneath can become a double click.
                // The unsigned difference survives the tick counter's wrap: from 0xFFFFFFF0 to
                // 0x10 gives 32 ms.
                if (press.message == WM_LBUTTONDOWN && m_dwLastLButtonDown != 0xFFFFFFFF &&
                    now - m_dwLastLButtonDown <= m_dwDblClickMsecs)
                    press.message = WM_LBUTTONDBLCLK;
                m_dwLastLButtonDown = now;
            }
            ::PostMessage(beneath, press.message, press.wparam, press.lparam);
            return TRUE;
        }
        default:
            if (::GetFocus())
                return CWnd::PreTranslateMessage(msg);
            Hide();
            return TRUE;
    }
}
