// The tip window: line splitting, sizing against the work area, the gradient title band and
// the passing on of clicks and keys.
#include "controls/layout/tip_wnd.h"

#include <algorithm>

#include "controls/layout/library_module.h"
#include "controls/layout/library_module_internal.h"
#include "platform/afx/exceptions.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/system_parameters.h"

namespace {

// Lays out and paints a small pop-up and steers input away from it. Show cuts the text into lines,
// measures them, places the window beside the point and paints it at once; OnPaint measures the
// same stored lines again before it draws. While the owner watch timer runs, a tick that finds the
// owner hidden hides the tip too. PreTranslateMessage sees messages of both the owner and the tip,
// so the message loop has to route them through it for hiding and forwarding to work.
constexpr const char* kTipWndClass = "XTipWnd";

void TipRegisterClass() {
    QvControlsRegisterClass(kTipWndClass, CS_SAVEBITS, nullptr, nullptr);
}

CRect TipWorkArea() {
    CRect work(0, 0, 0, 0);
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

}  // namespace

CXTipWnd::CXTipWnd() {
    TipRegisterClass();
    m_font.CreateFont(-13, 0, 0, 0, 400, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_STRING_PRECIS, CLIP_STROKE_PRECIS,
                      DRAFT_QUALITY, FF_SWISS | VARIABLE_PITCH, "MS Sans Serif");
}

CXTipWnd::~CXTipWnd() {
    if (m_hWnd)
        DestroyWindow();
}

BOOL CXTipWnd::Create(CWnd* owner) {
    m_pOwner = owner;
    return CreateEx(WS_EX_TOOLWINDOW, kTipWndClass, nullptr, WS_POPUP | WS_BORDER, CRect(0, 0, 0, 0), owner, 0);
}

std::list<std::string> CXTipWnd::SplitLines(const std::string& text) {
    std::list<std::string> lines;
    size_t start = 0;
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        // The test comes before the push, so the marker becomes the twelfth entry: with eleven
        // lines stored and one more newline found, the remaining text is dropped.
        if (lines.size() > static_cast<size_t>(kMaxLines - 1)) {
            lines.push_back("... ...");
            return lines;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    std::string rest = text.substr(start);
    // Leading line-break characters are stripped from the last piece, and an empty piece adds
    // nothing: "a\nb\n" gives two lines, not three.
    rest.erase(0, rest.find_first_not_of("\r\n") == std::string::npos ? rest.size() : rest.find_first_not_of("\r\n"));
    if (!rest.empty())
        lines.push_back(rest);
    return lines;
}

void CXTipWnd::Show(CPoint point, const char* text, const char* title, E_ShowTitle mode) {
    // GetFocus is null when no window of this thread has the keyboard focus, so no tip pops up
    // while the user works in another program.
    if (!m_hWnd || !::GetFocus() || !m_pOwner || !m_pOwner->IsWindowVisible())
        return;
    m_pOwner->ClientToScreen(&point);
    m_strTitle = title ? title : "";
    m_bShowTitle = mode == E_TITLE_ALWAYS || (mode != E_TITLE_NEVER && !m_strTitle.empty());
    m_lines = SplitLines(text ? text : "");
    {
        // The size must be known before the window is placed; the block releases the DC again
        // before the window moves.
        CClientDC dc(this);
        CalcSize(&dc);
    }
    m_x = point.x + 15;
    m_y = point.y + 15;
    const CRect work = TipWorkArea();
    if (m_x + m_nWidth >= work.right - work.left)
        m_x = m_x - m_nWidth - 10;
    // Flipping subtracts the height twice to bring the tip clear above the pointer. With a work
    // area 1040 high, a point at 1000 and a height of 100, 1015 + 100 passes the limit, so the top
    // becomes 1015 - 200 - 10 = 805 and the bottom 905.
    if (m_y + m_nHeight >= work.bottom - work.top)
        m_y = m_y - 2 * m_nHeight - 10;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, m_x, m_y, m_nWidth, m_nHeight, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    SetTimer(kOwnerWatchTimer, 100);
}

void CXTipWnd::Hide() {
    if (!m_hWnd)
        return;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    ShowWindow(SW_HIDE);
}

void CXTipWnd::CalcSize(CDC* dc) {
    // Measured before m_font is selected, so the line height comes from the font already in the
    // DC. Both callers pass a DC on which nothing has been selected yet; selecting a font earlier
    // would change the height.
    const CSize sample = dc->GetTextExtent("上海");
    m_nLineHeight = sample.cy + 2;
    const int lines = static_cast<int>(m_lines.size()) + (m_bShowTitle ? 1 : 0);
    m_nHeight = m_nLineHeight * lines + 2;
    CFont* old = dc->SelectObject(&m_font);
    const CRect work = TipWorkArea();
    // No line makes the tip wider than a third of the work area, 640 on a width of 1920; longer
    // text is drawn with an ellipsis.
    const int cap = work.Width() / 3;
    int width = 0;
    for (const std::string& line : m_lines)
        width = std::max(width, std::min(static_cast<int>(dc->GetTextExtent(line).cx) + 5, cap));
    if (m_bShowTitle)
        width = std::max(width, std::min(static_cast<int>(dc->GetTextExtent(m_strTitle).cx) + 5, cap));
    // The widths are the client's: the border is added, or the longest line touches its right edge.
    m_nWidth = width + 2 * GetSystemMetrics(SM_CXBORDER);
    dc->SelectObject(old);
}

BOOL CXTipWnd::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CXTipWnd::OnPaint() {
    CPaintDC paint(this);
    CalcSize(&paint);
    CRect client;
    GetClientRect(&client);
    CMemDC dc(&paint, &client);
    dc.FillSolidRect(&client, m_crBack);
    CFont* old = dc.SelectObject(&m_font);
    const int lh = m_nLineHeight;
    if (m_bShowTitle) {
        CRect band(client.left, client.top, client.right, client.top + lh);
        if (lh > 199) {
            dc.FillSolidRect(&band, m_crTitleBack);
        } else {
            const int c[3] = {GetRValue(m_crTitleBack), GetGValue(m_crTitleBack), GetBValue(m_crTitleBack)};
            int s[3];
            float step[3];
            for (int k = 0; k < 3; ++k) {
                // Each channel starts at ten times its final value, capped at 255, and falls by
                // one step per pixel row. For the default 0x804000 (red 0, green 64, blue 128) and
                // a line height of 18, the top row is (0, 255, 255) and the last (0, 75, 136).
                s[k] = std::min(c[k] * 10, 255);
                step[k] = static_cast<float>(c[k] - s[k]) / static_cast<float>(lh);
            }
            for (int i = 0; i < lh; ++i) {
                int v[3];
                for (int k = 0; k < 3; ++k)
                    v[k] = s[k] + static_cast<int>(static_cast<float>(i) * step[k]);
                dc.FillSolidRect(band.left, band.top + i, band.Width(), 1, RGB(v[0], v[1], v[2]));
            }
        }
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(m_crTitleText);
        dc.DrawText(m_strTitle, &band, DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS);
    }
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_crText);
    const int t = m_bShowTitle ? 1 : 0;
    int k = 0;
    for (const std::string& line : m_lines) {
        CRect r(2, (k + t) * lh, m_nWidth + 2, (k + t + 1) * lh);
        dc.DrawText(line, &r, DT_VCENTER | DT_END_ELLIPSIS);
        ++k;
    }
    dc.SelectObject(old);
}

void CXTipWnd::OnTimer(UINT_PTR id) {
    if (id != kOwnerWatchTimer) {
        CWnd::OnTimer(id);
        return;
    }
    if (m_pOwner && !m_pOwner->IsWindowVisible() && IsWindowVisible()) {
        Hide();
        KillTimer(kOwnerWatchTimer);
    }
}

void CXTipWnd::OnMouseMove(UINT flags, CPoint pt) {
    CWnd::OnMouseMove(flags, pt);
}

BOOL CXTipWnd::PreTranslateMessage(MSG* msg) {
    if (!msg || !m_hWnd)
        return FALSE;
    if (m_pOwner && msg->hwnd == m_pOwner->m_hWnd) {
        if (msg->message == WM_MOUSELEAVE) {
            Hide();
            return TRUE;
        }
        if (msg->message == WM_MOUSEMOVE) {
            // Windows reports a mouse leave only to a window that asked for it, so the request is
            // made on each move.
            QvControlsTrackMouseLeave(m_pOwner->m_hWnd);
            return TRUE;
        }
        return FALSE;
    }
    if (msg->hwnd != m_hWnd)
        return FALSE;
    switch (msg->message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            Hide();
            if (m_pOwner)
                m_pOwner->PostMessage(msg->message, msg->wParam, msg->lParam);
            return TRUE;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            // The halves are signed: 0xFFFB means -5, not 65531.
            CPoint screen(static_cast<int16_t>(LOWORD(msg->lParam)), static_cast<int16_t>(HIWORD(msg->lParam)));
            ClientToScreen(&screen);
            // The tip is still visible during this lookup and may be found itself; the owner then
            // receives the press.
            HWND beneath = ::WindowFromPoint(screen);
            if (!beneath || beneath == m_hWnd)
                beneath = m_pOwner ? m_pOwner->m_hWnd : nullptr;
            Hide();
            if (!beneath)
                return TRUE;
            const QvControlsMouseForward press = QvControlsMouseFor(
                beneath, msg->message, QvControlsNonClientPress(msg->message), msg->wParam, screen);
            ::PostMessage(beneath, press.message, press.wparam, press.lparam);
            return TRUE;
        }
        default:
            // Without a focus window in this thread the tip has no reason to stay, so it hides and
            // the message is consumed.
            if (::GetFocus())
                return CWnd::PreTranslateMessage(msg);
            Hide();
            return TRUE;
    }
}
