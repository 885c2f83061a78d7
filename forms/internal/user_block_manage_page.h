// CQVUserBlockManagePropertyPage (template 1006): the user's own blocks on the left, the members
// of the selected one on the right, and a strip of nine buttons that change blocks and members
// in the store at once (new, delete and rename a block; add a stock through the keyboard wizard,
// delete the selected or all stocks; import from text, import and export a block text file).
// Lives in the themed sheet of ShowUserBlockManageDlg. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "controls/layout/bitmap_button.h"
#include "controls/layout/simple_controls.h"
#include "platform/controls/afx_common_controls.h"
#include "platform/controls/property_sheet.h"
#include "qv_block_info.h"

class CQVUserBlockManagePropertyPage : public CPropertyPage {
public:
    static constexpr int kButtonCount = 9;

    CQVUserBlockManagePropertyPage();

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnSize(UINT type, int cx, int cy) override;

    // What the lists show, for the tests.
    const std::vector<CSymbolInfo>& Members() const { return m_members; }
    int CurrentBlock() const { return m_nCurrentBlock; }
    CSBitmapButton& Button(int index) { return m_buttons[index]; }

private:
    void Layout();
    void CreateButtons();
    void FillBlocks();
    CBlockInfo SelectedBlock() const;
    std::vector<std::string> BlockNames() const;
    void SelectBlockRow(int row);
    void ShowBlock(int row);
    void AppendStock(const CSymbolInfo& symbol);
    void ClearStocks();
    void SetStockLabel();
    bool Listed(const CSymbolInfo& symbol) const;
    void AddStocks(const CBlockInfo& block, const std::vector<CSymbolInfo>& symbols);

    void OnNewBlock();
    void OnDeleteBlock();
    void OnRenameBlock();
    void OnAddStock();
    void TakeWizzardSymbol(LPARAM record);
    void OnDeleteSelectedStocks();
    void OnDeleteAllStocks();
    void OnImportText();
    void OnImportBlockFile();
    void OnExportBlockFile();

    CStaticEx m_blockLabel;  // 1036
    CStaticEx m_stockLabel;  // 1035
    CStaticEx m_stripBack;   // 1039
    CListCtrl m_blockList;   // 1030; item data: 0 "自选股", 1 "自选板块"
    CListCtrl m_stockList;   // 1033
    // The row whose members the stock list shows; -1 forces the next selection to reload.
    int m_nCurrentBlock = -1;
    std::vector<CSymbolInfo> m_members;  // one per row of the stock list, in row order
    CSBitmapButton m_buttons[kButtonCount];
};
