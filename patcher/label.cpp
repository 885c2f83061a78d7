/*
 * Answers the WM_CTLCOLORSTATIC that the parent hands back to the control, so the stored colour
 * applies at each such request and can be set before the window exists.
 */
#include "patcher/label.h"

CLabel::CLabel() : m_crText(GetSysColor(COLOR_WINDOWTEXT)) {
    ::GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof m_logFont, &m_logFont);
    m_font.CreateFontIndirect(&m_logFont);
}

CLabel::~CLabel() = default;

void CLabel::SetTextColor(COLORREF colour) {
    m_crText = colour;
    if (m_hWnd)
        Invalidate(TRUE);
}

void CLabel::SetFont(int height, int weight) {
    m_logFont.lfHeight = height;
    m_logFont.lfWeight = weight;
    // Empties m_font first, so the old GDI font is released before the new handle moves in.
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&m_logFont);
    if (m_hWnd)
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
}

BOOL CLabel::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (message != WM_CTLCOLORSTATIC)
        return CStatic::OnChildNotify(message, wparam, lparam, result);
    HDC dc = reinterpret_cast<HDC>(wparam);
    // Covers a font chosen before the window existed, when SetFont sent no WM_SETFONT.
    SelectObject(dc, m_font);
    ::SetTextColor(dc, m_crText);
    SetBkMode(dc, TRANSPARENT);
    // No fill: the dialog's picture shows through.
    *result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    return TRUE;
}
