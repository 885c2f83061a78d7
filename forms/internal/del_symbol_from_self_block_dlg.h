// CQVDelSymbolFromSelfBlockDlg (template 1005): the user-defined blocks that hold one symbol,
// each with a check box; removes the symbol from the checked ones while the dialog is open.
// UI thread only; modal.
#pragma once

#include "base/symbol_info.h"
#include "platform/controls/afx_common_controls.h"
#include "platform/controls/dialog.h"
#include "skin/custom_title.h"

class CQVDelSymbolFromSelfBlockDlg : public CDialog {
public:
    CQVDelSymbolFromSelfBlockDlg(CWnd* parent, const CSymbolInfo& symbol);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

private:
    void OnRemove();
    void CheckAll(BOOL check);

    CCustomTitle m_title;
    CSymbolInfo m_symbol;
    CListCtrl m_list;  // 1030
};
