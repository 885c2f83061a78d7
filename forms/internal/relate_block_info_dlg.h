// CQVRelateBlockInfoDlg (template 1033): the blocks of every type that hold one symbol, each with
// its type and member count. Modeless, without a parent, at most one in the process (the library
// keeps it); it follows the symbol the main program reports while "个股联动" is set, and a double
// click opens the classified quote layout on the block. UI thread only.
#pragma once

#include <vector>

#include "base/symbol_info.h"
#include "platform/controls/afx_common_controls.h"
#include "platform/controls/dialog.h"
#include "qv_block_info.h"

class CQVRelateBlockInfoDlg : public CDialog {
public:
    CQVRelateBlockInfoDlg();

    BOOL OnInitDialog() override;
    void OnOK() override {}  // Enter leaves the window open
    void OnCancel() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

    // Remembers the symbol; lists its blocks while "个股联动" is set. Nothing for an empty symbol.
    void ShowSymbol(const CSymbolInfo& symbol);

    const CSymbolInfo& ShownSymbol() const { return m_symbol; }
    const std::vector<CBlockInfo>& Blocks() const { return m_blocks; }

private:
    bool Linked() const;
    void Refresh();
    void OpenBlock();

    CListCtrl m_list;  // 7004
    CSymbolInfo m_symbol;
    std::vector<CBlockInfo> m_blocks;  // in row order
};

// The window ShowReleateBlockInfoDlg keeps, or null.
CQVRelateBlockInfoDlg* RelateBlockInfoWindow();
