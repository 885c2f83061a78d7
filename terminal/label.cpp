// CLabel: reflected colour message, cursor and the link's click.
#include "terminal/label.h"

#include "views/browser/web_dialog.h"

// Keeps a static text's look in plain members and applies them each time the colour message is
// reflected back to the control. The constructor fills them from the system colours and the
// default GUI font, so a label can be drawn before its owner changes anything. A click opens the
// web dialog only once SetLink has given a target.
CLabel::CLabel() : m_crText(GetSysColor(COLOR_WINDOWTEXT)), m_hBrush(CreateSolidBrush(GetSysColor(COLOR_BTNFACE))) {
    ::GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof m_logFont, &m_logFont);
    m_font.CreateFontIndirect(&m_logFont);
}

CLabel::~CLabel() {
    if (m_hBrush)
        DeleteObject(m_hBrush);
}

void CLabel::RecreateFont() {
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&m_logFont);
    // The control draws with the font it was given, whatever the colour message selected.
    if (m_hWnd)
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
}

void CLabel::SetLink(const std::string& target) {
    // Without SS_NOTIFY a static control lets the mouse through to its parent, so no click would
    // arrive here.
    ModifyStyle(0, SS_NOTIFY);
    m_link = target;
}

BOOL CLabel::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (message != WM_CTLCOLORSTATIC)
        return CStatic::OnChildNotify(message, wparam, lparam, result);
    HDC dc = reinterpret_cast<HDC>(wparam);
    SelectObject(dc, m_font);
    SetTextColor(dc, m_crText);
    SetBkMode(dc, TRANSPARENT);
    *result = reinterpret_cast<LRESULT>(m_hBrush);
    return TRUE;
}

BOOL CLabel::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    if (!m_hCursor)
        return CStatic::OnSetCursor(wnd, hit, message);
    ::SetCursor(m_hCursor);
    return TRUE;
}

void CLabel::OnLButtonDown(UINT flags, CPoint pt) {
    if (!m_link.empty())
        QV_ShowWebDialog(nullptr, m_link, 0, "", 800, 600);
    CStatic::OnLButtonDown(flags, pt);
}

void CLabel::OnDestroy() {
    m_font.DeleteObject();
    CStatic::OnDestroy();
}
