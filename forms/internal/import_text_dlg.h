// CQVImportTextDlg (template 1030): free text pasted or loaded from a file, turned on OK into the
// A-share symbols it names, in text order. The user-block manager runs it. UI thread only; modal.
#pragma once

#include <vector>

#include "base/symbol_info.h"
#include "platform/controls/dialog.h"

class CQVImportTextDlg : public CDialog {
public:
    explicit CQVImportTextDlg(CWnd* parent);

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

    // The symbols found by OK, duplicates included; empty otherwise.
    std::vector<CSymbolInfo> m_result;

private:
    void OnLoadTextFile();
};
