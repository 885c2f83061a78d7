// The colour list box: owner-drawn items in their own text colours.
#include "controls/layout/color_list_box.h"

#include "platform/afx/wnd_dc.h"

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
