// CQVAlertDlg: the modeless alert window. It owns the alert engine, lists every fired alert
// newest first, sounds and pops up on alerts, starts and stops the engine and hands a
// double-clicked symbol to its parent. UI thread, except the sink, which the engine's worker
// also calls and which only posts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/controls/afx_common_controls.h"
#include "platform/controls/dialog.h"
#include "screener/alert.h"
#include "screener/screener_export.h"

// A fired alert reaching the window; lParam an owned tagAlertResult.
inline constexpr UINT WM_ALERT_RESULT = WM_USER + 1;

class CQVAlertDlg;

// Copies each result to the heap and posts it to the window, which owns it from then on (a post
// that fails frees it). Safe on any thread: it holds only the window's handle.
class QV_SCREENER_API CQVAlertResult : public CQVBaseAlertResult {
public:
    explicit CQVAlertResult(CQVAlertDlg* dlg) : m_pDlg(dlg) {}
    void OnAlert(const tagAlertResult& result) override;

private:
    CQVAlertDlg* m_pDlg;
};

class QV_SCREENER_API CQVAlertDlg : public CDialog {
public:
    CQVAlertDlg();
    ~CQVAlertDlg() override;

    // Makes the window from its template, hidden; its initialisation loads the files and starts
    // the engine. With `self_owned` the object deletes itself once its window is gone.
    BOOL Create(CWnd* parent, bool self_owned);
    CQVAlert& Engine() { return m_Alert; }
    CListCtrl& List() { return m_List; }
    // The window's handle as the worker's sink reads it.
    HWND SafeHandle() const { return m_hWnd; }
    // The rows' results, top first.
    std::vector<const tagAlertResult*> Rows() const;
    // The rows' symbols, each once, top first: what "save as block" hands on.
    std::vector<CSymbolInfo> RowSymbols() const;

    // Edits one symbol's price/volume alert between a stop and a start of the engine.
    void EditSymbolPVAlert(const CSymbolInfo& symbol);
    // The two entries of the save menu, also reached without the menu.
    void SaveRowsAsBlock();
    void ExportRows();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnCancel() override;
    void PostNcDestroy() override;

private:
    void OnToggle();
    void OnSaveMenu();
    void OnSettings();
    void OnResult(std::unique_ptr<tagAlertResult> result);
    void Sound();
    void OnDoubleClick();
    const tagAlertResult* RowResult(int row) const;
    void FreeRows();

    CQVAlert m_Alert;
    CListCtrl m_List;
    bool m_bSelfOwned = false;
};
