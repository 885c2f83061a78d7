// The colour controls, the colour list box and the clock window.
#include "controls/layout/simple_controls.h"

#include <cstdio>

#include "platform/afx/wnd_dc.h"
#include "platform/sys/wall_time.h"

CButtonEx::CButtonEx() = default;
CButtonEx::~CButtonEx() = default;
CEditEx::CEditEx() = default;
CEditEx::~CEditEx() = default;
CStaticEx::CStaticEx() = default;
CStaticEx::~CStaticEx() = default;

// ---------------------------------------------------------------------------------------------
// CColorListBox
// ---------------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CColorListBox, CWnd)

CColorListBox::CColorListBox()
    : m_crDefText(GetSysColor(COLOR_WINDOWTEXT)), m_crBack(GetSysColor(COLOR_WINDOW)) {
    m_fontOwn.CreatePointFont(110, "宋体");
    m_pFont = &m_fontOwn;
}

CColorListBox::~CColorListBox() {
    // While the whole object lives, so that the list box's own procedure sees its end.
    if (m_hWnd)
        DestroyWindow();
}

int CColorListBox::AddString(const char* text) {
    return AddString(text, m_crDefText);
}

int CColorListBox::AddString(const char* text, COLORREF color) {
    int index = CListBox::AddString(text);
    if (index >= 0)
        SetItemData(index, color);
    return index;
}

BOOL CColorListBox::OnChildNotify(UINT message, WPARAM, LPARAM lparam, LRESULT* result) {
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
        *result = TRUE;
        return TRUE;
    }
    if (message == WM_MEASUREITEM) {
        MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lparam));
        *result = TRUE;
        return TRUE;
    }
    return FALSE;
}

void CColorListBox::MeasureItem(MEASUREITEMSTRUCT* mis) {
    if (!mis || !m_hWnd)
        return;
    CRect item;
    if (SendMessage(LB_GETITEMRECT, mis->itemID, reinterpret_cast<LPARAM>(&item)) == LB_ERR || item.Width() <= 0)
        GetClientRect(&item);  // the item being added has no rectangle yet
    std::string text = GetText(static_cast<int>(mis->itemID));
    CClientDC dc(this);
    // Measured in the font that draws the item: the DC's own font is smaller, and rows sized by
    // it overlap.
    if (m_pFont && m_pFont->m_hObject)
        dc.SelectObject(m_pFont);
    CRect calc(0, 0, item.Width(), 0);
    int height = dc.DrawText(text, &calc, DT_WORDBREAK | DT_CALCRECT);
    if (height > 0)
        mis->itemHeight = static_cast<UINT>(height);
}

void CColorListBox::DrawItem(DRAWITEMSTRUCT* dis) {
    if (!dis)
        return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    CRect rect(dis->rcItem);
    if (static_cast<int>(dis->itemID) == -1) {
        dc->DrawFocusRect(&rect);
        return;
    }
    const int saved = dc->SaveDC();
    dc->SetBkColor(m_crBack);
    dc->SetTextColor(static_cast<COLORREF>(dis->itemData));
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    if (selected && (dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)))
        dc->FillSolidRect(&rect, GetSysColor(COLOR_HIGHLIGHT));
    else if (!selected && (dis->itemAction & ODA_SELECT))
        dc->FillSolidRect(&rect, m_crBack);
    if (dis->itemAction & ODA_FOCUS)
        dc->DrawFocusRect(&rect);
    dc->SetTextColor(static_cast<COLORREF>(dis->itemData));  // FillSolidRect moved the colours
    dc->SetBkMode(TRANSPARENT);
    if (m_pFont && m_pFont->m_hObject)
        dc->SelectObject(m_pFont);
    UINT format = DT_SINGLELINE | DT_VCENTER;
    if (GetStyle() & LBS_USETABSTOPS)
        format |= DT_EXPANDTABS;
    dc->DrawText(GetText(static_cast<int>(dis->itemID)), &rect, format);
    dc->RestoreDC(saved);
}

// ---------------------------------------------------------------------------------------------
// CSTimeWnd
// ---------------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CSTimeWnd, CWnd)

namespace {
constexpr UINT_PTR kTimeWndTimer = 1;
}  // namespace

CSTimeWnd::CSTimeWnd() : m_crBack(GetSysColor(COLOR_BTNFACE)), m_crText(GetSysColor(COLOR_BTNTEXT)) {}

CSTimeWnd::~CSTimeWnd() {
    if (m_hWnd)
        DestroyWindow();
}

BOOL CSTimeWnd::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(AfxRegisterWndClass(0), nullptr, style, rect, parent, id);
}

int CSTimeWnd::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    SetTimer(kTimeWndTimer, 1000);
    return 0;
}

void CSTimeWnd::OnDestroy() {
    CWnd::OnDestroy();
    KillTimer(kTimeWndTimer);
}

void CSTimeWnd::OnTimer(UINT_PTR id) {
    if (id == kTimeWndTimer)
        Invalidate(FALSE);
    else
        CWnd::OnTimer(id);
}

BOOL CSTimeWnd::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CSTimeWnd::OnPaint() {
    CPaintDC dc(this);
    CFont* old_font = m_pFont ? dc.SelectObject(m_pFont) : nullptr;
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, m_crBack);
    const std::tm now = qvp::LocalNow();
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
    const COLORREF old_text = dc.SetTextColor(m_crText);
    dc.DrawText(text, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.SetTextColor(old_text);
    if (old_font)
        dc.SelectObject(old_font);
}
