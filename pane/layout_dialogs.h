// The small dialogs of the layout window: the scheme name prompt, the remove-cell options, the
// split counts, the cell properties and the scheme manager's list page. They only collect input;
// the layout window acts on it. Each wears the themed caption. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "controls/layout/themed_property_sheet.h"
#include "pane/pane_export.h"
#include "platform/controls/afx_common_controls.h"
#include "platform/controls/dialog.h"
#include "platform/controls/property_sheet.h"
#include "skin/custom_title.h"

class CQVPaneSptWnd;

// Remove-dialog options (bits).
enum : uint16_t {
    kRemoveMergeLeft = 1,
    kRemoveMergeRight = 2,
    kRemoveMergeUp = 4,
    kRemoveMergeDown = 8,
    kRemoveRow = 16,
    kRemoveColumn = 32,
};

class QV_PANE_API CQVInputStringDlg : public CDialog {
public:
    explicit CQVInputStringDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    std::string m_strTitle;
    std::string m_strPrompt;
    std::string m_strText;

private:
    CCustomTitle m_title;
};

class QV_PANE_API CQVRemoveGridDlg : public CDialog {
public:
    explicit CQVRemoveGridDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    // The allowed options when it opens, the chosen one after OK.
    uint16_t m_nOption = 0;

private:
    CCustomTitle m_title;
};

class QV_PANE_API CQVSplitGridDlg : public CDialog {
public:
    explicit CQVSplitGridDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    UINT m_nCols = 0;
    UINT m_nRows = 0;

private:
    CCustomTitle m_title;
};

class QV_PANE_API CQVSetGridDlg : public CDialog {
public:
    explicit CQVSetGridDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    int m_nViewId = 0;
    int m_nMinWidth = 0;
    int m_nMinHeight = 0;
    BOOL m_bFixedWidth = FALSE;
    BOOL m_bFixedHeight = FALSE;

private:
    CCustomTitle m_title;
};

class QV_PANE_API CQVSchemeListPropertyPage : public CPropertyPage {
public:
    explicit CQVSchemeListPropertyPage(CQVPaneSptWnd* layout);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    void OnDestroy() override;

    CQVPaneSptWnd* m_pLayout;  // borrowed
    CListCtrl m_list;
    std::string m_strChosen;

private:
    void OnDelete();
};

// The scheme manager: "版面管理器" with the scheme list page.
class QV_PANE_API CQVSchemeManSheet : public CSPropertySheet {
public:
    explicit CQVSchemeManSheet(CQVPaneSptWnd* layout);
    const std::string& ChosenName() const { return m_page.m_strChosen; }
    CQVSchemeListPropertyPage& Page() { return m_page; }

private:
    CQVSchemeListPropertyPage m_page;
};

// The name prompt: IDOK with the entered text written into name (empty included), IDCANCEL
// with name untouched.
QV_PANE_API int InputSchemeName(std::string& name, const std::string& title, const std::string& prompt);
