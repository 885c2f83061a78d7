// The settings dialog: templates in dialog units, two tabs, one page shown at a time.
#include "prefs/settings_dialog.h"

#include "platform/controls/tab_control.h"

namespace {

// Builds the settings dialog from templates made in code and runs it modally. RunSettingsDialog
// creates the dialog, whose OnInitDialog inserts the two tabs, creates both pages as children of
// the tab control and shows the first. From then on a tab change arrives in OnNotify, which has
// ShowSelectedPage swap the pages. Tab index and page index must stay equal, and the control
// identifiers in the templates must match those used in the handlers.
qvp::DialogTemplate SettingsDialogTemplate() {
    qvp::DialogTemplate t;
    t.caption = "系统设置";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 347;
    t.cy = 209;
    t.items = {
        {WC_BUTTON, "确定", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 224, 191, 50, 14},
        {WC_BUTTON, "取消", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 290, 191, 50, 14},
        {WC_TABCONTROL, "", CQVSettingsDlg::kTabControlId, WS_TABSTOP, 0, 7, 7, 333, 180},
    };
    return t;
}

qvp::DialogTemplate SettingsPage1Template() {
    qvp::DialogTemplate t;
    t.style = WS_CHILD | WS_DISABLED;
    t.cx = 330;
    t.cy = 160;
    // Identifier 9004, the combo box, is used again in CUserSettings1::OnInitDialog, so the two
    // must change together.
    t.items = {
        {WC_BUTTON, "收盘是下载五分钟K线", 9003, WS_TABSTOP | BS_AUTOCHECKBOX, 0, 11, 101, 93, 10},
        {WC_COMBOBOX, "", 9004, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_SORT, 0, 201, 13, 119, 106},
        {WC_EDIT, "", 9005, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 58, 14, 42, 14},
        {WC_STATIC, "多日线天数:", IDC_STATIC, SS_LEFT, 0, 11, 16, 45, 8},
        {WC_STATIC, "多股同列数:", IDC_STATIC, SS_LEFT, 0, 129, 16, 45, 8},
        {WC_STATIC, "天", IDC_STATIC, SS_LEFT, 0, 104, 16, 10, 8},
    };
    return t;
}

// This page has no controls; it supplies only the style and size that CreateIndirect needs.
qvp::DialogTemplate SettingsPage2Template() {
    qvp::DialogTemplate t;
    t.style = WS_CHILD | WS_DISABLED;
    t.cx = 330;
    t.cy = 160;
    return t;
}

const qvp::DialogTemplate& SettingsTemplate(int which) {
    // Static, because the dialog and page constructors are given the address of an entry; a local
    // template would be gone when this function returns. The caller must pass 0, 1 or 2, as the
    // index is not checked.
    static const qvp::DialogTemplate kTemplates[3] = {SettingsDialogTemplate(), SettingsPage1Template(),
                                                      SettingsPage2Template()};
    return kTemplates[which];
}

}  // namespace

CUserSettings1::CUserSettings1() : CPropertyPage(&SettingsTemplate(1)) {}

BOOL CUserSettings1::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    ::SendDlgItemMessage(GetSafeHwnd(), 9004, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("6图(3X2)"));
    return TRUE;
}

CUserSettings2::CUserSettings2() : CPropertyPage(&SettingsTemplate(2)) {}

CQVSettingsDlg::CQVSettingsDlg(CWnd* parent) : CDialog(&SettingsTemplate(0), parent) {}

BOOL CQVSettingsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_tab = ::GetDlgItem(GetSafeHwnd(), kTabControlId);
    const char* captions[2] = {"设置1", "设置2"};
    for (int i = 0; i < 2; ++i) {
        TCITEM item;
        item.mask = TCIF_TEXT;
        // The structure also serves for reading captions back, hence the non-const pointer;
        // inserting a tab only reads the text.
        item.pszText = const_cast<char*>(captions[i]);
        ::SendMessage(m_tab, TCM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    m_pages[0] = &m_page1;
    m_pages[1] = &m_page2;
    // With the tab control as parent, the page positions below count from its client area.
    CWnd* tab = CWnd::FromHandle(m_tab);
    RECT client{};
    ::GetClientRect(m_tab, &client);
    for (CPropertyPage* page : m_pages) {
        // Template 0 is the dialog itself, so the pages use 1 and 2.
        page->CreateIndirect(&SettingsTemplate(page == &m_page1 ? 1 : 2), tab);
        // The page starts 30 pixels down, leaving room for the tab strip, and ends 5 above the
        // bottom: a client height of 300 gives a page from 30 to 295.
        RECT own{};
        ::GetClientRect(page->GetSafeHwnd(), &own);
        ::SetWindowPos(page->GetSafeHwnd(), nullptr, 4, 30, own.right - 2, client.bottom - 35,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::ShowWindow(m_page2.GetSafeHwnd(), SW_HIDE);
    ::SendMessage(m_tab, TCM_SETCURSEL, 0, 0);
    ::ShowWindow(m_page1.GetSafeHwnd(), SW_SHOW);
    return TRUE;
}

BOOL CQVSettingsDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (header && header->idFrom == static_cast<UINT_PTR>(kTabControlId) && header->code == TCN_SELCHANGE) {
        ShowSelectedPage();
        *result = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wparam, lparam, result);
}

void CQVSettingsDlg::ShowSelectedPage() {
    const auto selected = static_cast<int>(::SendMessage(m_tab, TCM_GETCURSEL, 0, 0));
    // With no tab selected the answer is -1. Leaving here keeps both array indexes below within 0
    // and 1.
    if (selected < 0 || selected > 1) {
        return;
    }
    ::ShowWindow(m_pages[1 - selected]->GetSafeHwnd(), SW_HIDE);
    ::ShowWindow(m_pages[selected]->GetSafeHwnd(), SW_SHOW);
}

void RunSettingsDialog(HWND parent) {
    CWnd* owner = parent ? CWnd::FromHandle(parent) : nullptr;
    CQVSettingsDlg dialog(owner);
    // The result is dropped, so OK and Cancel end alike.
    dialog.DoModal();
}
