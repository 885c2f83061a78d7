// The widget bar: one hosted child window and the page it shows on an auto-hide strip.
#include "controls/layout/widget_bar.h"

IMPLEMENT_DYNAMIC(CSWidgetBar, CSStudBar)

BOOL CSWidgetBar::AppendWnd(CWnd* wnd) {
    if (!wnd || !wnd->m_hWnd || !m_hWnd || ::GetWindow(m_hWnd, GW_CHILD))
        return FALSE;
    SetSCBStyle(GetSCBStyle() | SCBS_SIZECHILD);
    ::SetParent(wnd->m_hWnd, m_hWnd);
    CRect client;
    GetClientRect(&client);
    wnd->MoveWindow(client.left, client.top, client.Width(), client.Height());
    wnd->ShowWindow(SW_SHOW);
    return TRUE;
}

void CSWidgetBar::GetAutoHideInfo(int& current, CSAutoHidePages& pages) {
    current = 0;
    auto page = std::make_unique<CSAutoHidePageItem>();
    page->m_strText = GetWindowText();
    page->m_hIcon = m_hHideIcon;
    page->m_hWnd = m_hWnd ? ::GetWindow(m_hWnd, GW_CHILD) : nullptr;
    pages.push_back(std::move(page));
}
