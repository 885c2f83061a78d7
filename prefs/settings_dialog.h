// The system settings dialog of SetSettings: a tab control over two pages that show the
// settings but neither read nor change them. UI thread only.
#pragma once

#include "platform/controls/property_sheet.h"

// A page of the dialog: a child of the tab control, disabled by its template.
class CUserSettings1 : public CPropertyPage {
public:
    CUserSettings1();
    // Gives the combo box its one initial item.
    BOOL OnInitDialog() override;
};

class CUserSettings2 : public CPropertyPage {
public:
    CUserSettings2();
};

class CQVSettingsDlg : public CDialog {
public:
    static constexpr int kTabControlId = 9000;

    explicit CQVSettingsDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

    CPropertyPage* Page(int index) { return m_pages[index]; }

private:
    // Shows the page of the selected tab and hides the other.
    void ShowSelectedPage();

    CUserSettings1 m_page1;
    CUserSettings2 m_page2;
    CPropertyPage* m_pages[2] = {nullptr, nullptr};
    HWND m_tab = nullptr;
};

// Runs the dialog modally over parent (may be null) and answers when it is closed.
void RunSettingsDialog(HWND parent);
