// CQVKeyWizzardDlg (template 1001): the keyboard wizard's popup. The edit box holds what the user
// typed, the list below it the matching entries; Enter or a double click sends the chosen entry's
// messages to the target window and closes. UI thread only; modal.
#pragma once

#include <vector>

#include "forms/internal/key_wizzard.h"
#include "platform/controls/afx_controls.h"
#include "platform/controls/dialog.h"

class CQVBaseKeyWizzardNodeData;

class CQVKeyWizzardDlg : public CDialog {
public:
    // The target is the parent and receives the messages; a first key of 0 replays nothing.
    CQVKeyWizzardDlg(CWnd* target, UINT firstKey);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

    // The list as shown, for the tests.
    const std::vector<CQVBaseKeyWizzardNodeData*>& Listed() const { return m_listed; }

private:
    void MoveToOwnerCorner();
    void OnQuery();
    void ExecuteSelection();

    HWND m_hTarget;  // a handle: the wizard's caller may hand in a wrapper FromHandle made
    UINT m_nFirstKey;
    CEdit m_edit;      // 1011
    CListBox m_list;   // 1010
    CQVKeyWizzardQuery m_query;
    std::vector<CQVBaseKeyWizzardNodeData*> m_listed;
};
