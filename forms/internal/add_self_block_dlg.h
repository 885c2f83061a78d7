// CQVAddSelfBlockDlg (template 1003): lists the user-defined blocks, creates, renames and deletes
// them, and ends with the block chosen. Serves adding symbols to a block and picking one.
// UI thread only; modal.
#pragma once

#include <string>

#include "platform/controls/afx_common_controls.h"
#include "platform/controls/dialog.h"
#include "qv_block_info.h"
#include "skin/custom_title.h"

class CQVAddSelfBlockDlg : public CDialog {
public:
    explicit CQVAddSelfBlockDlg(CWnd* parent);

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

    std::string m_strTitle;
    CBlockInfo m_chosen;  // set by OK when a row is selected

private:
    void OnNewBlock();
    void OnDeleteBlock();
    void OnRenameBlock();
    std::vector<std::string> ListedNames() const;
    void SelectRow(int row);

    CCustomTitle m_title;
    CListCtrl m_list;  // 1026
};
