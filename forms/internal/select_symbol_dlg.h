// CQVSelectSymbolDlg (template 7002): picks one symbol or several from the markets' sections
// (first tab) or from the blocks of any type (one tab per block type). Typing a letter or digit
// opens the keyboard wizard over the picker; a symbol chosen there ends the picker with OK.
// UI thread only; modal. Everything is read from the market-data module when a tab or a group
// is chosen.
#pragma once

#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "platform/controls/afx_common_controls.h"
#include "platform/controls/dialog.h"
#include "skin/custom_title.h"

class CQVSelectSymbolDlg : public CDialog {
public:
    // multiple: 0 one symbol, 1 several.
    CQVSelectSymbolDlg(CWnd* parent, int multiple);

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

    // Whether a key-down of this code, with these modifiers, opens the keyboard wizard.
    static bool OpensKeyWizzard(UINT key, bool shift, bool alt, bool ctrl);
    // A row's text: at most 20 bytes, cut before a character that would not fit whole.
    static std::string RowText(const std::string& text);

    std::string m_strTitle;
    std::vector<CSymbolInfo> m_result;  // filled only when the dialog ends with OK

    // What the lists show, for the tests.
    const std::vector<std::string>& GroupNames() const { return m_groupNames; }
    const std::vector<CSymbolInfo>& Symbols() const { return m_symbols; }
    const std::vector<std::string>& SymbolNames() const { return m_symbolNames; }
    int CurrentTab() const { return m_nCurrentTab; }

private:
    void BuildFirstTabGroups();
    void OnTabChanged();
    void OnGroupChosen(int row);
    void FillBlockSymbols(const std::string& blockName);
    void OnSelectAll();
    void RefreshList(CListCtrl& list, int rows, int image, bool clearSelection);
    std::string GroupText(int row) const;
    std::string SymbolText(int row) const;
    void TakeWizzardSymbol(LPARAM record);

    int m_nMultiple;
    CCustomTitle m_title;
    CTabCtrl m_tabs;         // 7003
    CListCtrl m_groupList;   // 7004
    CListCtrl m_symbolList;  // 7005
    CImageList m_images;
    std::string m_strBlockType;
    std::vector<std::string> m_blockTypes;
    std::vector<unsigned char> m_sectionIds;
    std::vector<std::string> m_groupNames;
    std::vector<CSymbolInfo> m_symbols;
    std::vector<std::string> m_symbolNames;
    int m_nCurrentTab = 0;
    std::string m_rowText;  // the text last handed to a list
};
